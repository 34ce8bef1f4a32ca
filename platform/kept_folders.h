// Where the rows of a run that did not finish go when the output's own
// folder cannot take them, in the order they are tried: the working
// directory, then the user's data folder for this program (Linux: the XDG
// data home, $XDG_DATA_HOME or ~/.local/share, with a "varnholt" folder in
// it; Windows: %LOCALAPPDATA%\varnholt), made when it is first needed, then
// the system's temporary folder ($TMPDIR or /tmp; Windows: GetTempPath).
// A folder the system cannot name (no home, no working directory) is left
// out. Any thread; the environment is read at each call.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnholt::platform {

struct KeptFolder {
  // How the program reaches it: ending in its separator, or empty for the
  // working directory (reached as it is, even where a folder above it may
  // not be looked into).
  std::string path;
  std::string shown;  // how it is named to the user: its full path
  bool make = false;  // made (with the folders above it) when first needed
};

std::vector<KeptFolder> FallbackFolders();

#ifndef _WIN32
// The data folder as the XDG rules make it of the environment's values:
// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share; with
// "varnholt/" after it. Nothing without either.
std::optional<std::string> DataFolderFor(std::string_view xdg_data_home, std::string_view home);
#endif

}  // namespace varnholt::platform
