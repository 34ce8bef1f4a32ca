#include "platform/socket.h"

#include <sys/socket.h>
#include <unistd.h>

namespace varnholt::platform {

bool IsConnected(Socket socket) {
  sockaddr_storage peer{};
  socklen_t size = sizeof peer;
  return getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &size) == 0;
}

int CloseSocket(Socket socket) { return close(socket); }

}  // namespace varnholt::platform
