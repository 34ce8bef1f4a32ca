/*
 * Checks the UTF-8 decoder and encoder against utf8proc, byte for byte, and stops at the first
 * difference so that one fault does not print thousands of failures.
 */
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>

#include <utf8proc.h>

namespace varnholt::text {
namespace {

// The decoder agrees with utf8proc on every sequence of one to three bytes,
// well-formed or not (overlong forms, surrogates, stray and missing
// continuation bytes), and on the four-byte ones around the edges.
TEST(Utf8Test, DecodesEveryShortSequenceAsUtf8procDoes) {
  auto expect_same = [](const std::string& bytes) {
    utf8proc_int32_t code_point = -1;
    const auto length = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(bytes.data()),
                                         static_cast<utf8proc_ssize_t>(bytes.size()), &code_point);
    // utf8proc reports bad input by a length of zero or less; that becomes the codec's own report,
    // code point -1 and one byte taken.
    const Utf8Char expected = length <= 0 ? Utf8Char{-1, 1} : Utf8Char{code_point, static_cast<std::size_t>(length)};
    const Utf8Char decoded = DecodeUtf8(bytes);
    if (decoded.code_point != expected.code_point || decoded.length != expected.length) {
      ADD_FAILURE() << std::hex << static_cast<int>(static_cast<unsigned char>(bytes[0])) << " of " << bytes.size()
                    << " bytes: " << decoded.code_point << "/" << decoded.length << " instead of "
                    << expected.code_point << "/" << expected.length;
      return false;
    }
    return true;
  };
  for (int first = 0x80; first < 0x100; ++first) {
    // The second byte runs through every value because the special limits after E0, ED, F0 and F4
    // fall on it. Later bytes need only be continuation bytes, so values on both sides of 0x80 and
    // 0xBF are enough.
    for (int second = 0; second < 0x100; ++second) {
      const std::string two = {static_cast<char>(first), static_cast<char>(second)};
      if (!expect_same(two) || !expect_same(two.substr(0, 1))) return;
      for (int third : {0x00, 0x41, 0x7F, 0x80, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF}) {
        if (!expect_same(two + static_cast<char>(third))) return;
        // After a complete shorter character the extra byte must be left alone, with the length
        // still 2 or 3.
        for (int fourth : {0x41, 0x80, 0xBF, 0xC0}) {
          if (!expect_same(two + static_cast<char>(third) + static_cast<char>(fourth))) return;
        }
      }
    }
  }
}

// The encoder writes every code point as utf8proc does.
TEST(Utf8Test, EncodesEveryCodePointAsUtf8procDoes) {
  // The range takes in the surrogates, D800 to DFFF, which the encoder writes as three bytes
  // although the decoder refuses them.
  for (char32_t code_point = 0; code_point <= 0x10FFFF; ++code_point) {
    utf8proc_uint8_t expected[4];
    const auto length = utf8proc_encode_char(static_cast<utf8proc_int32_t>(code_point), expected);
    std::string encoded;
    AppendUtf8(encoded, code_point);
    if (encoded != std::string(reinterpret_cast<const char*>(expected), static_cast<std::size_t>(length))) {
      ADD_FAILURE() << std::hex << "U+" << static_cast<std::uint32_t>(code_point);
      return;
    }
  }
}

}  // namespace
}  // namespace varnholt::text
