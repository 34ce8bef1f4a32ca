#include "tracers/decode/phone_trace_response_stream.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file.h"
#include "testing/spaced_json.h"
#include "testing/temp_dir.h"

namespace varnholt::tracers::decode {
namespace {

using record::PhoneTraceResponse;
using record::RecordSink;

std::string Fixture(std::string_view name) {
  auto bytes = platform::ReadWholeFile(testing::SourcePath("tracers/decode/testdata/" + std::string(name)));
  EXPECT_FALSE(bytes.IsError()) << name;
  return bytes.IsError() ? std::string() : bytes.ReleaseValue();
}

// The error text of a body that must fail, or a note that it did not.
std::string ErrorOf(std::string_view body) {
  auto decoded = DecodePhoneTraceResponses(body);
  return decoded.IsError() ? decoded.GetError().Text() : "(decoded " + std::to_string(decoded.Value().size()) + ")";
}

// The single record of "[<element>]".
PhoneTraceResponse One(std::string_view element) {
  auto decoded = DecodePhoneTraceResponses("[" + std::string(element) + "]");
  if (decoded.IsError()) {
    ADD_FAILURE() << element << ": " << decoded.GetError().Text();
    return {};
  }
  EXPECT_EQ(decoded.Value().size(), 1u) << element;
  return decoded.Value().empty() ? PhoneTraceResponse{} : decoded.Value()[0];
}

std::string Nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(DecodeTest, RealisticAnswerFillsEveryField) {
  auto decoded = DecodePhoneTraceResponses(Fixture("answer.json"));
  ASSERT_FALSE(decoded.IsError()) << decoded.GetError().Text();
  ASSERT_EQ(decoded.Value().size(), 2u);

  PhoneTraceResponse want;
  want.Data = {true, true, false, {"active", "ported"}, "mobile", "+79161234567", "79161234567", "2024-05-01T12:30:00Z",
               0.35f};
  want.Country = "Россия";
  want.CountryCode = "RU";
  want.Carrier = {"MegaFon", "MegaFon PJSC", "250", "02"};
  want.LineType = "mobile";
  want.TimeZones = {"Europe/Moscow"};
  want.Region = "Москва";
  want.Messengers.WhatsApp = true;
  EXPECT_EQ(decoded.Value()[0], want);

  // Explicit zeros, an explicit null list and an unknown member decode to the zero record
  // except for the one text that is set.
  PhoneTraceResponse second;
  second.Data.Value = "12";
  EXPECT_EQ(decoded.Value()[1], second);
}

TEST(DecodeTest, EmptyAndNullShapes) {
  struct Case {
    const char* body;
    std::size_t records;
  } cases[] = {
      {"[]", 0}, {"null", 0}, {" \t\r\n[ \t\r\n] \t\r\n", 0}, {"[null]", 1}, {"[{}]", 1}, {"[{},null,{}]", 3},
  };
  for (const auto& c : cases) {
    auto decoded = DecodePhoneTraceResponses(c.body);
    ASSERT_FALSE(decoded.IsError()) << c.body << ": " << decoded.GetError().Text();
    ASSERT_EQ(decoded.Value().size(), c.records) << c.body;
    for (const auto& record : decoded.Value()) EXPECT_EQ(record, PhoneTraceResponse{}) << c.body;
  }
}

TEST(DecodeTest, SyntaxErrorsSayWhatAndWhere) {
  struct Case {
    std::string body;
    std::string error;
  } cases[] = {
      {"", "unexpected end of JSON input at offset 0"},
      {" \n\t\r", "unexpected end of JSON input at offset 4"},
      {"\xEF\xBB\xBF[]", "byte order mark before the JSON text at offset 0"},
      {"[][]", "invalid character '[' after top-level value at offset 2"},
      {"[] x", "invalid character 'x' after top-level value at offset 3"},
      {"null null", "invalid character 'n' after top-level value at offset 5"},
      {"[", "unexpected end of JSON input at offset 1"},
      {"[{}", "unexpected end of JSON input at offset 3"},
      {"[{},]", "invalid character ']' looking for beginning of value at offset 4"},
      {"[{} {}]", "invalid character '{' after array element at offset 4"},
      {"[{\"country\" \"RU\"}]", "invalid character '\"' after object key at offset 12"},
      {"[{\"country\":\"RU\",}]", "invalid character '}' looking for beginning of object key string at offset 17"},
      {"[{\"country\":\"RU\" \"x\":1}]", "invalid character '\"' after object key:value pair at offset 17"},
      {"[{country:1}]", "invalid character 'c' looking for beginning of object key string at offset 2"},
      {"['a']", "invalid character '\\'' looking for beginning of value at offset 1"},
      {"[{\"country\":\"RU}]", "unexpected end of JSON input at offset 17"},
      {"[{\"country\":\"R\nU\"}]", "invalid character '\\x0A' in string literal at offset 14"},
      {"[{\"country\":\"\\x\"}]", "invalid character 'x' in string escape code at offset 14"},
      {"[{\"country\":\"\\u12G4\"}]", "invalid character 'G' in \\u hexadecimal character escape at offset 17"},
      {"[{\"country\":\"\\u0420\\u04G0 and more bytes\"}]",
       "invalid character 'G' in \\u hexadecimal character escape at offset 23"},
      {"[{\"data\":{\"exist\":tru}}]", "invalid character '}' in literal true (expecting 'e') at offset 21"},
      {"[nul]", "invalid character ']' in literal null (expecting 'l') at offset 4"},
      {"[{\"data\":{\"cost\":-}}]", "invalid character '}' in numeric literal at offset 18"},
      {"[{\"data\":{\"cost\":1.}}]", "invalid character '}' after decimal point in numeric literal at offset 19"},
      {"[{\"data\":{\"cost\":1e+}}]", "invalid character '}' in exponent of numeric literal at offset 20"},
      {"[{\"data\":{\"cost\":01}}]", "invalid character '1' after object key:value pair at offset 18"},
      {"[{\"data\":{\"cost\":+1}}]", "invalid character '+' looking for beginning of value at offset 17"},
      {"[{\"data\":{\"cost\":NaN}}]", "invalid character 'N' looking for beginning of value at offset 17"},
      // The same rules hold inside values that no field takes.
      {"[{\"x\":[1,{\"y\":[tru]}]}]", "invalid character ']' in literal true (expecting 'e') at offset 18"},
      {"[{\"x\":{\"\\q\":1}}]", "invalid character 'q' in string escape code at offset 9"},
      {"[{\"x\":[\"\x01\"]}]", "invalid character '\\x01' in string literal at offset 8"},
      {"[{\"x\":[1 2]}]", "invalid character '2' after array element at offset 9"},
      {"[{\"x\":{\"a\" 1}}]", "invalid character '1' after object key at offset 11"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.body), c.error) << c.body;
}

TEST(DecodeTest, SyntaxErrorWinsOverEarlierMismatch) {
  EXPECT_EQ(ErrorOf("[{\"country\":1},{\"data\":{\"cost\":\"1\"}}, x]"),
            "invalid character 'x' looking for beginning of value at offset 38");
}

TEST(DecodeTest, KindMismatchesFailTheWholeDecode) {
  struct Case {
    std::string body;
    std::string error;
  } cases[] = {
      {"{}", "cannot decode object into the record list (array) at offset 0"},
      {"\"x\"", "cannot decode string into the record list (array) at offset 0"},
      {"true", "cannot decode bool into the record list (array) at offset 0"},
      {"[1]", "cannot decode number into record 0 (object) at offset 1"},
      {"[{},[]]", "cannot decode array into record 1 (object) at offset 4"},
      {"[{\"data\":{\"cost\":\"0.5\"}}]",
       "cannot decode string into field Data.Cost of record 0 (float32) at offset 17"},
      {"[{\"data\":{\"cost\":1e39}}]",
       "cannot decode number 1e39 into field Data.Cost of record 0 (float32) at offset 17"},
      {"[{\"data\":{\"cost\":-1e39}}]",
       "cannot decode number -1e39 into field Data.Cost of record 0 (float32) at offset 17"},
      {"[{\"data\":{\"cost\":340282356779733661637539395458142568448}}]",
       "cannot decode number 340282356779733661637539395458142568448 into field Data.Cost of record 0 (float32) "
       "at offset 17"},
      {"[{\"data\":{\"cost\":1" + std::string(60, '0') + "}}]",
       "cannot decode number 1" + std::string(39, '0') + "... into field Data.Cost of record 0 (float32) at offset 17"},
      {"[{\"carrier\":{\"mcc\":250}}]",
       "cannot decode number into field Carrier.MCC of record 0 (string) at offset 19"},
      {"[{\"data\":{\"status\":\"a\"}}]",
       "cannot decode string into field Data.Status of record 0 (list of strings) at offset 19"},
      {"[{\"data\":{\"status\":[\"a\",2]}}]",
       "cannot decode number into field Data.Status[1] of record 0 (string) at offset 24"},
      {"[{\"data\":{\"exist\":\"true\"}}]",
       "cannot decode string into field Data.Exist of record 0 (bool) at offset 18"},
      {"[{\"data\":{\"exist\":1}}]", "cannot decode number into field Data.Exist of record 0 (bool) at offset 18"},
      {"[{\"data\":[]}]", "cannot decode array into field Data of record 0 (object) at offset 9"},
      {"[{\"messengers\":true}]", "cannot decode bool into field Messengers of record 0 (object) at offset 15"},
      {"[{\"country\":{\"a\":[1]}}]", "cannot decode object into field Country of record 0 (string) at offset 12"},
      {"[{\"time_zones\":[[\"a\"]]}]", "cannot decode array into field TimeZones[0] of record 0 (string) at offset 16"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.body), c.error) << c.body;
}

TEST(DecodeTest, FirstMismatchInDocumentOrderIsReported) {
  EXPECT_EQ(ErrorOf("[{\"region\":1,\"data\":{\"exist\":2}},{\"country\":3}]"),
            "cannot decode number into field Region of record 0 (string) at offset 11");
}

TEST(DecodeTest, OneMismatchInTheLastOfManyRecordsLosesThemAll) {
  std::string body = "[";
  for (int i = 0; i < 99; ++i) body += "{\"country\":\"RU\"},";
  const std::size_t last = body.size();
  body += "{\"country\":\"RU\",\"data\":{\"valid\":\"yes\"}}]";
  EXPECT_EQ(ErrorOf(body),
            "cannot decode string into field Data.Valid of record 99 (bool) at offset " + std::to_string(last + 32));
}

TEST(DecodeTest, SingleFromItsDecimalText) {
  const float smallest_subnormal = std::nextafter(0.0f, 1.0f);
  struct Case {
    const char* text;
    float want;
  } cases[] = {
      {"12", 12.0f},
      {"-0.5", -0.5f},
      {"0.35", 0.35f},
      {"3.4028235e38", FLT_MAX},
      {"3.4028235677973366e38", FLT_MAX},  // just below the point where rounding goes to infinity
      {"-3.4028235e38", -FLT_MAX},
      {"1e-50", 0.0f},
      {"1e-99999999999999999999", 0.0f},
      {"0e99999999999999999999", 0.0f},
      {"1e-45", smallest_subnormal},
      {"7.1e-46", smallest_subnormal},
      {"7e-46", 0.0f},
      // Halfway between 1 and the next single ties to the even one, 1. Just above halfway the
      // answer is the upper single, but a detour through double would first land exactly on
      // the halfway point and then tie down to 1.
      {"1.000000059604644775390625", 1.0f},
      {"1.000000059604644775390626", 1.00000012f},
      {"16777217", 16777216.0f},
      {"16777219", 16777220.0f},
      {"1.00000005960464477539062500000000000000000000000000000000000000000000000000000001", 1.00000012f},
  };
  for (const auto& c : cases) {
    const auto record = One("{\"data\":{\"cost\":" + std::string(c.text) + "}}");
    EXPECT_EQ(record.Data.Cost, c.want) << c.text;
  }
  EXPECT_TRUE(std::signbit(One("{\"data\":{\"cost\":-1e-50}}").Data.Cost));
}

// Number texts read lately are kept with their values, so records of many
// costs in turn (texts alike but for their middle, one value in several
// texts, a text back after others took its place) must each come out as that
// text alone does, by either reading.
TEST(DecodeTest, EachOfManyCostsInTurnIsItsOwnTextsValue) {
  std::vector<std::string> texts = {"0.015",
                                    "12",
                                    "1.25e-3",
                                    "-0.5",
                                    "0.5",
                                    "5e-1",
                                    "0.50",
                                    "-0",
                                    "1e-50",
                                    "0.123456"
                                    "78"
                                    "90123456",
                                    "0.123456"
                                    "11"
                                    "90123456",
                                    "0.1234567890123456789012345"};
  for (int i = 1; i <= 30; ++i) texts.push_back("0." + std::to_string(1'000'003 * i));
  std::string body = "[";
  std::vector<float> want;
  // A stride prime to the count visits every text in a shifting order, each many times.
  for (std::size_t step = 0, at = 0; step < 10 * texts.size(); ++step, at = (at + 17) % texts.size()) {
    // In the service's shape, so that its fast path reads it.
    const std::string element =
        R"({"data":{"exist":true,"valid":true,"legit":false,"status":[],"type":"","value":"","normalized":"",)"
        R"("checkstamp":"","cost":)" +
        texts[at] +
        R"(},"country":"","country_code":"","carrier":{"name":"","net":"","mcc":"","mnc":""},"line_type":"",)"
        R"("time_zones":[],"region":"","messengers":{"whatsApp":true}})";
    body += (step > 0 ? "," : "") + element;
    want.push_back(One(element).Data.Cost);
  }
  body += "]";
  for (const Reading reading : {Reading::kFastPathFirst, Reading::kGeneralRules}) {
    auto decoded = DecodePhoneTraceResponses(body, reading);
    ASSERT_FALSE(decoded.IsError()) << decoded.GetError().Text();
    ASSERT_EQ(decoded.Value().size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      const float got = decoded.Value()[i].Data.Cost;
      EXPECT_TRUE(got == want[i] && std::signbit(got) == std::signbit(want[i])) << i << ": " << got;
    }
  }
}

TEST(DecodeTest, StringsDecodeEveryEscape) {
  struct Case {
    std::string json;
    std::string want;
  } cases[] = {
      {R"("plain ascii longer than eight bytes")", "plain ascii longer than eight bytes"},
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("caf\u00e9")", "caf\xC3\xA9"},
      {R"("\u0000")", std::string(1, '\0')},
      {R"("\u20AC\u20ac")", "\xE2\x82\xAC\xE2\x82\xAC"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {R"("\ud800x")", "\xEF\xBF\xBDx"},
      {R"("\udc00")", "\xEF\xBF\xBD"},
      {R"("\ud800\u0041")",
       "\xEF\xBF\xBD"
       "A"},
      {R"("\ud800\ud800\udc00")", "\xEF\xBF\xBD\xF0\x90\x80\x80"},
      {R"("\ud800\\")", "\xEF\xBF\xBD\\"},
      {"\"Россия \x7F\"", "Россия \x7F"},
      // Runs of escapes long enough to be read two at a time, with everything
      // that stops a pair among them: a single one, a surrogate pair, a lone
      // surrogate, a plain byte, another escape, digits of either case.
      {R"("\u0420\u043E\u0441\u0441\u0438\u044f, \u041c\u043e\u0441\u043a\u0432\u0430 \u0438 \u043e\u0431\u043b.")",
       "Россия, Москва и обл."},
      {R"("\u0041\u00e9\u20AC\ud83d\ude00\u0420\ud800\u0041\udc00\u0042\u0043\n\u0044\u0045 -- a tail")",
       "Aé€\xF0\x9F\x98\x80Р\xEF\xBF\xBD"
       "A\xEF\xBF\xBD"
       "BC\nDE -- a tail"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(One("{\"region\":" + c.json + "}").Region, c.want) << c.json;
  }
}

TEST(DecodeTest, EachInvalidUtf8ByteBecomesOneReplacement) {
  auto decoded = DecodePhoneTraceResponses(Fixture("invalid_utf8.json"));
  ASSERT_FALSE(decoded.IsError()) << decoded.GetError().Text();
  ASSERT_EQ(decoded.Value().size(), 1u);
  const std::string r = "\xEF\xBF\xBD";
  // A stray byte, a cut-off sequence, an encoded surrogate and an overlong form, then a
  // valid four-byte sequence that is kept.
  EXPECT_EQ(decoded.Value()[0].Country, "a" + r + "b" + r + r + "c" + r + r + r + "d" + r + r +
                                            "e\xF0\x9F\x98\x80"
                                            "f");
}

TEST(DecodeTest, KeysMatchExactlyOrBySimpleCaseFolding) {
  struct Case {
    const char* element;
    PhoneTraceResponse want;
  } cases[] = {
      {R"({"COUNTRY":"RU"})",
       [] {
         PhoneTraceResponse r;
         r.Country = "RU";
         return r;
       }()},
      {R"({"cOuNtRy":"RU"})",
       [] {
         PhoneTraceResponse r;
         r.Country = "RU";
         return r;
       }()},
      {R"({"c\u006funtry":"RU"})",
       [] {
         PhoneTraceResponse r;
         r.Country = "RU";
         return r;
       }()},
      {R"({"messengers":{"WHATSAPP":true}})",
       [] {
         PhoneTraceResponse r;
         r.Messengers.WhatsApp = true;
         return r;
       }()},
      {R"({"messengers":{"whatsapp":true}})",
       [] {
         PhoneTraceResponse r;
         r.Messengers.WhatsApp = true;
         return r;
       }()},
      {R"({"Carrier":{"Mcc":"250","MNC":"01"}})",
       [] {
         PhoneTraceResponse r;
         r.Carrier.MCC = "250";
         r.Carrier.MNC = "01";
         return r;
       }()},
      // LONG S folds to s and KELVIN SIGN to k; both raw and escaped.
      {"{\"data\":{\"\xC5\xBFtatus\":[\"a\"]}}",
       [] {
         PhoneTraceResponse r;
         r.Data.Status = {"a"};
         return r;
       }()},
      {R"({"data":{"chec\u212Astamp":"t"}})",
       [] {
         PhoneTraceResponse r;
         r.Data.Checkstamp = "t";
         return r;
       }()},
      // No field: near misses, a key with a stray byte, full case folding (the st ligature),
      // and the Turkic I's, which fold to nothing under simple folding.
      {R"({"country ":"RU","countrycode":"RU","Count\u0072y_":"RU","linetype":"x"})", {}},
      {"{\"region\xFF\":\"x\",\"\xFF\":1}", {}},
      {R"({"data":{"\ufb06atus":["a"],"ex\u0131st":true,"EX\u0130ST":true}})", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(One(c.element), c.want) << c.element;
}

TEST(DecodeTest, UnknownKeysAreSkippedWithTheirWholeValue) {
  const char* values[] = {
      R"({"a":{"b":[{"c":null}],"d":"\"}"},"e":[]})",
      "[1, -2.5e+10, 0, true, false, null, \"]\", [], {}]",
      R"("a \"quoted\" \u00e9 text")",
      "-0.0E-7",
      "null",
  };
  for (const char* value : values) {
    EXPECT_EQ(One("{\"region\":\"R\",\"unknown\":" + std::string(value) + ",\"country\":\"C\"}"), [] {
      PhoneTraceResponse r;
      r.Region = "R";
      r.Country = "C";
      return r;
    }()) << value;
  }
}

TEST(DecodeTest, NullLeavesFieldsAsTheyAre) {
  EXPECT_EQ(One(R"({"data":null,"carrier":{},"messengers":null,"country":null,"time_zones":null})"),
            PhoneTraceResponse{});
  const auto record = One(R"({"data":{"exist":true,"cost":1,"type":"t"},
                               "data":{"exist":null,"cost":null,"type":null,"status":["a",null,"b"]}})");
  EXPECT_TRUE(record.Data.Exist);
  EXPECT_EQ(record.Data.Cost, 1.0f);
  EXPECT_EQ(record.Data.Type, "t");
  EXPECT_EQ(record.Data.Status, (std::vector<std::string>{"a", "", "b"}));
}

TEST(DecodeTest, RepeatedKeysApplyInTurn) {
  struct Case {
    const char* element;
    PhoneTraceResponse want;
  } cases[] = {
      {R"({"data":{"exist":true,"cost":1},"data":{"cost":2}})",
       [] {
         PhoneTraceResponse r;
         r.Data.Exist = true;
         r.Data.Cost = 2;
         return r;
       }()},
      {R"({"country":"A","COUNTRY":"B"})",
       [] {
         PhoneTraceResponse r;
         r.Country = "B";
         return r;
       }()},
      {R"({"carrier":{"name":"N","mcc":"1"},"carrier":null,"Carrier":{"mcc":"2"}})",
       [] {
         PhoneTraceResponse r;
         r.Carrier.Name = "N";
         r.Carrier.MCC = "2";
         return r;
       }()},
      // A later array replaces the list whole, null elements included.
      {R"({"time_zones":["a","b","c"],"time_zones":[null,"y"]})",
       [] {
         PhoneTraceResponse r;
         r.TimeZones = {"", "y"};
         return r;
       }()},
      {R"({"time_zones":["a"],"time_zones":[]})", {}},
      {R"({"time_zones":["a"],"time_zones":null})", {}},
      {R"({"messengers":{"whatsApp":true,"whatsapp":false}})", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(One(c.element), c.want) << c.element;
}

TEST(DecodeTest, NestingDeeperThanTenThousandFails) {
  // A record sits two levels down, so a skipped value may nest 9998 more.
  EXPECT_FALSE(DecodePhoneTraceResponses("[{\"x\":" + Nested(9998) + "}]").IsError());
  EXPECT_EQ(ErrorOf("[{\"x\":" + Nested(9999) + "}]"), "nesting deeper than 10000 levels at offset 10004");
  // Inside a nested record the same count goes on: 9997 objects fit below "data", 9998 do not.
  auto deep_objects = [](int depth) {
    std::string value;
    for (int i = 0; i < depth; ++i) value += "{\"a\":";
    return value + "1" + std::string(depth, '}');
  };
  EXPECT_EQ(One("{\"data\":{\"x\":" + deep_objects(9997) + ",\"exist\":true}}").Data.Exist, true);
  EXPECT_EQ(ErrorOf("[{\"data\":{\"x\":" + deep_objects(9998) + "}}]"),
            "nesting deeper than 10000 levels at offset " + std::to_string(14 + 9997 * 5));
  // At the top, deep nesting wins over the element's mismatch since it is a syntax failure.
  EXPECT_EQ(ErrorOf(Nested(10001)), "nesting deeper than 10000 levels at offset 10000");
  EXPECT_EQ(ErrorOf(Nested(10000)), "cannot decode array into record 0 (object) at offset 1");
}

// Records as the service writes them take a faster road than others; both
// must come to the same records, and every departure from the shape (null, a
// missing, unknown, repeated or case-folded key, another order, an escape, a
// number too small for a single) must too.
TEST(DecodeTest, RecordsAsTheServiceWritesThemComeOutAsAnyOther) {
  const std::string body = Fixture("service_shape.json");
  auto compact = DecodePhoneTraceResponses(body);
  auto spaced = DecodePhoneTraceResponses(testing::SpacedJson(body));
  ASSERT_FALSE(compact.IsError()) << compact.GetError().Text();
  ASSERT_FALSE(spaced.IsError()) << spaced.GetError().Text();
  ASSERT_EQ(compact.Value().size(), 12u);
  for (std::size_t i = 0; i < compact.Value().size(); ++i) EXPECT_EQ(compact.Value()[i], spaced.Value()[i]) << i;

  const auto& records = compact.Value();
  EXPECT_EQ(records[1].Region, "Москва и Московская область");
  EXPECT_EQ(records[1].Data.Cost, 0.0015f);
  EXPECT_TRUE(records[1].Data.Status.empty());
  EXPECT_EQ(records[2].Carrier.Net, "AT&T \"Wireless\", \\ \t/");
  EXPECT_TRUE(std::signbit(records[2].Data.Cost));
  EXPECT_EQ(records[3].Data.Cost, 0.0f);
  EXPECT_EQ(records[4].Region, "");
  EXPECT_EQ(records[5].LineType, "");
  EXPECT_EQ(records[7].CountryCode, "RU");
  EXPECT_EQ(records[8].Data.Cost, 2.0f);
  EXPECT_EQ(records[9].TimeZones, (std::vector<std::string>{"Europe/Moscow", ""}));
  EXPECT_EQ(records[10].Carrier.MCC, "250");
  EXPECT_FALSE(records[11].Messengers.WhatsApp);

  // A departure that fails fails the same way, at the same place in its own body.
  const std::string wrong = R"([{"data":{"exist":true,"valid":true,"legit":false,"status":[],"type":"","value":"",)"
                            R"("normalized":"","checkstamp":"","cost":1e39},"country":"","country_code":"",)"
                            R"("carrier":{"name":"","net":"","mcc":"","mnc":""},"line_type":"","time_zones":[],)"
                            R"("region":"","messengers":{"whatsApp":true}}])";
  EXPECT_EQ(ErrorOf(wrong), "cannot decode number 1e39 into field Data.Cost of record 0 (float32) at offset " +
                                std::to_string(wrong.find("1e39")));
}

// ---- decoding as the body arrives ---------------------------------------------------------------

// What a decode comes to: its error text (empty on success), and the records
// the sink took, which on a failure are those a run keeps aside.
struct Outcome {
  std::string error;
  std::vector<PhoneTraceResponse> records;
  bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& outcome, std::ostream* out) {
  *out << (outcome.error.empty() ? "" : outcome.error + ", ") << outcome.records.size() << " records taken";
}

class ListSink final : public RecordSink {
 public:
  void Take(const PhoneTraceResponse& record) override { records.push_back(record); }
  std::vector<PhoneTraceResponse> records;
};

// Feeds the body in pieces that end at the given offsets (ascending), then the rest.
Outcome DecodeInPieces(std::string_view body, const std::vector<std::size_t>& cuts) {
  ListSink sink;
  PhoneTraceResponseStream stream(sink);
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    stream.Feed(body.substr(from, cut - from));
    from = cut;
  }
  stream.Feed(body.substr(from));
  auto taken = stream.Finish();
  if (taken.IsError()) return {taken.GetError().Text(), std::move(sink.records)};
  EXPECT_EQ(taken.Value(), sink.records.size());
  return {{}, std::move(sink.records)};
}

std::string Describe(const std::vector<std::size_t>& cuts) {
  std::string text = "cut at";
  for (std::size_t cut : cuts) text += " " + std::to_string(cut);
  return text;
}

// Checks the body fed in pieces against the body fed whole (its error, and the records taken,
// also before a failure): every single cut and every byte apart when the body is small, random
// pieces of several sizes always.
void ExpectEveryCutGivesTheWholeOutcome(const std::string& body) {
  const Outcome whole = DecodeInPieces(body, {});
  const std::string name = body.substr(0, 60) + (body.size() > 60 ? "..." : "");
  std::vector<std::vector<std::size_t>> cuttings;
  if (body.size() <= 4096) {
    for (std::size_t cut = 0; cut <= body.size(); ++cut) cuttings.push_back({cut});
    std::vector<std::size_t> bytes(body.size());
    for (std::size_t i = 0; i < body.size(); ++i) bytes[i] = i;
    cuttings.push_back(bytes);
  }
  std::mt19937 random(static_cast<unsigned>(body.size()));
  for (std::size_t largest : {2, 7, 64, 1000, 20000}) {
    std::uniform_int_distribution<std::size_t> piece(1, largest);
    std::vector<std::size_t> cuts;
    for (std::size_t at = piece(random); at < body.size(); at += piece(random)) cuts.push_back(at);
    cuttings.push_back(cuts);
  }
  for (const auto& cuts : cuttings) {
    const Outcome pieces = DecodeInPieces(body, cuts);
    if (pieces != whole) {
      ADD_FAILURE() << name << "\n"
                    << (cuts.size() > 3 ? "in " + std::to_string(cuts.size() + 1) + " pieces" : Describe(cuts))
                    << "\n  whole:  " << ::testing::PrintToString(whole)
                    << "\n  pieces: " << ::testing::PrintToString(pieces);
      return;  // one cutting that differs says enough
    }
  }
}

// White space of every kind, count bytes of it.
std::string Spaces(std::size_t count) {
  std::string run;
  while (run.size() < count) run += " \n\t\r";
  run.resize(count);
  return run;
}

// Many records of every shape, so that pieces end inside every kind of token.
std::string ManyRecords(std::size_t count, std::string_view tail) {
  static const char* const kElements[] = {
      R"({"data":{"exist":true,"valid":false,"legit":true,"status":["active",null,"ported"],"type":"mobile",)"
      R"("value":"+79161234567","normalized":"79161234567","checkstamp":"2024-05-01T12:30:00Z","cost":0.35},)"
      R"("country":"Россия","country_code":"RU","carrier":{"name":"MTS \"Moscow\"","net":"N","mcc":"250",)"
      R"("mnc":"01"},"line_type":"mobile","time_zones":["Europe/Moscow"],"region":"Москва €😀",)"
      R"("messengers":{"whatsApp":true}})",
      "null",
      "{}",
      R"( { "COUNTRY" : "\u00e9\ud83d\ude00" , "unknown" : [ 1 , -2.5e+10 , { "a" : [ true , false , null ] } ] } )",
      R"({"data":{"cost":-1.5E-3,"cost":12},"data":{"exist":true}})",
  };
  std::string body = "[";
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0) body += ",\n";
    body += kElements[i % std::size(kElements)];
  }
  return body + std::string(tail);
}

