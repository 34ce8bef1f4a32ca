// The program's one UTF-8 codec: a character decoded from the front of some
// bytes, and a code point encoded onto a text.
//
// Hand-written: the answer's decoding checks and writes characters one at a
// time, where a call into a library per character costs more than the check
// itself. The tests hold it to utf8proc's judgement on every sequence of up to
// four bytes that matters and on every code point.
//
// Only well-formed UTF-8 decodes (no overlong forms, no surrogates, nothing
// past U+10FFFF); anything else is reported as one bad byte, so that callers
// replace or pass through exactly one byte and look at the next afresh. Pure
// functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace varnholt::text {

struct Utf8Char {
  std::int32_t code_point;  // -1 when the bytes there are not UTF-8
  std::size_t length;       // bytes taken: 1 to 4; 1 for a bad byte
};

// How many bytes the well-formed character at p takes (1 to 4), or 0 when
// the bytes from p to end (at least one) are not UTF-8 there.
inline std::size_t Utf8Length(const char* p, const char* end) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  const auto size = static_cast<std::size_t>(end - p);
  auto in = [](unsigned char c, unsigned char low, unsigned char high) { return c >= low && c <= high; };
  if (b[0] < 0x80) return 1;
  if (b[0] < 0xC2) return 0;  // a continuation byte, or the lead of an overlong form
  if (b[0] < 0xE0) return size >= 2 && in(b[1], 0x80, 0xBF) ? 2 : 0;
  if (b[0] < 0xF0) {
    // E0 would be overlong below A0; ED would be a surrogate from A0 on.
    const unsigned char low = b[0] == 0xE0 ? 0xA0 : 0x80;
    const unsigned char high = b[0] == 0xED ? 0x9F : 0xBF;
    return size >= 3 && in(b[1], low, high) && in(b[2], 0x80, 0xBF) ? 3 : 0;
  }
  if (b[0] < 0xF5) {
    // F0 would be overlong below 90; F4 past U+10FFFF from 90 on.
    const unsigned char low = b[0] == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = b[0] == 0xF4 ? 0x8F : 0xBF;
    return size >= 4 && in(b[1], low, high) && in(b[2], 0x80, 0xBF) && in(b[3], 0x80, 0xBF) ? 4 : 0;
  }
  return 0;
}

// The character at the front of bytes, which must not be empty.
inline Utf8Char DecodeUtf8(std::string_view bytes) {
  const std::size_t length = Utf8Length(bytes.data(), bytes.data() + bytes.size());
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  switch (length) {
    case 1: return {b[0], 1};
    case 2: return {((b[0] & 0x1F) << 6) | (b[1] & 0x3F), 2};
    case 3: return {((b[0] & 0x0F) << 12) | ((b[1] & 0x3F) << 6) | (b[2] & 0x3F), 3};
    case 4: return {((b[0] & 0x07) << 18) | ((b[1] & 0x3F) << 12) | ((b[2] & 0x3F) << 6) | (b[3] & 0x3F), 4};
    default: return {-1, 1};
  }
}

// The most bytes EncodeUtf8 writes.
inline constexpr std::size_t kMaxUtf8Length = 4;

// Writes the UTF-8 form of code_point (at most U+10FFFF) at out; returns its end.
inline char* EncodeUtf8(char* out, char32_t code_point) {
  auto put = [&](std::uint32_t byte) { *out++ = static_cast<char>(byte); };
  if (code_point < 0x80) {
    put(code_point);
  } else if (code_point < 0x800) {
    put(0xC0 | (code_point >> 6));
    put(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    put(0xE0 | (code_point >> 12));
    put(0x80 | ((code_point >> 6) & 0x3F));
    put(0x80 | (code_point & 0x3F));
  } else {
    put(0xF0 | (code_point >> 18));
    put(0x80 | ((code_point >> 12) & 0x3F));
    put(0x80 | ((code_point >> 6) & 0x3F));
    put(0x80 | (code_point & 0x3F));
  }
  return out;
}

// Appends the UTF-8 form of code_point (at most U+10FFFF).
inline void AppendUtf8(std::string& out, char32_t code_point) {
  char encoded[kMaxUtf8Length];
  out.append(encoded, static_cast<std::size_t>(EncodeUtf8(encoded, code_point) - encoded));
}

}  // namespace varnholt::text
