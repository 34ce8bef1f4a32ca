// The readers behind table::Get, one per input format, and the cores of the
// two that read files (ParseCsv, ParseTxt), which read any byte stream.
// Internal to table. Each call owns everything it touches, so calls on
// different threads share nothing.
//
// Memory: a reader holds the list it builds and, besides, at most one block of
// the file and one record or line, which the length limit below bounds, so a
// file with a runaway line fails early instead of filling memory. When memory
// runs out all the same (a list too long for the machine), the read fails with
// the error of OutOfMemoryError (table/line_count.h) instead of ending the
// process.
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

// The core of a reader of files: ParseCsv or ParseTxt.
using ListParser = ErrorOr<NumberList> (*)(ByteSource& source, std::string_view name, std::size_t expected);

// What csvget and txtget do: opens the file, counts its lines for the list's
// size (skip_blank as for CountLines), parses it and closes it, explicitly on
// every path. A failed read keeps its own error, whatever closing says; a read
// that succeeded fails when closing fails.
ErrorOr<NumberList> ReadListFile(std::string_view path, bool skip_blank, ListParser parse);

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
