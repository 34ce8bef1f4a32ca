#include "platform/socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace varnholt::platform {

bool IsConnected(Socket socket) {
  sockaddr_storage peer{};
  int size = sizeof peer;
  return getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &size) == 0;
}

int CloseSocket(Socket socket) { return closesocket(socket); }

}  // namespace varnholt::platform
