// The count of a list file's lines taken before the real read, and what the
// readers do about memory with it.
//
// Knowing the length of a long list before building it saves growing it step
// by step, each step moving every entry into fresh memory, which costs several
// times the parsing itself. The count is only a hint: it never fails a read
// that would succeed, and room that memory cannot give is not made. When
// memory runs out all the same, a reader fails with OutOfMemoryError. Internal
// to table. Each call owns everything it touches, so calls on different
// threads share nothing.
#pragma once

#include <cstddef>
#include <string_view>

#include "error/error.h"
#include "platform/file.h"
#include "table/line_reader.h"
#include "table/table.h"

namespace varnholt::table {

// How many lines the source holds, not counting blank ones when skip_blank is
// set; stops at a line longer than the readers' limit (kMaxTextLine), and
// gives 0 when reading fails: the real read reports either.
std::size_t CountLines(ByteSource& source, bool skip_blank);

// CountLines over an open file, which is then rewound for the real read. Only
// a regular file is counted: any other kind (a FIFO, a pipe, a device) would
// hand its bytes to the count and none to the read, so it gets 0.
ErrorOr<std::size_t> LineCountHint(platform::File& file, bool skip_blank);

// Makes room for expected entries when memory allows. A hint that cannot be
// met is dropped: the read then fails where memory really runs out, if at all.
void ReserveHint(NumberList& list, std::size_t expected);

// The error of a read that ran out of memory: "read <name>: out of memory
// after <lines> lines", lines being those read whole before it happened.
Error OutOfMemoryError(std::string_view name, std::size_t lines);

}  // namespace varnholt::table
