#include "writer/csv_field.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace varnholt::writer
