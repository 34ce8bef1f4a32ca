// One field of a comma-separated row, enclosed in double quotes only where a
// reader needs them: the field holds a comma, quote, carriage return or line
// feed, begins with Unicode white space, or is exactly "\." (which some
// database loaders read as an end marker). Inside quotes each quote is
// doubled. An empty field is written as nothing. Pure.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "writer/field_text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace varnholt::writer {

// The most bytes a field of size bytes can take once written.
constexpr std::size_t CsvFieldBound(std::size_t size) { return 2 * size + 2; }

// Whether a field of 16 bytes or more holds a comma, quote, carriage return or line feed.
bool LongFieldHasSpecialByte(std::string_view field);
// Whether a field that is not empty begins with Unicode white space.
bool StartsWithWhiteSpace(std::string_view field);

// Whether bytes (up to 8 of them, in a word) hold a comma, quote, carriage
// return or line feed: a zero byte of the word xor each of them, eight bytes
// at a time.
inline bool WordHasSpecialByte(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  auto has_zero = [](std::uint64_t x) { return (x - kOnes) & ~x & kHigh; };
  return (has_zero(word ^ (kOnes * ',')) | has_zero(word ^ (kOnes * '"')) | has_zero(word ^ (kOnes * '\r')) |
          has_zero(word ^ (kOnes * '\n'))) != 0;
}

// Whether a field holds a comma, quote, carriage return or line feed. Reads
// only the field's own bytes.
inline bool HasSpecialByte(std::string_view field) {
  const std::size_t size = field.size();
  if (size >= 16) return LongFieldHasSpecialByte(field);
  if (size == 0) return false;
  // Short fields: one word made of two overlapping loads (a repeated byte
  // changes nothing).
  std::uint64_t word;
  if (size >= 8) {
    std::uint64_t head, tail;
    std::memcpy(&head, field.data(), 8);
    std::memcpy(&tail, field.data() + size - 8, 8);
    return WordHasSpecialByte(head) || WordHasSpecialByte(tail);
  }
  if (size >= 4) {
    std::uint32_t head, tail;
    std::memcpy(&head, field.data(), 4);
    std::memcpy(&tail, field.data() + size - 4, 4);
    word = head | (std::uint64_t{tail} << 32);
  } else {
    // One to three bytes, the first repeated to fill the word.
    word = std::uint64_t{static_cast<unsigned char>(field[0])} * 0x0101010101010101ULL;
    for (std::size_t i = 1; i < size; ++i) word = (word << 8) | static_cast<unsigned char>(field[i]);
  }
  return WordHasSpecialByte(word);
}

// Whether a field (not empty) needs quotes. Reads only the field's own bytes.
inline bool NeedsQuotes(std::string_view field) {
  const auto first = static_cast<unsigned char>(field[0]);
  if (first <= ' ' || first >= 0x80) {
    if (first == ' ' || (first >= 0x09 && first <= 0x0D)) return true;
    // Unicode white space past ASCII (U+0085, U+00A0, U+1680, U+2000 to
    // U+205F, U+3000) starts with one of four bytes: no other needs a look.
    if ((first == 0xC2 || (first >= 0xE1 && first <= 0xE3)) && StartsWithWhiteSpace(field)) return true;
  }
  if (field.size() == 2 && field[0] == '\\' && field[1] == '.') return true;
  return HasSpecialByte(field);
}

// Writes field quoted; out has room for CsvFieldBound(field.size()) bytes.
char* WriteQuotedCsvField(char* out, std::string_view field);

// Writes field at out, which has room for CsvFieldBound(field.size()) bytes;
// returns the end of what was written.
inline char* WriteCsvField(char* out, std::string_view field) {
  const std::size_t size = field.size();
  if (size == 0) return out;
  if (NeedsQuotes(field)) return WriteQuotedCsvField(out, field);
  // Most fields are short: copied without a call, by two overlapping moves.
  if (size >= 8 && size <= 16) {
    std::uint64_t head, tail;
    std::memcpy(&head, field.data(), 8);
    std::memcpy(&tail, field.data() + size - 8, 8);
    std::memcpy(out, &head, 8);
    std::memcpy(out + size - 8, &tail, 8);
  } else if (size >= 4 && size < 8) {
    std::uint32_t head, tail;
    std::memcpy(&head, field.data(), 4);
    std::memcpy(&tail, field.data() + size - 4, 4);
    std::memcpy(out, &head, 4);
    std::memcpy(out + size - 4, &tail, 4);
  } else {
    std::memcpy(out, field.data(), size);
  }
  return out + size;
}

void AppendCsvField(std::string& out, std::string_view field);

// Bytes past the end of what the two writers below write that they may
// overwrite with garbage: a row's room must reach that far.
constexpr std::size_t kCsvFieldOverrun = 16;

// Whether a field that begins with this byte may take the row writer's
// shortcuts: not a blank or control byte, not one of the four lead bytes that
// Unicode white space past ASCII begins with, not a backslash (which may be
// "\.").
inline constexpr auto kPlainFirstByte = [] {
  std::array<bool, 256> plain{};
  for (int c = '!'; c < 256; ++c) plain[c] = c != '\\' && c != 0xC2 && (c < 0xE1 || c > 0xE3);
  return plain;
}();

// WriteCsvField for a field of more than 16 bytes whose first byte needs no
// quotes, with room for CsvFieldBound(field.size()) bytes: copied sixteen
// bytes a step while it is checked for bytes that need quotes.
char* WriteLongCsvField(char* out, std::string_view field);

// WriteCsvField for a field whose storage is padded: 16 bytes can be read
// from its start even when it is shorter. With room for
// CsvFieldBound(field.size()) + kCsvFieldOverrun bytes at out, a field of up
// to 16 bytes is checked and copied as one 16-byte word: most fields are that
// short.
[[gnu::always_inline]] inline char* WriteCsvFieldPadded(char* out, std::string_view field) {
#if defined(__SSE2__)
  const std::size_t size = field.size();
  const bool plain_first = kPlainFirstByte[static_cast<unsigned char>(field.data()[0])];  // garbage when empty
  if (size - 1 < 16 && plain_first) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(field.data()));
    const __m128i quotes = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'));
    const __m128i special = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(',')), quotes),
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))));
    const unsigned in_field = (1u << size) - 1;
    const unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(special)) & in_field;
    if (hits == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
      return out + size;
    }
    // Quoted, and without a quote to double: the same word between quotes.
    if ((static_cast<unsigned>(_mm_movemask_epi8(quotes)) & in_field) == 0) {
      out[0] = '"';
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 1), bytes);
      out[size + 1] = '"';
      return out + size + 2;
    }
  } else if (size > 16 && plain_first) {
    return WriteLongCsvField(out, field);
  }
#endif
  return WriteCsvField(out, field);
}

// WriteCsvField for a field kept in a std::string, whose storage always holds
// 16 bytes (its own small buffer, or an allocation for more than 15
// characters and a terminator).
[[gnu::always_inline]] inline char* WriteCsvField(char* out, const std::string& field) {
  return WriteCsvFieldPadded(out, field);
}

// The most bytes WriteCsvList can take for items.
inline std::size_t CsvListBound(const std::vector<std::string>& items) { return CsvFieldBound(ListTextBound(items)); }

// WriteCsvField of a list's text form (field_text.h: WriteListText), written
// without making that text first; out has room for CsvListBound(items) +
// kCsvFieldOverrun bytes. The text begins with '[', so it needs quotes
// exactly when it holds a comma (two items or more) or an item holds a byte
// that needs them.
char* WriteCsvList(char* out, const std::vector<std::string>& items);

}  // namespace varnholt::writer
