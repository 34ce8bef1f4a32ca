/*
 * Checks the strict conversion to UTF-16 and the lenient one back against expected texts written
 * out as escapes.
 */
#include "platform/utf16_windows.h"

#include <gtest/gtest.h>

namespace varnholt::platform {
namespace {

TEST(Utf16Test, RoundTripsEveryPlane) {
  const struct {
    const char* utf8;
    std::wstring utf16;
  } cases[] = {
      {"", L""},
      {"token.txt", L"token.txt"},
      {"Входной файл.csv", L"\x0412\x0445\x043e\x0434\x043d\x043e\x0439 \x0444\x0430\x0439\x043b.csv"},
      {"C:\\данные\\out.csv", L"C:\\\x0434\x0430\x043d\x043d\x044b\x0435\\out.csv"},
      {"\xf0\x9f\x93\x9e.txt", L"\xd83d\xdcde.txt"},  // U+1F4DE, a surrogate pair
  };
  for (const auto& c : cases) {
    auto wide = ToUtf16(c.utf8);
    ASSERT_FALSE(wide.IsError()) << c.utf8;
    EXPECT_EQ(wide.Value(), c.utf16) << c.utf8;
    // Starts from the expected UTF-16, not from the result above, so each direction is checked on
    // its own and two matching mistakes cannot cancel out.
    EXPECT_EQ(ToUtf8(c.utf16), c.utf8);
  }
}

TEST(Utf16Test, RefusesBytesThatAreNotUtf8) {
  const char* cases[] = {
      "\xff.txt",      // never valid
      "name\xd0",      // cut-off sequence
      "\xc0\xaf",      // overlong "/"
      "\xed\xa0\x80",  // an encoded surrogate
  };
  for (const char* bytes : cases) {
    auto wide = ToUtf16(bytes);
    ASSERT_TRUE(wide.IsError()) << bytes;
    EXPECT_EQ(wide.GetError().Text(), "invalid UTF-8");
  }
}

TEST(Utf16Test, LoneSurrogateFromWindowsBecomesReplacementCharacter) {
  // 0xd800 is the first half of a pair, and "b" cannot be its second. The expected literal is
  // split because a hex escape takes in every hex digit after it, so the "b" would join \xbd.
  EXPECT_EQ(ToUtf8(std::wstring(L"a") + wchar_t(0xd800) + L"b"),
            "a\xef\xbf\xbd"
            "b");
}

}  // namespace
}  // namespace varnholt::platform
