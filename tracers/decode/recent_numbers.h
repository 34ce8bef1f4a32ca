// The number texts read lately and their single-precision values, so that a
// number that recurs (a cost, mostly: a service charges from a short price
// list) is converted once. Sixty-four places, each text's own chosen by a
// hash of its bytes; a text put where another stood takes its place. Both
// ways of reading a record, and the result file's compact rows, keep one.
// One thread at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tracers/decode/json_scanner.h"

namespace varnholt::tracers::decode {

class RecentNumbers {
 public:
  // Whether the text at [start, end) is kept; its value then.
  bool Find(const char* start, const char* end, float& value) const {
    const auto size = static_cast<std::size_t>(end - start);
    if (size > kLongest) return false;
    const Entry& entry = entries_[Place(start, size)];
    if (size != entry.size || !SameBytes(start, entry.text.data(), size)) return false;
    value = entry.value;
    return true;
  }
  // Keeps a text and its value, if the text is short enough.
  void Keep(const char* start, const char* end, float value) {
    const auto size = static_cast<std::size_t>(end - start);
    if (size > kLongest) return;
    Entry& entry = entries_[Place(start, size)];
    std::memcpy(entry.text.data(), start, size);
    entry.size = static_cast<std::uint32_t>(size);
    entry.value = value;
  }

 private:
  static constexpr std::size_t kLongest = 24;
  static constexpr int kPlaceBits = 6;

  struct Entry {
    std::array<char, kLongest> text{};
    std::uint32_t size = 0;  // 0: none
    float value = 0;
  };

  // A text's place, from its size and up to its first and last eight bytes
  // (a number's digits differ most at the end), reading none past it.
  static std::size_t Place(const char* text, std::size_t size) {
    std::uint64_t head = 0, tail = 0;
    if (size >= 8) {
      std::memcpy(&head, text, 8);
      std::memcpy(&tail, text + size - 8, 8);
    } else if (size >= 4) {
      std::uint32_t a, b;
      std::memcpy(&a, text, 4);
      std::memcpy(&b, text + size - 4, 4);
      head = a;
      tail = b;
    } else if (size > 0) {
      head = static_cast<unsigned char>(text[0]);
      tail = static_cast<unsigned char>(text[size - 1]) | std::uint64_t{static_cast<unsigned char>(text[size / 2])}
                                                              << 8;
    }
    const std::uint64_t mixed = (head ^ (tail * 0x9E3779B97F4A7C15ULL) ^ size) * 0xBF58476D1CE4E5B9ULL;
    return static_cast<std::size_t>(mixed >> (64 - kPlaceBits));
  }

  std::array<Entry, std::size_t{1} << kPlaceBits> entries_{};
};

}  // namespace varnholt::tracers::decode
