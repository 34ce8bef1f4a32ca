#include <windows.h>

#include <string>

#include "platform/system_error.h"
#include "platform/utf16_windows.h"

namespace varnholt::platform {
namespace {

// The text of the message table entry in the given language; empty when the
// system has none in that language.
std::wstring Message(unsigned long code, DWORD language) {
  wchar_t* buffer = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, language, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length > 0 && buffer != nullptr ? std::wstring(buffer, length) : std::wstring();
  if (buffer != nullptr) LocalFree(buffer);
  return text;
}

}  // namespace

std::string SystemErrorText(unsigned long code) {
  // The program's other messages are English; a system without its English
  // message table (a Russian Windows, usually) answers in its own language.
  std::wstring text = Message(code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
  if (text.empty()) text = Message(code, 0);
  // The table's entries end in a line break, and a few span lines: the
  // message is one line of the program's output.
  std::wstring line;
  line.reserve(text.size());
  for (wchar_t c : text) {
    if (c == L'\r' || c == L'\n' || c == L'\t') c = L' ';
    if (c == L' ' && (line.empty() || line.back() == L' ')) continue;
    line.push_back(c);
  }
  while (!line.empty() && line.back() == L' ') line.pop_back();
  if (line.empty()) return "error " + std::to_string(code);
  return ToUtf8(line);
}

Error SystemError(std::string_view operation, std::string_view path, unsigned long code) {
  std::string text(operation);
  text += ' ';
  text += path;
  text += ": ";
  text += SystemErrorText(code);
  return Error(std::move(text));
}

}  // namespace varnholt::platform
