// A row made straight from an element's bytes must be the row of the record
// that decoding the element gives, byte for byte; an element the compact row
// cannot read must leave it to decoding. Each case here is one element, the
// service's shape with a member changed, held to decoding and writing the
// record as two steps.
#include "writer/compact_row.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tracers/decode/phone_trace_response_stream.h"

namespace varnholt::writer {
namespace {

// The raw JSON of each member of an element in the service's shape.
struct Members {
  std::string exist = "true", valid = "true", legit = "false", status = R"(["active","reachable"])";
  std::string type = R"("mobile")", value = R"("+79161234567")", normalized = R"("+79161234567")";
  std::string checkstamp = R"("2024-05-14T10:00:00Z")", cost = "0.015";
  std::string country = R"("Russia")", country_code = R"("RU")";
  std::string name = R"("MTS")", net = R"("MTS")", mcc = R"("250")", mnc = R"("01")";
  std::string line_type = R"("mobile")", time_zones = R"(["Europe/Moscow"])", region = R"("Moscow")";
  std::string whatsapp = "true";

  std::string Element() const {
    return R"({"data":{"exist":)" + exist + R"(,"valid":)" + valid + R"(,"legit":)" + legit + R"(,"status":)" + status +
           R"(,"type":)" + type + R"(,"value":)" + value + R"(,"normalized":)" + normalized + R"(,"checkstamp":)" +
           checkstamp + R"(,"cost":)" + cost + R"(},"country":)" + country + R"(,"country_code":)" + country_code +
           R"(,"carrier":{"name":)" + name + R"(,"net":)" + net + R"(,"mcc":)" + mcc + R"(,"mnc":)" + mnc +
           R"(},"line_type":)" + line_type + R"(,"time_zones":)" + time_zones + R"(,"region":)" + region +
           R"(,"messengers":{"whatsApp":)" + whatsapp + "}}";
  }
};

// The element's row by decoding it and writing its record; empty when it does not decode.
std::string DecodedRow(const std::string& element) {
  auto records = tracers::decode::DecodePhoneTraceResponses("[" + element + "]");
  if (records.IsError() || records.Value().size() != 1) return {};
  const auto& record = records.Value()[0];
  auto buffer = std::make_unique<char[]>(CsvRowBound(record));
  CsvRowScratch scratch;
  return std::string(buffer.get(), WriteCsvRow(buffer.get(), record, scratch));
}

struct Compact {
  bool made = false;
  std::string row;
  std::size_t used = 0;  // bytes of the element read
};

// The element's row made straight from its bytes, as they stand before what
// follows them (here: the rest of an answer), with room as given.
Compact CompactRowOf(CompactRow& compact, std::string_view bytes, std::size_t room = 64 << 10) {
  tracers::decode::JsonScanner scan(bytes, 0);
  auto buffer = std::make_unique<char[]>(room);
  char* end = compact.Write(scan, buffer.get(), buffer.get() + room);
  if (end == nullptr) return {};
  return {true, std::string(buffer.get(), end), static_cast<std::size_t>(scan.Here() - bytes.data())};
}

TEST(CompactRowTest, EachElementsRowIsItsDecodedRecordsRow) {
  const std::string long_text = "\"" + std::string(40, 'x') + "\"";
  const std::string huge_text(5000, 'y');
  std::string escaped_run;
  for (int i = 0; i < 25; ++i) escaped_run += "\\u0436";
  struct Case {
    const char* what;
    std::string Members::*member;
    std::string json;
  } cases[] = {
      {"empty text", &Members::type, R"("")"},
      {"one byte", &Members::type, R"("m")"},
      {"15 bytes", &Members::type, R"("fifteen bytes!!")"},
      {"16 bytes", &Members::type, R"("sixteen bytes!!!")"},
      {"17 bytes", &Members::type, R"("seventeen bytes!!")"},
      {"40 bytes", &Members::region, long_text},
      {"a comma", &Members::region, R"("New York, NY")"},
      {"a comma past 16 bytes", &Members::region, R"("a long region name, and more")"},
      {"a comma at byte 16", &Members::region, R"("fifteen bytes!!,")"},
      {"a leading blank", &Members::region, R"(" Berlin")"},
      {"only a blank", &Members::region, R"(" ")"},
      {"a trailing blank", &Members::region, R"("Berlin ")"},
      {"a delete byte", &Members::region, "\"a\x7F\""},
      {"escaped quotes", &Members::name, R"("MTS \"Moscow\"")"},
      {"an escaped backslash", &Members::net, R"("MTS\\Net")"},
      {"a backslash and a dot", &Members::net, R"("\\.")"},
      {"an escaped line feed", &Members::net, R"("Line 1\r\nLine 2")"},
      {"an escaped tab first", &Members::name, R"("\tBeeline")"},
      {"unicode escapes", &Members::country, R"("\u0420\u043e\u0441\u0441\u0438\u044f")"},
      {"an escaped no-break space first", &Members::country, R"("\u00a0Russia")"},
      {"UTF-8 as it stands", &Members::country, "\"Россия\""},
      {"a no-break space first as it stands", &Members::country, "\"\xC2\xA0Russia\""},
      {"a byte that is not UTF-8", &Members::country, "\"Ru\xFFssia\""},
      {"escaped quotes past 16 bytes", &Members::region, R"("the \"Greater\" London area, \"GB\"")"},
      {"a long run of unicode escapes", &Members::region, "\"" + escaped_run + "\""},
      {"an escaped surrogate pair", &Members::name, R"("\ud83d\ude00")"},
      {"an escaped text longer than the room for decoding", &Members::region, "\"\\t" + huge_text + "\""},
      {"an empty list", &Members::status, "[]"},
      {"one empty item", &Members::status, R"([""])"},
      {"one item", &Members::status, R"(["active"])"},
      {"an item with a comma", &Members::status, R"(["roaming, abroad"])"},
      {"two items", &Members::status, R"(["a","b"])"},
      {"two items, one empty", &Members::status, R"(["a",""])"},
      {"five items", &Members::status, R"(["a","b","c","d","e"])"},
      {"an item with quotes", &Members::status, R"(["blocked \"fraud\""])"},
      {"an item with a leading blank", &Members::time_zones, R"([" UTC"])"},
      {"an escaped item", &Members::time_zones, R"(["\u0430\u043a"])"},
      {"a long item", &Members::time_zones, "[" + long_text + "," + long_text + "]"},
      {"zero", &Members::cost, "0"},
      {"minus zero", &Members::cost, "-0"},
      {"a whole number", &Members::cost, "12"},
      {"an exponent", &Members::cost, "1.25e-3"},
      {"sixteen digits", &Members::cost, "0.3333333333333333"},
      {"past a single's digits", &Members::cost, "16777217"},
      {"false", &Members::whatsapp, "false"},
      {"true", &Members::exist, "true"},
  };
  CompactRow compact;
  for (const auto& c : cases) {
    Members members;
    members.*c.member = c.json;
    const std::string element = members.Element();
    // What follows the element in an answer, so that the bytes at hand reach past it.
    const Compact made = CompactRowOf(compact, element + ",\n" + std::string(32, ' '));
    ASSERT_TRUE(made.made) << c.what;
    EXPECT_EQ(made.row, DecodedRow(element)) << c.what;
    EXPECT_EQ(made.used, element.size()) << c.what;
  }
}

TEST(CompactRowTest, AnElementOutOfTheShapeIsLeftToDecoding) {
  struct Case {
    const char* what;
    std::string Members::*member;
    std::string json;
  } cases[] = {
      {"null text", &Members::type, "null"},
      {"null list", &Members::status, "null"},
      {"null item", &Members::status, R"(["a",null])"},
      {"a number for a text", &Members::type, "1"},
      {"a text for a flag", &Members::exist, R"("true")"},
      {"a text for a number", &Members::cost, R"("0.5")"},
      {"too large for a single", &Members::cost, "1e39"},
      {"too small to tell from zero", &Members::cost, "1e-50"},
      {"a leading zero", &Members::cost, "01"},
      {"white space before a value", &Members::type, R"( "mobile")"},
      {"white space in a list", &Members::status, R"([ "a"])"},
      {"a control byte in a text", &Members::type, "\"a\x01\""},
      {"a bad escape", &Members::type, R"("\x")"},
      {"an object for a text", &Members::type, R"({"a":1})"},
  };
  CompactRow compact;
  for (const auto& c : cases) {
    Members members;
    members.*c.member = c.json;
    EXPECT_FALSE(CompactRowOf(compact, members.Element() + std::string(32, ' ')).made) << c.what;
  }
  // Keys out of order, unknown or of another case, and an element cut short anywhere.
  const std::string element = Members().Element();
  for (const auto& [from, to] : {std::pair{"\"valid\"", "\"Valid\""}, std::pair{"\"region\"", "\"regions\""},
                                 std::pair{"{\"data\":", "{\"x\":1,\"data\":"}}) {
    std::string changed = element;
    changed.replace(changed.find(from), std::string_view(from).size(), to);
    EXPECT_FALSE(CompactRowOf(compact, changed + std::string(32, ' ')).made) << to;
  }
  for (std::size_t size = 0; size < element.size(); ++size) {
    EXPECT_FALSE(CompactRowOf(compact, std::string_view(element).substr(0, size)).made) << size;
  }
  // A row that would not fit the room given.
  EXPECT_FALSE(CompactRowOf(compact, element + std::string(32, ' '), 100).made);
  EXPECT_TRUE(CompactRowOf(compact, element + std::string(32, ' ')).made);
}

}  // namespace
}  // namespace varnholt::writer
