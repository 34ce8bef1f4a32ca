/*
 * Builds the fallback list from the working directory, the environment and the user database.
 * Small helpers each fetch one value, and FallbackFolders joins the results in trying order.
 * DataFolderFor works only on its arguments, so a test can give it fixed values. Nothing is
 * created here: an entry only carries the make flag.
 */
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/kept_folders.h"

namespace varnholt::platform {
namespace {

constexpr std::string_view kProgramFolder = "varnholt/";

// Unset and empty look the same to callers. The view points into the environment itself, so a
// change to the variable can invalidate it.
std::string_view Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view() : std::string_view(value);
}

std::string WithSeparator(std::string folder) {
  if (!folder.ends_with('/')) folder += '/';
  return folder;
}

std::optional<std::string> WorkingDirectory() {
  std::string path(4096, '\0');
  // ERANGE means the buffer is too short, so it doubles: 4096, then 8192. Other failures, such as
  // a removed directory, leave the entry out.
  while (::getcwd(path.data(), path.size()) == nullptr) {
    if (errno != ERANGE) return std::nullopt;
    path.resize(path.size() * 2);
  }
  // Cuts the unused zeros, which would otherwise stand between the path and its separator.
  path.resize(std::char_traits<char>::length(path.c_str()));
  return WithSeparator(std::move(path));
}

// $HOME, or where the user database says the home is.
std::string Home() {
  if (std::string_view home = Environment("HOME"); !home.empty()) return std::string(home);
  if (const passwd* user = ::getpwuid(::geteuid()); user != nullptr && user->pw_dir != nullptr) return user->pw_dir;
  return {};
}

}  // namespace

std::optional<std::string> DataFolderFor(std::string_view xdg_data_home, std::string_view home) {
  if (xdg_data_home.starts_with('/')) return WithSeparator(std::string(xdg_data_home)) + std::string(kProgramFolder);
  if (home.starts_with('/')) return WithSeparator(std::string(home)) + ".local/share/" + std::string(kProgramFolder);
  return std::nullopt;
}

std::vector<KeptFolder> FallbackFolders() {
  std::vector<KeptFolder> folders;
  if (auto working = WorkingDirectory()) folders.push_back({"", std::move(*working), false});
  // The string from Home() lives until this initializer is done, long enough for the view of it.
  if (auto data = DataFolderFor(Environment("XDG_DATA_HOME"), Home())) folders.push_back({*data, *data, true});
  const std::string_view given = Environment("TMPDIR");
  const std::string temporary = WithSeparator(given.starts_with('/') ? std::string(given) : std::string("/tmp"));
  folders.push_back({temporary, temporary, false});
  return folders;
}

}  // namespace varnholt::platform
