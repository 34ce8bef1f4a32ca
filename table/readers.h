// The readers behind Get, one per input format, and the cores of the two that
// read files (ParseCsv, ParseTxt), which read any byte stream. Internal to
// table. Each call owns everything it touches, so calls on different threads
// share nothing.
//
// Memory: a reader holds the list it builds and, besides, at most one block of
// the file and one record or line, which the length limit below bounds, so a
// file with a runaway line fails early instead of filling memory. When memory
// runs out all the same (a list too long for the machine), the read fails with
// the error of OutOfMemoryError instead of ending the process.
#pragma once

#include <cstddef>
#include <string_view>

#include "error/error.h"
#include "platform/file.h"
#include "table/line_reader.h"
#include "table/table.h"

namespace varnholt::table {

// A text line, or a CSV record with all of its lines, may hold at most this
// many bytes, its line end included.
inline constexpr std::size_t kMaxTextLine = 65536;

// Semicolon-separated records; the first field of each.
ErrorOr<NumberList> csvget(std::string_view path);
// The same from a byte stream. name is the file's name, for the messages;
// expected: how many entries to make room for, a hint only.
ErrorOr<NumberList> ParseCsv(ByteSource& source, std::string_view name, std::size_t expected = 0);

// One entry per line.
ErrorOr<NumberList> txtget(std::string_view path);
ErrorOr<NumberList> ParseTxt(ByteSource& source, std::string_view name, std::size_t expected = 0);

// How many lines the source holds, not counting blank ones when skip_blank is
// set; stops at a line longer than the limit, and gives 0 when reading fails:
// the real read reports either. Knowing the length of a long list before
// building it saves growing it step by step, each step moving every entry
// into fresh memory, which costs several times the parsing itself.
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

// Spreadsheets are refused without touching the file.
ErrorOr<NumberList> odsget(std::string_view path);
ErrorOr<NumberList> xlsget(std::string_view path);
ErrorOr<NumberList> xlsxget(std::string_view path);

// Reads a platform file block by block.
class FileSource final : public ByteSource {
 public:
  explicit FileSource(platform::File& file) : file_(file) {}
  ErrorOr<std::size_t> Read(char* buffer, std::size_t size) override { return file_.Read(buffer, size); }

 private:
  platform::File& file_;
};

}  // namespace varnholt::table
