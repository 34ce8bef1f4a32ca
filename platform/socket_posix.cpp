/*
 * Makes each call straight on the caller's descriptor and keeps no state of its own.
 */
#include "platform/socket.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace varnholt::platform {

bool IsConnected(Socket socket) {
  sockaddr_storage peer{};
  socklen_t size = sizeof peer;
  // getpeername fails on a socket without a peer; the address itself goes unused.
  return getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &size) == 0;
}

bool SetKeepAliveProbes(Socket socket, int probes) {
  return setsockopt(socket, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes) == 0;
}

int CloseSocket(Socket socket) { return close(socket); }

}  // namespace varnholt::platform
