/*
 * Cuts a byte stream into lines inside one buffer that slides and, if need be, grows. Next
 * searches the held bytes for a line feed; finding none, it has Refill move the unfinished line to
 * the front and read more behind it. A returned line points into that buffer, so the next call may
 * overwrite it.
 */
#include "table/line_reader.h"

#include <algorithm>
#include <cstring>

namespace varnholt::table {
namespace {

// Large enough that a read call costs little per byte, small enough to stay in cache.
constexpr std::size_t kBlockSize = 128 * 1024;

}  // namespace

LineReader::LineReader(ByteSource& source, std::size_t max_text)
    : source_(source), max_text_(max_text), buffer_(new char[kBlockSize]), capacity_(kBlockSize) {}

bool LineReader::Next(Line& line) {
  for (;;) {
    const char* start = buffer_.get() + begin_;
    std::size_t held = end_ - begin_;
    if (scanned_ < held) {
      // Starts past the bytes already searched; otherwise a long line arriving in small reads
      // would be searched from its start after each read.
      const void* feed = std::memchr(start + scanned_, '\n', held - scanned_);
      if (feed != nullptr) {
        std::size_t length = static_cast<std::size_t>(static_cast<const char*>(feed) - start);
        if (max_text_ != 0 && length > max_text_) {
          too_long_ = true;
          return false;
        }
        line.text = std::string_view(start, length);
        line.ended = true;
        begin_ += length + 1;
        scanned_ = 0;
        return true;
      }
      scanned_ = held;
    }
    // With a limit of 3, abcd stops here without waiting for its line feed, while abc reads on
    // because a line feed may come next.
    if (max_text_ != 0 && held > max_text_) {
      too_long_ = true;
      return false;
    }
    if (at_end_) {
      // Input that ends in a line feed gives no extra empty line.
      if (held == 0) return false;
      line.text = std::string_view(start, held);
      line.ended = false;
      begin_ = end_;
      scanned_ = 0;
      return true;
    }
    if (!Refill()) return false;
  }
}

bool LineReader::Refill() {
  if (begin_ > 0) {
    // The ranges may overlap, hence memmove. scanned_ counts from begin_, so it stays right.
    std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  // One unfinished line fills the buffer. Doubling it, first from 131072 to 262144 bytes, also
  // keeps the read below from asking for 0 bytes, whose answer would pass for the end of the
  // stream.
  if (end_ == capacity_) {
    std::size_t grown = capacity_ * 2;
    std::unique_ptr<char[]> bigger(new char[grown]);
    std::memcpy(bigger.get(), buffer_.get(), end_);
    buffer_ = std::move(bigger);
    capacity_ = grown;
  }
  auto count = source_.Read(buffer_.get() + end_, capacity_ - end_);
  if (count.IsError()) {
    read_error_ = count.ReleaseError();
    return false;
  }
  if (count.Value() == 0) {
    at_end_ = true;
  } else {
    end_ += count.Value();
  }
  return true;
}

}  // namespace varnholt::table
