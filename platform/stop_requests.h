// The user's request to stop a running command: Ctrl+C or SIGTERM on POSIX;
// Ctrl+C or Ctrl+Break in the console on Windows, whether the console belongs
// to this program or to the console launcher (varnholt.com) that started it.
//
// Once Catch() has run, the first such request asks the work to stop through
// Token() and sets the status the program should end with (128 + the
// signal's number: 130 for Ctrl+C, 143 for SIGTERM; 130 on Windows). A second
// request ends the process at once, as if nothing had been caught (on
// Windows a second event of the console's own: one Ctrl+C that arrives both
// through the console and through the launcher is one request). A signal
// that the program was started to ignore (as a shell starts a background
// job's Ctrl+C) stays ignored.
//
// Catch() is called on the main thread before any other thread starts: on
// POSIX the two signals are then blocked in every thread and taken by a
// thread of its own, so no system call is ever cut short by them. Token() and
// ExitStatus() may be used from any thread.
#pragma once

#include <atomic>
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

 private:
  StopRequests();

  std::stop_source source_;
  std::atomic<int> status_{0};
};

#ifdef _WIN32
// The event through which varnholt.com passes the console's Ctrl+C on to the
// program it started (whose console it is not): "Local\varnholt-stop-<pid>".
std::wstring StopEventName(unsigned long process_id);
#endif

}  // namespace varnholt::platform
