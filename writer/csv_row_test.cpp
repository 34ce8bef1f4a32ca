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

// The row as it ships: the record's flattened texts, each CSV-quoted where
// needed, joined by commas and ended by a line feed.
std::string ExpectedRow(const PhoneTraceResponse& record) {
  std::vector<std::string> texts;
  getRow(record, getHeaders<PhoneTraceResponse>(), texts);
  std::string expected;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) expected += ',';
    AppendCsvField(expected, texts[i]);
  }
  expected += '\n';
  return expected;
}

// The row WriteCsvRow writes, into exactly the room it asks for, so that a
// write past it is caught under the address sanitizer.
std::string WrittenRow(const PhoneTraceResponse& record, CsvRowScratch& scratch) {
  const std::size_t room = CsvRowBound(record);
  auto buffer = std::make_unique<char[]>(room);
  char* end = WriteCsvRow(buffer.get(), record, scratch);
  return std::string(buffer.get(), end);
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
  CsvRowScratch scratch;
  for (const auto& c : cases) {
    const PhoneTraceResponse record = Record(c.text, c.items, c.cost, c.flag);
    EXPECT_EQ(WrittenRow(record, scratch), ExpectedRow(record)) << c.text << " / " << c.cost;
  }
}

// The scratch keeps the texts of the numbers written lately, so rows of many
// numbers in turn (some of the same bits' place, zero beside minus zero, a
// number back after others took its place) must each still get their own.
TEST(CsvRowTest, EachRowOfManyNumbersInTurnHasItsOwnNumbersText) {
  std::vector<float> values = {0.015f, 12.0f, 1.25e-3f, -0.0f, 0.0f, FLT_MAX, FLT_TRUE_MIN, 1e20f, 123456.0f};
  for (int i = 1; i <= 40; ++i) values.push_back(static_cast<float>(i) / 7.0f);
  CsvRowScratch scratch;
  PhoneTraceResponse record = Record("text", {"a"}, 0.0f, true);
  // A stride prime to the count visits every value in a shifting order, each many times.
  for (std::size_t step = 0, at = 0; step < 10 * values.size(); ++step, at = (at + 17) % values.size()) {
    record.Data.Cost = values[at];
    EXPECT_EQ(WrittenRow(record, scratch), ExpectedRow(record)) << step << ": " << values[at];
  }
}

}  // namespace

}  // namespace varnholt::writer
