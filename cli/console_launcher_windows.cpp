// varnholt.com: the console face of varnholt.exe.
//
// varnholt.exe is a windowed program: typed in cmd.exe or PowerShell it gets
// no console, the shell does not wait for it, and its messages are lost. This
// console program sits beside it under the same name; shells try ".com"
// before ".exe", so "varnholt ..." starts it. It starts varnholt.exe from its
// own folder with exactly its own command line and its own standard handles,
// waits, and ends with varnholt.exe's exit status. Without arguments the
// control panel opens as from a double click, and the console is free at once.
//
// The console shows varnholt.exe's UTF-8 messages as UTF-8 while it runs (its
// output code page is switched and then put back), so Cyrillic texts read
// right whatever the console's own code page.
//
// varnholt.exe has no console of its own, so the console's Ctrl+C and
// Ctrl+Break reach only this program: the first is passed on through an event
// that varnholt.exe watches (platform/stop_requests.h), and the command stops
// and keeps what it has; a second one ends both at once.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/stop_requests.h"
#include "platform/system_error.h"
#include "platform/utf16_windows.h"

namespace {

// The console's output code page before this program changed it; 0 while
// unchanged.
UINT previous_code_page = 0;
// The program's stop event, and the program itself; null until it runs.
HANDLE stop_event = nullptr;
HANDLE program_process = nullptr;
// How long a closing console lets the program keep what it has (Windows
// ends this process about five seconds after the close).
constexpr DWORD kCloseGrace = 4000;

void RestoreCodePage() {
  if (previous_code_page != 0) SetConsoleOutputCP(previous_code_page);
}

// Ctrl+C or Ctrl+Break: the first asks the program to stop. The second, and
// closing the console window, put the code page back and go on to the
// default handler, which ends this process and, by the job, the program.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  static std::atomic<bool> asked{false};
  const bool interrupt = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
  if (stop_event != nullptr && !asked.exchange(true)) {
    SetEvent(stop_event);
    if (interrupt) return TRUE;
    if (program_process != nullptr) WaitForSingleObject(program_process, kCloseGrace);
  }
  RestoreCodePage();
  return FALSE;
}

// varnholt.exe in this program's own folder.
std::wstring ProgramBeside() {
  std::wstring own(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, own.data(), static_cast<DWORD>(own.size()));
    if (length == 0) return L"varnholt.exe";
    if (length < own.size()) {
      own.resize(length);
      break;
    }
    own.resize(own.size() * 2);
  }
  return own.substr(0, own.find_last_of(L"\\/") + 1) + L"varnholt.exe";
}

// The arguments after the program's name, counted as varnholt.exe will count them.
int ArgumentCount(const wchar_t* command_line) {
  int count = 0;
  if (LPWSTR* arguments = CommandLineToArgvW(command_line, &count); arguments != nullptr) LocalFree(arguments);
  return count;
}

void Say(const std::string& text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// The handle that the program gets as its own standard handle: inheritable.
HANDLE Passed(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
    SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  return handle;
}

}  // namespace

int main() {
  const std::wstring program = ProgramBeside();
  const wchar_t* own_command_line = GetCommandLineW();
  // varnholt.exe gets the command line unchanged, its element 0 included:
  // it prints the name the user typed in its usage lines.
  std::vector<wchar_t> command_line(own_command_line, own_command_line + wcslen(own_command_line) + 1);
  const bool opens_panel = ArgumentCount(own_command_line) < 2;

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (opens_panel) {
    // The window prints nothing and ends with status 0; it shares none of
    // this console's handles, so a pipe reading them is not kept open while
    // the window lives.
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started)) {
      Say("start " + varnholt::platform::ToUtf8(program) + ": " + varnholt::platform::SystemErrorText(GetLastError()) +
          "\n");
      return 1;
    }
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return 0;
  }

  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = Passed(STD_INPUT_HANDLE);
  startup.hStdOutput = Passed(STD_OUTPUT_HANDLE);
  startup.hStdError = Passed(STD_ERROR_HANDLE);

  // Whatever ends this process ends the command too: it is not left running
  // unseen after Ctrl+C or a closed console window.
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job != nullptr) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  }

  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  if (const UINT code_page = GetConsoleOutputCP(); code_page != 0 && code_page != CP_UTF8) {
    if (SetConsoleOutputCP(CP_UTF8)) previous_code_page = code_page;
  }

  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr,
                      &startup, &started)) {
    const DWORD code = GetLastError();
    Say("start " + varnholt::platform::ToUtf8(program) + ": " + varnholt::platform::SystemErrorText(code) + "\n");
    RestoreCodePage();
    return 1;
  }
  // A job that cannot take it (an older system in a job of its own) only
  // loses the clean-up on Ctrl+C.
  if (job != nullptr) AssignProcessToJobObject(job, started.hProcess);
  // Made before the program runs, so that it finds the event when it looks.
  program_process = started.hProcess;
  stop_event = CreateEventW(nullptr, TRUE, FALSE, varnholt::platform::StopEventName(started.dwProcessId).c_str());
  ResumeThread(started.hThread);
  CloseHandle(started.hThread);

  WaitForSingleObject(started.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(started.hProcess, &status);
  // The handles stay open until the process ends: a late console event may still use them.
  RestoreCodePage();
  return static_cast<int>(status);
}
