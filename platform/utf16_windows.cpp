/*
 * Converts between UTF-8 and UTF-16 with two system calls each way: the first, given no buffer,
 * returns the length needed, and the second fills a string of that size.
 */
#include "platform/utf16_windows.h"

#include <windows.h>

#include <climits>

namespace varnholt::platform {

ErrorOr<std::wstring> ToUtf16(std::string_view utf8) {
  // The system call fails on a length of 0, which would be reported below as invalid UTF-8.
  if (utf8.empty()) return std::wstring();
  if (utf8.size() > INT_MAX) return Error("text too long for Windows");
  const int length = static_cast<int>(utf8.size());
  const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, nullptr, 0);
  if (size <= 0) return Error("invalid UTF-8");
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, wide.data(), size);
  return wide;
}

std::string ToUtf8(std::wstring_view utf16) {
  // One UTF-16 unit takes at most three UTF-8 bytes, so within this bound the result's size fits
  // an int.
  if (utf16.empty() || utf16.size() > INT_MAX / 3) return {};
  const int length = static_cast<int>(utf16.size());
  // Without WC_ERR_INVALID_CHARS a lone surrogate becomes U+FFFD.
  const int size = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string narrow(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, narrow.data(), size, nullptr, nullptr);
  return narrow;
}

}  // namespace varnholt::platform
