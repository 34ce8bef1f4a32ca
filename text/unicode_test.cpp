#include "text/unicode.h"

#include <gtest/gtest.h>

#include <string>

namespace varnholt::text {
namespace {

TEST(UnicodeTest, WhiteSpaceIsTheUnicodeProperty) {
  for (char32_t c : {U'\t', U'\n', U'\v', U'\f', U'\r', U' ', U'\u0085', U'\u00A0', U'\u1680', U'\u2000', U'\u200A',
                     U'\u2028', U'\u2029', U'\u202F', U'\u205F', U'\u3000'}) {
    EXPECT_TRUE(IsWhiteSpace(c)) << static_cast<unsigned>(c);
  }
  for (char32_t c : {U'a', U'0', U'\u200B', U'\uFEFF', U'\u0000', U'\u001F', U'\u180E'}) {
    EXPECT_FALSE(IsWhiteSpace(c)) << static_cast<unsigned>(c);
  }
}

TEST(UnicodeTest, Trim) {
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {" \t\nfile.csv\r\n", "file.csv"},
      {"\u00A0\u3000a b\u2029", "a b"},
      {"\u0085x\u0085", "x"},
      {"   ", ""},
      {"", ""},
      {"\xff \xff", "\xff \xff"},  // invalid bytes are not white space
      {"a\xC2", "a\xC2"},          // a cut-off sequence at the end stays
  };
  for (const auto& c : cases) EXPECT_EQ(TrimWhiteSpace(c.in), c.out) << c.in;
}

TEST(UnicodeTest, StartsWithWhiteSpace) {
  EXPECT_TRUE(StartsWithWhiteSpace(" a"));
  EXPECT_TRUE(StartsWithWhiteSpace("\u3000a"));
  EXPECT_FALSE(StartsWithWhiteSpace("a "));
  EXPECT_FALSE(StartsWithWhiteSpace(""));
  EXPECT_FALSE(StartsWithWhiteSpace("\xC2"));
}

TEST(UnicodeTest, ToLowerGivesUtf8WithEachBadByteReplaced) {
  const std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD
  auto replaced = [&](int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i) bytes += replacement;
    return bytes;
  };
  struct Case {
    std::string in, out;
  } cases[] = {
      {".CSV", ".csv"},
      {".DocX", ".docx"},
      {".ТХТ", ".тхт"},
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},  // DESERET CAPITAL LONG I, four bytes each way
      {".\xff", "." + replaced(1)},
      {"A\xC3Z", "a" + replaced(1) + "z"},                   // cut off by an ASCII letter
      {".\xE2\x82", "." + replaced(2)},                      // cut off at the end: a mark for each byte
      {"\xC0\xAF", replaced(2)},                             // overlong "/"
      {"\xED\xA0\x80", replaced(3)},                         // a UTF-16 surrogate
      {"\xF4\x90\x80\x80", replaced(4)},                     // past U+10FFFF
      {std::string(replacement), std::string(replacement)},  // a real U+FFFD stays one
  };
  for (const auto& c : cases) EXPECT_EQ(ToLower(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace varnholt::text
