// hold_file <file> <release>: holds <file> open for reading and writing without
// sharing it, as Excel holds the workbook it shows, so that every other open
// fails with a sharing violation. Prints "holding" once it holds the file and
// lets go when <release> exists. Exit status 0, or 1 (and the system's reason)
// when the file cannot be opened. A test tool of the Windows build.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdio>

int main() {
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr || count != 3) {
    std::fputs("usage: hold_file <file> <release>\n", stdout);
    return 2;
  }
  HANDLE held = CreateFileW(arguments[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (held == INVALID_HANDLE_VALUE) {
    std::printf("open failed: error %lu\n", GetLastError());
    return 1;
  }
  std::fputs("holding\n", stdout);
  std::fflush(stdout);
  while (GetFileAttributesW(arguments[2]) == INVALID_FILE_ATTRIBUTES) Sleep(20);
  CloseHandle(held);
  LocalFree(arguments);
  return 0;
}
