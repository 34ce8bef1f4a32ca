// The system calls the program makes on the sockets its HTTPS client opens:
// whether one is connected yet, how many unanswered keepalive probes end
// it, and closing one. The client hands its sockets to the program's
// callbacks as the system's own handles. Any thread.
#pragma once

#include <cstdint>

namespace varnholt::platform {

#ifdef _WIN32
using Socket = std::uintptr_t;  // SOCKET
#else
using Socket = int;
#endif

// Whether socket is connected to a peer.
bool IsConnected(Socket socket);

// Sets how many keepalive probes may go unanswered before the system ends
// the connection; false where the system does not let it be set (Windows
// before 10 version 1703 always sends ten).
bool SetKeepAliveProbes(Socket socket, int probes);

// Closes socket: 0, or the failure its system call gives.
int CloseSocket(Socket socket);

}  // namespace varnholt::platform
