#include "writer/csv_row.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <string>
#include <vector>

#include "writer/flatten.h"

namespace varnholt::writer {
namespace {

using record::PhoneTraceResponse;

// Every text field holds text, every list items, the cost is cost; the flags
// alternate starting from flag.
PhoneTraceResponse Record(const std::string& text, const std::vector<std::string>& items, float cost, bool flag) {
  PhoneTraceResponse r;
  r.Data.Exist = flag;
  r.Data.Valid = !flag;
  r.Data.Legit = flag;
  r.Data.Status = items;
  r.Data.Type = r.Data.Value = r.Data.Normalized = r.Data.Checkstamp = text;
  r.Data.Cost = cost;
  r.Country = r.CountryCode = r.LineType = r.Region = text;
  r.Carrier = {text, text, text, text};
  r.TimeZones = items;
  r.Messengers.WhatsApp = !flag;
  return r;
}

// A row as it ships is the record's flattened texts, each CSV-quoted where
// needed, joined by commas and ended by a line feed; the rows are written one
// after another with one scratch, as the result file writes them, so a
// number's text carried over from the row before must be the right one.
TEST(CsvRowTest, RowIsTheQuotedFlattenedTexts) {
  struct Case {
    std::string text;
    std::vector<std::string> items;
    float cost;
    bool flag;
  } cases[] = {
      {"", {}, 0.0f, false},
      {"plain", {"a"}, -0.0f, true},  // -0 right after 0, and 0 after -0
      {"a,b", {"a", "b"}, 0.0f, false},
      {"say \"hi\"", {"say \"hi\""}, 0.1f, true},
      {"line\nfeed", {"x,y", ""}, 0.1f, true},  // the same cost twice
      {"carriage\rreturn", {""}, 1e20f, false},
      {" leading space", {" a", "b\"c"}, -1.5e-7f, true},
      {"\\.", {"\\."}, FLT_MAX, false},
      {"\u00A0nbsp", {"\n"}, FLT_TRUE_MIN, true},
      {"sixteen bytes..,", {"", ""}, 16777216.0f, false},
      {"seventeen bytes..", {"seventeen bytes.."}, 0.00012345f, true},
      {"Москва", {"Москва", "Europe/Moscow"}, 123456.0f, false},
      {"\"", {"\""}, -2.5f, true},
  };
  const std::vector<std::string> columns = getHeaders<PhoneTraceResponse>();
  CsvRowScratch scratch;
  std::vector<std::string> texts;
  for (const auto& c : cases) {
    const PhoneTraceResponse record = Record(c.text, c.items, c.cost, c.flag);
    getRow(record, columns, texts);
    std::string expected;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (i > 0) expected += ',';
      AppendCsvField(expected, texts[i]);
    }
    expected += '\n';
    // Exactly the room the row asks for, so that a write past it is caught
    // under the address sanitizer.
    const std::size_t room = CsvRowBound(record);
    auto buffer = std::make_unique<char[]>(room);
    char* end = WriteCsvRow(buffer.get(), record, scratch);
    EXPECT_EQ(std::string(buffer.get(), end), expected) << c.text << " / " << c.cost;
  }
}

}  // namespace
}  // namespace varnholt::writer
