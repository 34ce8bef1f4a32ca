// What a path chosen in the file-open dialog or dropped on the window means
// for the input path field, and where the dialog starts.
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

// The folder that holds the file at path, in the panel's form ("C:/" for
// "C:/a.csv", "/" for "/a.csv"); empty when path names no folder.
std::string FolderOf(const std::string& path);

// Where the file-open dialog starts: the folder of the input file, else the
// last folder chosen, else the working folder; the first that is a folder
// now (the others may have gone), in the panel's form.
std::string ChooserFolder(const std::string& input_path, const std::string& last_folder);

}  // namespace varnholt::gui
