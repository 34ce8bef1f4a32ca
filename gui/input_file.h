// What a path chosen in the file-open dialog or dropped on the window means
// for the input path field.
//
// Both ways to name the input file end here, so they give the same path form
// and the same errors. Any thread.
#pragma once

#include <optional>
#include <string>

#include "error/error.h"

namespace varnholt::gui {

// The path with every backslash turned into "/", the form in which the panel
// keeps an input path on every platform.
std::string WithForwardSlashes(std::string path);

// WithForwardSlashes(path); nothing when it names a folder; or the error of
// opening it for reading ("open <path>: <reason>", with the path as returned).
// The file is opened and closed again: only its path is kept.
ErrorOr<std::optional<std::string>> CheckInputFile(std::string path);

}  // namespace varnholt::gui
