// The Windows process: a windowed program, usually without any standard output.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdio>
#include <iostream>
#include <streambuf>

#include "platform/process.h"
#include "platform/utf16_windows.h"

namespace varnholt::platform {
namespace {

// Enough for every message of a command: they reach the console when the
// command ends or flushes.
constexpr std::size_t kConsoleBuffer = 1 << 16;

bool HasStandardOutput() {
  HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && _fileno(stdout) >= 0;
}

}  // namespace

Process::Process(int argc, char** argv) {
  // The C runtime's argv is in the ANSI code page and loses every character
  // outside it; the command line itself is UTF-16.
  int count = 0;
  if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count); wide != nullptr) {
    arguments_.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) arguments_.push_back(ToUtf8(wide[i]));
    LocalFree(wide);
  } else {
    arguments_.assign(argv, argv + argc);
  }
  // Text mode would turn each line feed into a carriage return and line feed.
  // Without a standard output (started from Explorer) there is nothing to set,
  // and the writes fail quietly.
  if (!HasStandardOutput()) return;
  _setmode(_fileno(stdout), _O_BINARY);
  // A console (handed over by varnholt.com) gets unbuffered writes from the C
  // runtime, one byte at a time, and a console decodes each write on its own:
  // every byte of a Cyrillic letter would show as a replacement mark. With a
  // buffer, each flush reaches it whole. Files and pipes are buffered already.
  if (GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_CHAR) setvbuf(stdout, nullptr, _IOFBF, kConsoleBuffer);
}

std::ostream& Process::StandardOutput() { return std::cout; }

namespace {

// Writes straight to a console handle: a windowed program's C runtime may
// have no standard error of its own even when it inherited a console's.
class ConsoleBuffer final : public std::streambuf {
 public:
  explicit ConsoleBuffer(HANDLE console) : console_(console) {}

 protected:
  std::streamsize xsputn(const char* bytes, std::streamsize count) override {
    DWORD written = 0;
    WriteFile(console_, bytes, static_cast<DWORD>(count), &written, nullptr);
    return count;
  }
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) {
      const char byte = traits_type::to_char_type(c);
      xsputn(&byte, 1);
    }
    return c;
  }

 private:
  HANDLE console_;
};

}  // namespace

std::ostream* Process::TerminalStandardError() {
  HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) return nullptr;
  static ConsoleBuffer buffer(handle);
  static std::ostream stream(&buffer);
  return &stream;
}

}  // namespace varnholt::platform
