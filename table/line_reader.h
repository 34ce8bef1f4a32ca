// Lines of a byte stream, for the list readers.
//
// A ByteSource (stream/byte_source.h) hands out bytes in blocks (a file, or
// any other stream); LineReader cuts them into lines without copying them, so
// a reader pays one source call per block and never one per byte. A line is the bytes up to a
// line feed, or the bytes left before the end of the stream. An optional length
// limit stops the scan at a line that holds more bytes than the limit allows
// before its line feed. One thread at a time per object.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "error/error.h"
#include "stream/byte_source.h"

namespace varnholt::table {

struct Line {
  std::string_view text;  // without the line feed
  bool ended = false;     // a line feed followed the text
};

class LineReader {
 public:
  // max_text: the largest number of bytes a line may hold before its line
  // feed; 0 for no limit.
  explicit LineReader(ByteSource& source, std::size_t max_text = 0);

  // The next line, valid until the next call. False at the end of the stream,
  // or when the scan cannot go on: then TooLong() or ReadError() says why.
  bool Next(Line& line);

  bool TooLong() const { return too_long_; }
  // The source's failure, when reading failed.
  const std::optional<Error>& ReadError() const { return read_error_; }

 private:
  bool Refill();

  ByteSource& source_;
  std::size_t max_text_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_;
  std::size_t begin_ = 0;    // first byte of the next line
  std::size_t scanned_ = 0;  // bytes from begin_ on already known to hold no line feed
  std::size_t end_ = 0;      // end of the buffered bytes
  bool at_end_ = false;
  bool too_long_ = false;
  std::optional<Error> read_error_;
};

}  // namespace varnholt::table
