#include "platform/system_path_windows.h"

#include <windows.h>

#include "platform/system_error.h"
#include "platform/utf16_windows.h"

namespace varnholt::platform {

ErrorOr<std::wstring> SystemPath(std::string_view path) {
  auto converted = ToUtf16(path);
  if (converted.IsError()) return Error(SystemErrorText(ERROR_NO_UNICODE_TRANSLATION));
  std::wstring wide = converted.ReleaseValue();
  if (wide.starts_with(L"\\\\?\\") || wide.starts_with(L"\\\\.\\")) return wide;

  // The limit applies to the full path: a short name in a deep current
  // directory needs the long form too.
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return wide;  // the file function that follows words the failure
    if (length < full.size()) {
      full.resize(length);
      break;
    }
    full.resize(length);
  }
  if (full.size() < MAX_PATH || full.starts_with(L"\\\\.\\") || full.starts_with(L"\\\\?\\")) return wide;
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);  // \\server\share\...
  return L"\\\\?\\" + full;
}

}  // namespace varnholt::platform
