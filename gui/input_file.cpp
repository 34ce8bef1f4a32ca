#include "gui/input_file.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/file.h"

namespace varnholt::gui {

std::string WithForwardSlashes(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

ErrorOr<std::optional<std::string>> CheckInputFile(std::string path) {
  path = WithForwardSlashes(std::move(path));
  // The path is UTF-8 on every platform; a char8_t string says so to std::filesystem.
  std::error_code error;
  const std::filesystem::path native(std::u8string(path.begin(), path.end()));
  if (std::filesystem::is_directory(native, error)) return std::optional<std::string>();
  auto file = platform::OpenForReading(path);
  if (file.IsError()) return file.ReleaseError();
  return std::optional<std::string>(std::move(path));
}

}  // namespace varnholt::gui
