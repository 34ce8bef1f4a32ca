/*
 * Builds the fallback list from three system calls that share one buffer convention. Filled runs
 * each call until its result fits, WithSeparator closes the path and turns it into UTF-8, and an
 * empty result drops that entry.
 */
#include <windows.h>

#include "platform/kept_folders.h"
#include "platform/utf16_windows.h"

namespace varnholt::platform {
namespace {

// A folder's path from a call that fills a buffer and gives back the length
// (or the size it needs); empty on failure.
template <typename Fill>
std::wstring Filled(Fill fill) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = fill(static_cast<DWORD>(path.size()), path.data());
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    // A result that fits excludes the terminator; one that does not is the size needed. If 300 is
    // needed, the buffer becomes 301, the next call gives 299 and the path is cut to that.
    path.resize(length + 1);
  }
}

std::string WithSeparator(std::wstring folder) {
  if (!folder.ends_with(L'\\') && !folder.ends_with(L'/')) folder += L'\\';
  return ToUtf8(folder);
}

}  // namespace

std::vector<KeptFolder> FallbackFolders() {
  std::vector<KeptFolder> folders;
  if (std::wstring working = Filled(GetCurrentDirectoryW); !working.empty()) {
    folders.push_back({"", WithSeparator(std::move(working)), false});
  }
  // The lambda supplies the name; the other two calls already take size and buffer alone.
  std::wstring data =
      Filled([](DWORD size, wchar_t* buffer) { return GetEnvironmentVariableW(L"LOCALAPPDATA", buffer, size); });
  if (!data.empty()) {
    const std::string folder = WithSeparator(std::move(data)) + "varnholt\\";
    folders.push_back({folder, folder, true});
  }
  if (std::wstring temporary = Filled(GetTempPathW); !temporary.empty()) {
    const std::string folder = WithSeparator(std::move(temporary));
    folders.push_back({folder, folder, false});
  }
  return folders;
}

}  // namespace varnholt::platform
