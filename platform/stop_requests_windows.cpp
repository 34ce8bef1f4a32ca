#include <windows.h>

#include <thread>

#include "platform/stop_requests.h"

namespace varnholt::platform {
namespace {

// Ctrl+C and Ctrl+Break: the exit status of a command ended by Ctrl+C in a
// POSIX shell, so that scripts read it alike on both systems.
constexpr int kStoppedStatus = 130;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  // The second one goes on to the default handler, which ends the process.
  return StopRequests::Catch().Request(kStoppedStatus) ? TRUE : FALSE;
}

}  // namespace

std::wstring StopEventName(unsigned long process_id) {
  return L"Local\\varnholt-stop-" + std::to_wstring(process_id);
}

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