TEST(DecodeStreamTest, EveryWayOfCuttingTheBodyGivesTheWholeBodysOutcome) {
  const std::string bodies[] = {
      Fixture("answer.json"),
      Fixture("invalid_utf8.json"),
      // Empty, white space, null and empty arrays; other top-level values.
      "",
      " \n\t\r",
      "null",
      " null \n",
      "[]",
      " \t[ \r\n] \n",
      "[null]",
      "[{},null,{}]",
      "{}",
      " {\"data\":1}",
      "\"x\"",
      "true",
      "-12.5e3",
      "\xEF\xBB\xBF[]",
      " \xEF\xBB\xBF[]",
      // Syntax errors at the top, between elements, inside them, at the very end.
      "[][]",
      "[] x",
      "[{}]  \n x",
      "null null",
      "nul",
      "[",
      "[{}",
      "[{},",
      "[{},]",
      "[{} {}]",
      "[nul]",
      "[{\"country\":\"RU}]",
      "[{\"data\":{\"exist\":tru}}]",
      "[{\"data\":{\"cost\":1.}}]",
      "[{\"country\":\"\\ud800\\uZZ\"}]",
      "[{\"country\":\"\\ud800\\udc0\"}]",
      "[{\"x\":[1,{\"y\":[tru]}]}]",
      // Escapes, surrogates and multi-byte UTF-8, which any cut may split.
      R"([{"region":"caf\u00e9 \ud83d\ude00 \ud800\u0041 \ud800\\ \"q\" \/\b\f\n\r\t","country":"Россия €😀"}])",
      "[{\"country\":\"a\xFF\xE2\x82\xF0\x9F\x98\x80\"}]",
      R"([{"c\u006funtry":"RU","messengers":{"WHATSAPP":true},"data":{"\u017Ftatus":["a"]}}])",
      // Mismatches: the first one counts, a later syntax error wins, a number's whole text shows.
      "[{\"region\":1,\"data\":{\"exist\":2}},{\"country\":3}]",
      "[{\"country\":1},{\"data\":{\"cost\":\"1\"}}, x]",
      "[1, {\"country\":\"x\"}]",
      "[{\"data\":{\"cost\":1e390}}]",
      "[{\"data\":{\"cost\":12345678901234567890123456789012345678901234567890}}]",
      "[{\"time_zones\":[\"a\",[\"b\"]]}]",
      // Deep nesting, inside an element and at the top.
      "[{\"x\":" + Nested(9998) + "}]",
      "[{\"x\":" + Nested(9999) + "}]",
      Nested(10000),
      Nested(10001),
      // Many elements per piece: complete, with a mismatch far in, cut off, with garbage after.
      ManyRecords(400, "]"),
      ManyRecords(400, ""),
      ManyRecords(400, "] ,"),
      ManyRecords(300, R"(,{"data":{"exist":"yes"}}])"),
      Fixture("service_shape.json"),
      // Texts as real data brings them, compact and pretty.
      Fixture("varied_shape.json"),
      Fixture("pretty_shape.json"),
      // Long runs of white space between elements, after the array and after other top-level
      // values, which the stream does not keep.
      "[" + Spaces(5000) + "{}" + Spaces(5000) + "," + Spaces(5000) + "null" + Spaces(5000) + "]" + Spaces(5000),
      "[{}" + Spaces(5000) + "x",
      "[{}]" + Spaces(5000) + "x",
      "null" + Spaces(5000),
      "null" + Spaces(5000) + "x",
      "{\"a\":[1]}" + Spaces(5000),
      "12" + Spaces(3000) + "3",
      "123",
      "[123,45@\"6",
      "[123" + Spaces(3000) + "4]",
      // ... and inside elements and other values, where it is kept only in part.
      "[{" + Spaces(5000) + R"("country")" + Spaces(5000) + ":" + Spaces(5000) + R"("RU")" + Spaces(5000) +
          R"(,"time_zones":[)" + Spaces(5000) + R"("UTC")" + Spaces(5000) + "]}" + Spaces(5000) + "]",
      R"([{"country":)" + Spaces(5000) + "x}]",
      R"([{"country":)" + Spaces(5000) + R"(1,"region":)" + Spaces(5000) + "2}]",
      R"([{"data":{"cost":1)" + Spaces(5000) + "2}}]",
      R"([{"x":[1,)" + Spaces(5000) + "{" + Spaces(5000) + "}" + Spaces(5000) + "tru]}]",
      R"({"a":)" + Spaces(5000) + "[1]" + Spaces(5000) + "}" + Spaces(5000),
      R"({"a":)" + Spaces(5000) + "x",
  };
  for (const auto& body : bodies) ExpectEveryCutGivesTheWholeOutcome(body);
}

