// How much memory decoding takes for bodies with long runs of white space,
// seen through the counting allocator of testing/memory_watch.h.
#include <cstddef>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "testing/memory_watch.h"
#include "tracers/decode/phone_trace_response_stream.h"

namespace varnholt::tracers::decode {
namespace {

using record::PhoneTraceResponse;
using record::RecordSink;

constexpr std::size_t kMiB = std::size_t{1} << 20;

class CountingSink final : public RecordSink {
 public:
  void Take(const PhoneTraceResponse&) override { ++records; }
  std::size_t records = 0;
};

// The body's outcome as one comparable text.
std::string Outcome(const ErrorOr<std::uint64_t>& taken, const CountingSink& sink) {
  if (taken.IsError()) return taken.GetError().Text();
  EXPECT_EQ(taken.Value(), sink.records);
  return "records: " + std::to_string(taken.Value());
}

// A run of white space of any length goes through the decoder in the pieces
// that reach it (16 KiB as curl hands over an answer it decompresses, 1 MiB
// from the hand-off), and memory stays within what one record takes,
// wherever the run stands between tokens: valid bodies decode, a byte after
// the run fails at its own offset. A compressed answer reaches the decoder as
// these same bytes.
TEST(DecodeMemoryTest, AnyRunOfWhiteSpaceCostsNoMemory) {
  const std::string record =
      R"({"data":{"exist":true,"valid":true,"legit":true,"status":["active","reachable"],"type":"mobile",)"
      R"("value":"+79160000000","normalized":"+79160000000","checkstamp":"2024-05-14T10:00:00Z","cost":0.015},)"
      R"("country":"Russia","country_code":"RU","carrier":{"name":"MTS","net":"MTS","mcc":"250","mnc":"01"},)"
      R"("line_type":"mobile","time_zones":["Europe/Moscow"],"region":"Moscow","messengers":{"whatsApp":true}})";
  constexpr std::size_t kRun = 48 * kMiB;
  const std::string after_array = "invalid character 'x' after array element at offset ";
  const std::string after_top = "invalid character 'x' after top-level value at offset ";
  const std::string value = "invalid character 'x' looking for beginning of value at offset ";
  const std::string after_pair = "invalid character 'x' after object key:value pair at offset ";
  struct Case {
    std::string before;  // then kRun bytes of white space, then
    std::string after;
    std::string outcome;  // with the offset of the first 'x' or '1' in after added to a failure
  } cases[] = {
      {"", "[" + record + "]", "records: 1"},
      {"[", record + "]", "records: 1"},
      {"[" + record, "]", "records: 1"},
      {"[" + record, "," + record + "]", "records: 2"},
      {"[" + record + ",", record + "]", "records: 2"},
      {"[" + record + "]", "", "records: 1"},
      {"null", "", "records: 0"},
      {"[" + record, "x", after_array},
      {"[" + record + "]", "x", after_top},
      {"null", "x", after_top},
      // Inside an element, and inside another top-level value.
      {"[{", R"("country":"RU"}])", "records: 1"},
      {R"([{"country")", R"(:"RU"}])", "records: 1"},
      {R"([{"country":)", R"("RU"}])", "records: 1"},
      {R"([{"country":"RU")", "}]", "records: 1"},
      {R"([{"time_zones":[)", R"("UTC"]}])", "records: 1"},
      {R"([{"country":)", "x}]", value},
      {R"([{"country":"RU")", "x}]", after_pair},
      {R"([{"country":)", "1}]", "cannot decode number into field Country of record 0 (string) at offset "},
      {R"({"a":)", "[1]}", "cannot decode object into the record list (array) at offset 0"},
      {R"({"a":)", "x}", value},
  };
  std::string filler;
  while (filler.size() < kMiB) filler += " \n\t\r";
  for (const std::size_t piece : {std::size_t{16} << 10, kMiB}) {
    for (const auto& c : cases) {
      testing::MemoryWatch watch;
      CountingSink sink;
      std::string outcome;
      {
        PhoneTraceResponseStream stream(sink);
        stream.Feed(c.before);
        for (std::size_t fed = 0; fed < kRun; fed += piece) stream.Feed(std::string_view(filler).substr(0, piece));
        stream.Feed(c.after);
        outcome = Outcome(stream.Finish(), sink);
      }
      std::string expected = c.outcome;
      if (expected.back() == ' ') expected += std::to_string(c.before.size() + kRun + c.after.find_first_of("x1"));
      EXPECT_EQ(outcome, expected) << c.before.substr(0, 20) << " | " << c.after.substr(0, 20) << ", pieces of "
                                   << piece;
      EXPECT_LT(watch.PeakGrowth(), 64u << 10)
          << c.before.substr(0, 20) << " | " << c.after.substr(0, 20) << ", pieces of " << piece;
    }
  }
}

}  // namespace
}  // namespace varnholt::tracers::decode
