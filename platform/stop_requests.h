// The user's request to stop a running command, and the end of its terminal:
// Ctrl+C, SIGTERM, SIGQUIT (Ctrl+\) or SIGHUP (the terminal closed, an SSH
// connection dropped) on POSIX; on Windows Ctrl+C or Ctrl+Break in the
// console, whether the console belongs to this program or to the console
// launcher (varnholt.com) that started it, and the console window closed,
// the user logging off or the system shutting down.
//
// Once Catch() has run, the first such request asks the work to stop through
// Token() and sets the status the program should end with (128 + the
// signal's number: 130 for Ctrl+C, 143 for SIGTERM, 129 for SIGHUP, 131 for
// SIGQUIT; on Windows 130 for Ctrl+C and 129 for a closed console). A second
// request ends the process at once, as if nothing had been caught (on
// Windows a second event of the console's own: one Ctrl+C that arrives both
// through the console and through the launcher is one request); a hangup
// never does, since the terminal going away sends it more than once. A
// signal that the program was started to ignore (as a shell starts a
// background job's Ctrl+C) stays ignored.
//
// Windows ends a process soon after its console closes (or the user logs
// off) once the handler returns; the handler waits for Done() first, a few
// seconds at most, so that the command can keep what it has and say so.
//
// Catch() is called on the main thread before any other thread starts: on
// POSIX the signals are then blocked in every thread and taken by a thread
// of its own, so no system call is ever cut short by them. Token(),
// ExitStatus() and Done() may be used from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <stop_token>
#include <string>

namespace varnholt::platform {

class StopRequests {
 public:
  // Starts catching the requests, once per process; later calls give the same object.
  static StopRequests& Catch();

  std::stop_token Token() const { return source_.get_token(); }
  // 0 until a request has come.
  int ExitStatus() const { return status_.load(std::memory_order_acquire); }
  // Asks for a stop, as the user's request does, with the status the program
  // should end with; false when a request had come already.
  bool Request(int status);
  // The command has ended and said how: the process may go.
  void Done();
  // Returns once Done() has been called, or after limit.
  void WaitUntilDone(std::chrono::milliseconds limit) const;

 private:
  StopRequests();

  std::stop_source source_;
  std::atomic<int> status_{0};
  std::atomic<std::uint32_t> done_{0};
};

#ifdef _WIN32
// The event through which varnholt.com passes the console's Ctrl+C on to the
// program it started (whose console it is not): "Local\varnholt-stop-<pid>".
std::wstring StopEventName(unsigned long process_id);
#endif

}  // namespace varnholt::platform
