#include "writer/csv_field.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/unicode.h"
#include "text/utf8.h"
#include "writer/flatten.h"

namespace varnholt::writer {
namespace {

TEST(CsvFieldTest, QuotesOnlyWhereNeeded) {
  struct Case {
    std::string_view field;
    std::string_view written;
  } cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"inner space ", "inner space "},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},
      {"line\nfeed", "\"line\nfeed\""},
      {"carriage\rreturn", "\"carriage\rreturn\""},
      {"crlf\r\n", "\"crlf\r\n\""},
      {" leading space", "\" leading space\""},
      {"\tleading tab", "\"\tleading tab\""},
      {"\u00A0nbsp", "\"\u00A0nbsp\""},
      {"\u3000ideographic", "\"\u3000ideographic\""},
      {"\u200Bzero width is not space", "\u200Bzero width is not space"},
      {"\\.", "\"\\.\""},
      {"\\.x", "\\.x"},
      {"[a,b]", "\"[a,b]\""},
      {"[a]", "[a]"},
      {"\xff\xfe", "\xff\xfe"},
      {"Москва", "Москва"},
  };
  for (const auto& c : cases) {
    std::string out;
    AppendCsvField(out, c.field);
    EXPECT_EQ(out, c.written) << c.field;
  }
}

// A field is quoted when its first character is white space, for every
// character past ASCII: the shortcut that looks only at the first byte
// misses none.
TEST(CsvFieldTest, EveryFieldStartingWithUnicodeWhiteSpaceIsQuoted) {
  for (char32_t code_point = 0x80; code_point <= 0x10FFFF; ++code_point) {
    if (code_point >= 0xD800 && code_point <= 0xDFFF) continue;
    std::string field;
    text::AppendUtf8(field, code_point);
    field += 'x';
    std::string written;
    AppendCsvField(written, field);
    ASSERT_EQ(written.front() == '"', text::IsWhiteSpace(code_point)) << std::hex << static_cast<unsigned>(code_point);
  }
}

// What the row writer's shortcuts write (a field as one 16-byte word, a list
// without its text) is what the text writer writes, also where a byte that
// needs quotes sits at the edge of the word, where the string's storage
// holds stale bytes past its end, and past the 16 bytes.
TEST(CsvFieldTest, RowShortcutsWriteWhatTheTextWriterWrites) {
  const std::string fields[] = {
      "",
      "x",
      ",",
      "\"",
      "\\",
      "\\.",
      "\\.x",
      " x",
      "\tx",
      "\x7f",
      "\u00A0nbsp",
      "\u200Bzero",
      "Москва",
      "+79160000000",
      "fifteen bytes..",
      "sixteen bytes...",
      "fifteen bytes.,",
      "sixteen bytes..,",
      ",sixteen bytes..",
      "seventeen bytes.,",
      "seventeen bytes..",
      "a\rb",
      "a\nb",
      "[a,b]",
      // Long fields, copied sixteen bytes a step: a byte that needs quotes in
      // the first step, in the overlapping last one, or in neither; quotes to
      // double at the edges of a step.
      "Московская область",
      "Московская область, Россия",
      ",thirty-two bytes of text here..",
      "thirty-two bytes of text here..,",
      "thirty-two bytes of\ntext here...",
      "thirty-three bytes of text here..",
      "\"fifteen bytes\"\"sixteen bytes..\"\"",
      "a\"b\"c\"d\"e\"f\"g\"h\"i\"j\"k\"l\"m\"n\"o\"p",
      "\u00A0nbsp and more than sixteen bytes",
      "\u2003em space and more than sixteen bytes",
      "\\ a backslash and more than sixteen bytes",
  };
  std::vector<std::vector<std::string>> lists = {{}, {""}, {"", ""}, {"a"}, {"\"q\"", "sixteen \"bytes\" and more"}};
  for (const std::string& field : fields) {
    // Through the std::string writer: as it is, and with stale bytes after
    // its end (a longer text cut short keeps them in its storage).
    std::string stale = field + ",\"\r\n,,,,,,,,,,,,,,,,";
    stale.resize(field.size());
    for (const std::string* text : {&field, static_cast<const std::string*>(&stale)}) {
      std::string expected;
      AppendCsvField(expected, *text);
      std::string row(CsvFieldBound(text->size()) + kCsvFieldOverrun, '\0');
      row.resize(static_cast<std::size_t>(WriteCsvField(row.data(), *text) - row.data()));
      EXPECT_EQ(row, expected) << *text;
    }
    lists.push_back({field});
    lists.push_back({"a", field});
  }
  for (const auto& items : lists) {
    std::string expected;
    AppendCsvField(expected, sliceToString(items));
    std::string row(CsvListBound(items) + kCsvFieldOverrun, '\0');
    row.resize(static_cast<std::size_t>(WriteCsvList(row.data(), items) - row.data()));
    EXPECT_EQ(row, expected) << sliceToString(items);
  }
}

}  // namespace
}  // namespace varnholt::writer
