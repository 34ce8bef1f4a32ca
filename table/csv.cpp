// The parser is the program's own rather than a library's: its messages, with
// their line and column numbers, have a fixed wording, and it keeps only the
// first field of each record instead of whole records.
#include <new>
#include <stdexcept>
#include <string>

#include "table/line_count.h"
#include "table/readers.h"

namespace varnholt::table {
namespace {

constexpr std::string_view kBareQuote = "bare \" in non-quoted-field";
constexpr std::string_view kQuote = "extraneous or missing \" in quoted-field";

Error ParseError(std::size_t record_line, std::size_t line, std::size_t column, std::string_view reason) {
  std::string text;
  if (record_line != line) text = "record on line " + std::to_string(record_line) + "; ";
  text += "parse error on line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
  text += reason;
  return Error(std::move(text));
}

Error TooLongError(std::string_view name, std::size_t record_line) {
  return Error("read " + std::string(name) + ": record on line " + std::to_string(record_line) + " is longer than " +
               std::to_string(kMaxTextLine) + " bytes");
}

// The physical line being parsed, with its line end normalised: a carriage
// return before the line feed, or before the end of the file, is dropped.
class Cursor {
 public:
  // line_count: where the count of physical lines is kept.
  Cursor(ByteSource& source, std::size_t& line_count) : number(line_count), reader_(source, kMaxTextLine - 1) {}

  // Moves to the next physical line; false at the end, on a read failure or
  // at a line longer than the limit. Like the end, a failed read still counts
  // a line, which no message shows.
  bool Advance() {
    ++number;
    Line line;
    if (!reader_.Next(line)) {
      rest = {};
      ended = false;
      bytes = 0;
      return false;
    }
    rest = line.text;
    bytes = line.text.size() + 1;
    ended = line.ended;
    if (!rest.empty() && rest.back() == '\r') rest.remove_suffix(1);
    return true;
  }

  // True when the line holds nothing but, perhaps, its line end.
  bool Blank() const { return rest.empty(); }
  // True when nothing at all is left of the line, not even its line end.
  bool Exhausted() const { return rest.empty() && !ended; }

  const std::optional<Error>& ReadError() const { return reader_.ReadError(); }
  bool TooLong() const { return reader_.TooLong(); }

  std::string_view rest;  // the unparsed part of the line, without its line end
  bool ended = false;     // the line has a line feed after rest
  // The whole line's bytes with its line end, counting one for a last line without one.
  std::size_t bytes = 0;
  std::size_t& number;  // physical lines counted so far, from 1

 private:
  LineReader reader_;
};

ErrorOr<NumberList> ParseRecords(ByteSource& source, std::string_view name, std::size_t expected,
                                 std::size_t& line_count) {
  Cursor cursor(source, line_count);
  NumberList list;
  ReserveHint(list, expected);
  std::string quoted;  // the first field when it is quoted, unescaped
  std::size_t expected_fields = 0;
  bool first_record = true;

  for (;;) {
    bool more;
    do {
      more = cursor.Advance();
    } while (more && cursor.Blank());
    if (!more) break;

    const std::size_t record_line = cursor.number;
    std::size_t record_bytes = cursor.bytes;
    std::size_t line = cursor.number;  // where the parse stands; lags at the end of the file
    std::size_t column = 1;
    std::size_t fields = 0;
    bool record_done = false;
    while (!record_done) {
      std::string_view& rest = cursor.rest;
      if (rest.empty() || rest.front() != '"') {
        std::size_t semicolon = rest.find(';');
        std::string_view field = rest.substr(0, semicolon);
        if (std::size_t quote = field.find('"'); quote != std::string_view::npos) {
          return ParseError(record_line, cursor.number, column + quote, kBareQuote);
        }
        if (fields++ == 0) list.emplace_back(field);
        if (semicolon == std::string_view::npos) break;
        rest.remove_prefix(semicolon + 1);
        column += semicolon + 1;
        continue;
      }

      const bool keep = fields == 0;
      if (keep) quoted.clear();
      rest.remove_prefix(1);
      column += 1;
      for (;;) {
        std::size_t quote = rest.find('"');
        if (quote != std::string_view::npos) {
          if (keep) quoted.append(rest.substr(0, quote));
          rest.remove_prefix(quote + 1);
          column += quote + 1;
          if (!rest.empty() && rest.front() == '"') {
            if (keep) quoted += '"';
            rest.remove_prefix(1);
            column += 1;
            continue;
          }
          if (!rest.empty() && rest.front() != ';') {
            return ParseError(record_line, cursor.number, column - 1, kQuote);
          }
          if (keep) list.push_back(quoted);
          ++fields;
          if (rest.empty()) {
            record_done = true;
          } else {
            rest.remove_prefix(1);
            column += 1;
          }
          break;
        }
        if (cursor.Exhausted()) return ParseError(record_line, line, column, kQuote);
        // The field goes on past the line end, which it keeps as one line feed.
        if (keep) {
          quoted.append(rest);
          if (cursor.ended) quoted += '\n';
        }
        column += rest.size() + (cursor.ended ? 1 : 0);
        if (cursor.Advance()) {
          record_bytes += cursor.bytes;
          if (record_bytes > kMaxTextLine) return TooLongError(name, record_line);
        } else {
          if (cursor.ReadError()) return *cursor.ReadError();
          if (cursor.TooLong()) return TooLongError(name, record_line);
        }
        if (!cursor.Exhausted()) {
          line = cursor.number;
          column = 1;
        }
      }
    }

    if (first_record) {
      expected_fields = fields;
      first_record = false;
    } else if (fields != expected_fields) {
      return Error("record on line " + std::to_string(record_line) + ": wrong number of fields");
    }
  }
  if (cursor.TooLong()) return TooLongError(name, cursor.number);
  if (cursor.ReadError()) return *cursor.ReadError();
  return list;
}

}  // namespace

ErrorOr<NumberList> ParseCsv(ByteSource& source, std::string_view name, std::size_t expected) {
  std::size_t line_count = 0;  // outlives the list, for the message when memory runs out
  try {
    return ParseRecords(source, name, expected, line_count);
  } catch (const std::bad_alloc&) {
    return OutOfMemoryError(name, line_count > 0 ? line_count - 1 : 0);
  } catch (const std::length_error&) {
    return OutOfMemoryError(name, line_count > 0 ? line_count - 1 : 0);
  }
}

ErrorOr<NumberList> csvget(std::string_view path) {
  // Blank lines hold no record, so they are not counted.
  return ReadListFile(path, true, ParseCsv);
}

}  // namespace varnholt::table
