#include <new>
#include <stdexcept>
#include <string>

#include "table/line_count.h"
#include "table/readers.h"

namespace varnholt::table {

ErrorOr<NumberList> ParseTxt(ByteSource& source, std::string_view name, std::size_t expected) {
  std::size_t lines = 0;  // outlives the list, for the message when memory runs out
  try {
    // The limit counts the line feed; a last line without one must stay below it too.
    LineReader reader(source, kMaxTextLine - 1);
    NumberList list;
    ReserveHint(list, expected);
    Line line;
    while (reader.Next(line)) {
      std::string_view entry = line.text;
      if (!entry.empty() && entry.back() == '\r') entry.remove_suffix(1);
      list.emplace_back(entry);
      ++lines;
    }
    // Stopping early would silently lose the rest of the list, so it fails the read.
    std::string where = "line " + std::to_string(lines + 1);
    if (reader.TooLong()) {
      return Error("read " + std::string(name) + ": " + where + " is longer than " + std::to_string(kMaxTextLine) +
                   " bytes");
    }
    if (reader.ReadError()) return Error::Wrap(where + ": ", *reader.ReadError());
    return list;
  } catch (const std::bad_alloc&) {
    return OutOfMemoryError(name, lines);
  } catch (const std::length_error&) {
    return OutOfMemoryError(name, lines);
  }
}

ErrorOr<NumberList> txtget(std::string_view path) {
  // A blank line is an entry like any other.
  return ReadListFile(path, false, ParseTxt);
}

}  // namespace varnholt::table
