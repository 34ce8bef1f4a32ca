// Decoding a text into a buffer must give exactly what decoding it into a
// string gives, and must leave alone, unmoved, any text it does not read.
#include "tracers/decode/json_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace varnholt::tracers::decode {
namespace {

// What one StringInto call did, in values that outlive the scanner and its buffer; on a refusal
// read stays false and text empty, while used still tells whether the scan moved.
struct Into {
  bool read = false;
  std::string text;
  std::size_t used = 0;  // bytes of the answer the scan moved past
};

// Runs StringInto on a fresh scanner whose first byte must be the opening quote. The buffer's end
// is the limit, so room sets how much text fits.
Into StringIntoOf(std::string_view bytes, std::size_t room = 4096) {
  JsonScanner scan(bytes, 0);
  std::string buffer(room, '\0');
  char* end = scan.StringInto(buffer.data(), buffer.data() + room);
  if (end == nullptr) return {false, {}, static_cast<std::size_t>(scan.Here() - bytes.data())};
  // Built from a pointer pair, not as a C string, so that an escaped zero stays in the text and
  // the bytes put after its end stay out.
  return {true, std::string(buffer.data(), end), static_cast<std::size_t>(scan.Here() - bytes.data())};
}

TEST(JsonScannerTest, StringIntoPutsWhatStringDecodes) {
  const std::string long_plain(40, 'x');
  std::string long_escaped;
  // Six source bytes decode to two, so the 20 units are 120 bytes of JSON and 40 bytes of text.
  for (int i = 0; i < 20; ++i) long_escaped += "\\u0436";
  struct Case {
    const char* what;
    std::string json;
  } cases[] = {
      {"empty", R"("")"},
      {"plain, shorter than a step", R"("mobile")"},
      {"plain, longer than a step", "\"" + long_plain + "\""},
      {"each short escape", R"("\"\\\/\b\f\n\r\t")"},
      {"an escape after a step's bytes", "\"" + long_plain + R"(\"")"},
      {"escaped units, two a step", "\"" + long_escaped + "\""},
      {"an odd run of escaped units", R"("\u041a\u0430\u0437")"},
      {"escaped units of one, two and three bytes", R"("\u0041\u00f4\u20ac\uFFFF")"},
      {"an escaped zero unit", R"("a\u0000b")"},
      {"an escaped quote and comma", R"("\u0022\u002C")"},
      {"UTF-8 as it stands", "\"Россия, €, \xF0\x9F\x98\x80\""},
      {"a character across a step's end", "\"" + std::string(15, 'x') + "\xF0\x9F\x98\x80x\""},
      {"UTF-8 and escapes mixed", "\"C\\u00f4te d'Ivoire \xC3\xB4\\t\""},
  };
  for (const auto& c : cases) {
    // The comma and 16 blanks keep the closing quote far enough from the end of the bytes, where
    // StringInto would refuse the text.
    const std::string bytes = c.json + "," + std::string(16, ' ');
    JsonScanner scan(bytes, 0);
    std::string decoded;
    ASSERT_TRUE(scan.String(decoded)) << c.what;
    const Into into = StringIntoOf(bytes);
    ASSERT_TRUE(into.read) << c.what;
    EXPECT_EQ(into.text, decoded) << c.what;
    // The scan must stop right past the closing quote, before the comma: "mobile" with its quotes
    // gives 8.
    EXPECT_EQ(into.used, c.json.size()) << c.what;
  }
}

TEST(JsonScannerTest, StringIntoLeavesWhatItDoesNotReadUnmoved) {
  struct Case {
    const char* what;
    std::string bytes;
    // Room 40 for a 40-byte text is refused too, since the text may not reach the limit.
    std::size_t room;
  } cases[] = {
      {"an escaped surrogate pair", R"("\ud83d\ude00")" + std::string(16, ' '), 4096},
      {"a lone escaped surrogate", R"("a\udc00")" + std::string(16, ' '), 4096},
      {"a bad digit in an escaped unit", R"("\u00g0")" + std::string(16, ' '), 4096},
      {"a bad escape", R"("\x")" + std::string(16, ' '), 4096},
      {"a byte that is not UTF-8", "\"Ru\xFFssia\"" + std::string(16, ' '), 4096},
      {"a control byte", "\"a\x01\"" + std::string(16, ' '), 4096},
      {"no closing quote", "\"" + std::string(40, 'x'), 4096},
      {"a closing quote within 16 bytes of the end", R"("short")", 4096},
      {"an escape within 16 bytes of the end", std::string(R"("0123456789\n")") + "  ", 4096},
      {"a text that reaches the room's end", "\"" + std::string(40, 'x') + "\"" + std::string(16, ' '), 40},
  };
  for (const auto& c : cases) {
    const Into into = StringIntoOf(c.bytes, c.room);
    EXPECT_FALSE(into.read) << c.what;
    // Zero means the scan still stands at the opening quote, where String can read the same text.
    EXPECT_EQ(into.used, 0u) << c.what;
  }
}

}  // namespace
}  // namespace varnholt::tracers::decode