// A record is complete at its closing brace: an answer that ends right there, before the comma
// or bracket that would follow, has handed it on already, and so has one that goes wrong after
// it. The decode still fails as a whole. Each body is fed whole and byte by byte.
TEST(DecodeStreamTest, ARecordGoesToTheSinkAtItsClosingBrace) {
  const std::string compact =
      R"({"data":{"exist":true,"valid":true,"legit":false,"status":["active"],"type":"mobile",)"
      R"("value":"+79161234567","normalized":"+79161234567","checkstamp":"2024-05-14T10:00:00Z","cost":0.015},)"
      R"("country":"Russia","country_code":"RU","carrier":{"name":"MTS","net":"MTS","mcc":"250","mnc":"01"},)"
      R"("line_type":"mobile","time_zones":["Europe/Moscow"],"region":"Moscow","messengers":{"whatsApp":true}})";
  const std::string end = "unexpected end of JSON input at offset ";
  // The service's shape, and the same record read by the general rules.
  for (const std::string& element : {compact, testing::SpacedJson(compact)}) {
    const std::string three = "[" + element + "," + element + "," + element + "]";
    const std::size_t first = 1 + element.size();  // just past the first record's '}'
    const std::string mismatch = R"({"country":1})";
    struct Cut {
      const char* name;
      std::string body;
      std::size_t taken;
      std::string error;  // what the decode fails with; empty: it succeeds
    } cuts[] = {
        {"whole", three, 3, ""},
        {"right after the first '}'", three.substr(0, first), 1, end + std::to_string(first)},
        {"after the first '},'", three.substr(0, first + 1), 1, end + std::to_string(first + 1)},
        {"in the second record", three.substr(0, first + 1 + element.size() / 2), 1,
         end + std::to_string(first + 1 + element.size() / 2)},
        {"only the ']' missing", three.substr(0, three.size() - 1), 3, end + std::to_string(three.size() - 1)},
        {"a null element, then the end", three.substr(0, first + 1) + "null", 2, end + std::to_string(first + 5)},
        {"white space after the '}'", three.substr(0, first) + " \n", 1, end + std::to_string(first + 2)},
        {"a syntax error after the '}'", three.substr(0, first) + "x", 1,
         "invalid character 'x' after array element at offset " + std::to_string(first)},
        {"a syntax error in the next record", three.substr(0, first + 1) + R"({"country":tru})", 1,
         "invalid character '}' in literal true (expecting 'e') at offset " + std::to_string(first + 15)},
        {"a mismatch in the second record: nothing after it",
         three.substr(0, first + 1) + mismatch + "," + element + "]", 1,
         "cannot decode number into field Country of record 1 (string) at offset " + std::to_string(first + 12)},
    };
    for (const auto& cut : cuts) {
      std::vector<std::size_t> bytes(cut.body.size());
      for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = i;
      for (const auto& pieces : {std::vector<std::size_t>{}, bytes}) {
        const Outcome outcome = DecodeInPieces(cut.body, pieces);
        EXPECT_EQ(outcome.error, cut.error) << cut.name;
        ASSERT_EQ(outcome.records.size(), cut.taken) << cut.name << (pieces.empty() ? "" : ", byte by byte");
        EXPECT_EQ(outcome.records[0].Carrier.Name, "MTS") << cut.name;
      }
    }
  }
}

TEST(DecodeStreamTest, NothingFedIsAnEmptyBody) {
  ListSink sink;
  PhoneTraceResponseStream stream(sink);
  auto taken = stream.Finish();
  ASSERT_TRUE(taken.IsError());
  EXPECT_EQ(taken.GetError().Text(), "unexpected end of JSON input at offset 0");
}

}  // namespace
}  // namespace varnholt::tracers::decode
