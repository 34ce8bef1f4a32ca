// The name of the result file as the user gives it: what the command line and
// the control panel both accept (path/kept_name.h names the file that keeps
// the rows of a run that did not finish). Each front end words a refusal in
// its own language; the rules are these alone. Pure; any thread.
#pragma once

#include <optional>
#include <string_view>

#include "path/file_extension.h"
#include "path/windows_name.h"

namespace varnholt::path {

struct OutputNameTrouble {
  enum Kind {
    kExtension,         // the name does not end in ".csv" (exactly, lower case)
    kWindowsDevice,     // Windows keeps the name for a device: what is its name ("NUL")
    kWindowsCharacter,  // Windows allows no such character in a name: what is the character
  };
  Kind kind;
  std::string_view what;

  friend bool operator==(const OutputNameTrouble&, const OutputNameTrouble&) = default;
};

// Nothing when the name will do. The extension is taken from the name
// exactly as typed; the Windows rules apply where the program runs on Windows.
inline std::optional<OutputNameTrouble> CheckOutputName(std::string_view name,
                                                        bool windows_rules = kRefuseWindowsNames) {
  if (FileExtension(name) != ".csv") return OutputNameTrouble{OutputNameTrouble::kExtension, {}};
  if (!windows_rules) return std::nullopt;
  if (auto trouble = FindWindowsNameTrouble(name)) {
    return OutputNameTrouble{trouble->kind == WindowsNameTrouble::kDevice ? OutputNameTrouble::kWindowsDevice
                                                                          : OutputNameTrouble::kWindowsCharacter,
                             trouble->what};
  }
  return std::nullopt;
}

}  // namespace varnholt::path
