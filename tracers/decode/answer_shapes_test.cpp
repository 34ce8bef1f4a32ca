// The fake lookup service's answers in every shape (tools/fake_service/
// records_json.h) decode to the same records whichever way they are read:
// the fast path first or the general rules alone, compact or pretty, keys in
// order or not, unknown keys or not. The varied texts come out unescaped.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/fake_service/records_json.h"
#include "tracers/decode/phone_trace_response_stream.h"

namespace varnholt::tracers::decode {
namespace {

using record::PhoneTraceResponse;

std::vector<PhoneTraceResponse> Decoded(tools::Shape shape, Reading reading, std::size_t count) {
  std::string numbers;
  for (std::size_t i = 0; i < count; ++i) numbers += "+7916" + std::to_string(1000000 + i) + "\n";
  auto decoded = DecodePhoneTraceResponses(tools::RecordsJson(numbers, nullptr, shape), reading);
  EXPECT_FALSE(decoded.IsError()) << decoded.GetError().Text();
  return decoded.IsError() ? std::vector<PhoneTraceResponse>{} : decoded.ReleaseValue();
}

TEST(AnswerShapesTest, EveryShapeAndEveryWayOfReadingGiveTheSameRecords) {
  constexpr std::size_t kCount = 3000;
  const auto tidy = Decoded(tools::Shape::kTidy, Reading::kFastPathFirst, kCount);
  ASSERT_EQ(tidy.size(), kCount);
  EXPECT_EQ(Decoded(tools::Shape::kTidy, Reading::kGeneralRules, kCount), tidy);

  const auto varied = Decoded(tools::Shape::kVaried, Reading::kFastPathFirst, kCount);
  ASSERT_EQ(varied.size(), kCount);
  EXPECT_EQ(Decoded(tools::Shape::kVaried, Reading::kGeneralRules, kCount), varied);
  EXPECT_EQ(Decoded(tools::Shape::kPretty, Reading::kFastPathFirst, kCount), varied);
  EXPECT_EQ(Decoded(tools::Shape::kPretty, Reading::kGeneralRules, kCount), varied);

  // Each text of the varied answer comes out as written, escapes decoded.
  auto seen = [&](auto field, const std::string& text) {
    for (const auto& record : varied) {
      if (field(record) == text) return true;
    }
    ADD_FAILURE() << "no record has " << text;
    return false;
  };
  seen([](const PhoneTraceResponse& r) { return r.Country; }, "Россия");
  seen([](const PhoneTraceResponse& r) { return r.Country; }, "Côte d'Ivoire");
  seen([](const PhoneTraceResponse& r) { return r.Carrier.Name; }, "MTS \"Moscow\"");
  seen([](const PhoneTraceResponse& r) { return r.Carrier.Name; }, "\tBeeline");
  seen([](const PhoneTraceResponse& r) { return r.Carrier.Net; }, "MTS\\Net");
  seen([](const PhoneTraceResponse& r) { return r.Carrier.Net; }, "\\.");
  seen([](const PhoneTraceResponse& r) { return r.Carrier.Net; }, "Line 1\r\nLine 2");
  seen([](const PhoneTraceResponse& r) { return r.Carrier.Net; }, "A\rB");
  seen([](const PhoneTraceResponse& r) { return r.Data.Type; }, "voip\t");
  seen([](const PhoneTraceResponse& r) { return r.Region; }, "Московская обл.");
  seen([](const PhoneTraceResponse& r) { return r.Region; }, " Berlin ");
  std::size_t lists[3] = {};
  std::size_t long_costs = 0;
  for (const auto& record : varied) {
    ++lists[record.Data.Status.size()];
    long_costs += record.Data.Cost > 0 && record.Data.Cost < 1 && record.Data.Cost != 0.015f;
  }
  EXPECT_GT(lists[0], 0u);
  EXPECT_GT(lists[1], 0u);
  EXPECT_GT(lists[2], 0u);
  EXPECT_GT(long_costs, kCount / 2);
}

}  // namespace
}  // namespace varnholt::tracers::decode
