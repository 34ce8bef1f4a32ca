// Input lists: turns the file that the user names into the number list.
//
// Get chooses a reader by the path's extension (lower-cased, after trimming
// Unicode white space from the path): ".csv" keeps the first field of every
// semicolon-separated record, ".txt" keeps every line, spreadsheet formats are
// refused. Entries are the file's bytes exactly: nothing is trimmed, checked,
// converted or de-duplicated, and a header row is an entry like any other.
// Either the whole list comes back or an error; never a partial list.
// Stateless and thread-compatible: calls share nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "platform/memory.h"

namespace varnholt::table {

// The numbers of one input file, in file order, exactly as the file holds
// them. A long list is written into memory fresh from the system, in huge
// pages where the system has them.
using NumberList = std::vector<std::string, platform::FreshAllocator<std::string>>;

ErrorOr<NumberList> Get(std::string_view path);

// The file that Get reads for path: path without the Unicode white space at
// either end that typed and pasted names often carry.
std::string_view ListFilePath(std::string_view path);

}  // namespace varnholt::table
