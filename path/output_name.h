// The name of the result file as the user gives it: what the command line and
// the control panel both accept, and the name beside it that keeps the rows
// of a run that did not finish. Each front end words a refusal in its own
// language; the rules are these alone. Pure; any thread.
#pragma once

#include <optional>
#include <string>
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

// Where the rows of a run that did not finish are kept, beside the output and
// named after it: "dir/out.csv" gives "dir/out.partial.csv". For a name that
// CheckOutputName accepts.
inline std::string PartialName(std::string_view output_name) {
  constexpr std::string_view kCsv = ".csv";
  std::string_view stem =
      output_name.ends_with(kCsv) ? output_name.substr(0, output_name.size() - kCsv.size()) : output_name;
  return std::string(stem) + ".partial" + std::string(kCsv);
}

}  // namespace varnholt::path
