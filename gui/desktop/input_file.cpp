/*
 * Turns paths into the panel's form, UTF-8 with "/", and decides which can serve as input file or
 * starting folder. Both dialogs pass a chosen path through CheckInputFile, while ChooserFolder
 * picks an existing folder to start in.
 */
#include "gui/desktop/input_file.h"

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

namespace {

// The path is UTF-8 on every platform; a char8_t string says so to std::filesystem.
std::filesystem::path Native(const std::string& path) { return std::u8string(path.begin(), path.end()); }

std::string FromNative(const std::filesystem::path& path) {
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

// The error_code overload keeps a failed lookup from throwing; it counts as no folder.
bool IsFolder(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_directory(Native(path), error);
}

}  // namespace

ErrorOr<std::optional<std::string>> CheckInputFile(std::string path) {
  path = WithForwardSlashes(std::move(path));
  // A folder gives the same empty outcome as a cancelled dialog.
  if (IsFolder(path)) return std::optional<std::string>();
  auto file = platform::OpenForReading(path);
  if (file.IsError()) return file.ReleaseError();
  return std::optional<std::string>(std::move(path));
}

// "C:/in/a.csv" gives "C:/in"; a bare "a.csv" gives "", which ChooserFolder passes over.
std::string FolderOf(const std::string& path) {
  if (path.empty()) return "";
  return WithForwardSlashes(FromNative(Native(path).parent_path()));
}

std::string ChooserFolder(const std::string& input_path, const std::string& last_folder) {
  for (const std::string& folder : {FolderOf(input_path), last_folder}) {
    if (IsFolder(folder)) return folder;
  }
  // If this lookup fails the result is empty.
  std::error_code error;
  return WithForwardSlashes(FromNative(std::filesystem::current_path(error)));
}

}  // namespace varnholt::gui
