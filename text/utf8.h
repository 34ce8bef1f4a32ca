// The program's one UTF-8 codec, on utf8proc: a character decoded from the
// front of some bytes, and a code point encoded onto a text.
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

// The character at the front of bytes, which must not be empty.
Utf8Char DecodeUtf8(std::string_view bytes);

// Appends the UTF-8 form of code_point (at most U+10FFFF).
void AppendUtf8(std::string& out, char32_t code_point);

}  // namespace varnholt::text
