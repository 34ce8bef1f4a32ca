// The last number text read and its single-precision value, so that a number
// that repeats from record to record (a cost, mostly) is converted once.
// Both ways of reading a record keep one. One thread at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>

#include "tracers/decode/json_scanner.h"

namespace varnholt::tracers::decode {

class RepeatedNumber {
 public:
  // Whether the text at [start, end) is the one kept; its value then.
  bool Find(const char* start, const char* end, float& value) const {
    const auto size = static_cast<std::size_t>(end - start);
    if (size != size_ || !SameBytes(start, text_.data(), size)) return false;
    value = value_;
    return true;
  }
  // Keeps a text and its value, if the text is short enough.
  void Keep(const char* start, const char* end, float value) {
    const auto size = static_cast<std::size_t>(end - start);
    if (size > text_.size()) return;
    std::memcpy(text_.data(), start, size);
    size_ = size;
    value_ = value;
  }

 private:
  std::array<char, 24> text_{};
  std::size_t size_ = 0;  // 0: none
  float value_ = 0;
};

}  // namespace varnholt::tracers::decode
