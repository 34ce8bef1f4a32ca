#include "platform/socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace varnholt::platform {
namespace {

// The Windows SDK's option (ws2ipdef.h, Windows 10 version 1703 on), which
// mingw-w64's headers lack.
constexpr int kKeepAliveCount = 16;

}  // namespace

bool IsConnected(Socket socket) {
  sockaddr_storage peer{};
  int size = sizeof peer;
  return getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &size) == 0;
}

bool SetKeepAliveProbes(Socket socket, int probes) {
  const DWORD count = static_cast<DWORD>(probes);
  return setsockopt(socket, IPPROTO_TCP, kKeepAliveCount, reinterpret_cast<const char*>(&count), sizeof count) == 0;
}

int CloseSocket(Socket socket) { return closesocket(socket); }

}  // namespace varnholt::platform
