/*
 * Estimates a list's length by running the whole input through a LineReader once, then rewinds the
 * file so the parser can start at its first byte. Failures to get memory are swallowed here, since
 * the list can still grow without the estimate; a failed rewind is passed on.
 */
#include "table/line_count.h"

#include <new>
#include <stdexcept>
#include <string>

#include "platform/file.h"
#include "table/line_reader.h"
#include "table/readers.h"

namespace varnholt::table {

std::size_t CountLines(ByteSource& source, bool skip_blank) {
  // LineReader's limit leaves out the line feed, kMaxTextLine includes it: 65535 + 1 = 65536.
  LineReader reader(source, kMaxTextLine - 1);
  std::size_t count = 0;
  Line line;
  while (reader.Next(line)) {
    // LineReader keeps the carriage return, so a blank line ended by both characters arrives as
    // that one byte.
    if (skip_blank && (line.text.empty() || line.text == "\r")) continue;
    ++count;
  }
  return reader.ReadError() ? 0 : count;
}

ErrorOr<std::size_t> LineCountHint(platform::File& file, bool skip_blank) {
  if (!file.IsRegular()) return std::size_t{0};
  std::size_t count = 0;
  try {
    FileSource source(file);
    count = CountLines(source, skip_blank);
  } catch (const std::bad_alloc&) {
    // Only a hint: the real read meets the same shortage and says so.
  }
  // Needed after a caught bad_alloc too, as the count may have stopped midway.
  TRY(file.Rewind());
  return count;
}

void ReserveHint(NumberList& list, std::size_t expected) {
  try {
    list.reserve(expected);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
}

Error OutOfMemoryError(std::string_view name, std::size_t lines) {
  return Error("read " + std::string(name) + ": out of memory after " + std::to_string(lines) + " lines");
}

}  // namespace varnholt::table
