#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/stop_requests.h"

namespace varnholt::platform {
namespace {

// Ctrl+C and Ctrl+Break: the exit status of a command ended by Ctrl+C in a
// POSIX shell, so that scripts read it alike on both systems; the console
// closed (or the user logging off, the system shutting down): a hangup's.
constexpr int kStoppedStatus = 130;
constexpr int kClosedStatus = 129;
// Windows ends the process about five seconds after a console closes: the
// time a command gets to keep what arrived.
constexpr auto kCloseGrace = std::chrono::milliseconds(4500);

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    // The process ends when this returns: it waits for the command to end.
    StopRequests& requests = StopRequests::Catch();
    requests.Request(kClosedStatus);
    requests.WaitUntilDone(kCloseGrace);
    return TRUE;
  }
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  // The console's own events are counted apart from the launcher's: where
  // one Ctrl+C reaches this process both ways (Wine hands the terminal's
  // interrupt to every process of the console's session), it is still the
  // first. The second goes on to the default handler, which ends the process.
  static std::atomic<int> console_events{0};
  if (console_events.fetch_add(1) > 0) return FALSE;
  StopRequests::Catch().Request(kStoppedStatus);
  return TRUE;
}

}  // namespace

std::wstring StopEventName(unsigned long process_id) { return L"Local\\varnholt-stop-" + std::to_wstring(process_id); }

StopRequests::StopRequests() {
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  // Started by varnholt.com, which made the event before this process ran.
  HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, StopEventName(GetCurrentProcessId()).c_str());
  if (event == nullptr) return;
  std::thread([this, event] {
    if (WaitForSingleObject(event, INFINITE) == WAIT_OBJECT_0) Request(kStoppedStatus);
    CloseHandle(event);
  }).detach();
}

}  // namespace varnholt::platform
