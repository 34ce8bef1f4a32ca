// The file layer's reasons for the failures that tests provoke, in the
// platform's own words ("No such file or directory" on Linux, the system's
// sentence on Windows), so that one expectation serves every platform. Any
// thread.
#pragma once

#include <string>

namespace varnholt::testing {

// A file that does not exist, in a folder that does.
std::string MissingFileReason();
// A folder on the way that does not exist.
std::string MissingFolderReason();
// A directory where a file is wanted: Linux refuses to write one, Windows
// refuses to open one at all.
std::string DirectoryReason();
// A write to a full disk.
std::string DiskFullReason();

}  // namespace varnholt::testing
