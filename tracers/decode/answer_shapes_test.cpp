// The fake lookup service's answers in every shape (tools/fake_service/
// records_json.h) decode to the same records whichever way they are read:
// the fast path first or the general rules alone, compact or pretty, keys in
// order or not, unknown keys or not. The varied texts come out unescaped.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/fake_service/records_json.h"
#include "tracers/decode/phone_trace_response_stream.h"
#include "writer/compact_row.h"
#include "writer/csv_row.h"

namespace varnholt::tracers::decode {
namespace {

using record::PhoneTraceResponse;

std::string Answer(tools::Shape shape, std::size_t count) {
  std::string numbers;
  for (std::size_t i = 0; i < count; ++i) numbers += "+7916" + std::to_string(1000000 + i) + "\n";
  return tools::RecordsJson(numbers, nullptr, shape);
}

std::vector<PhoneTraceResponse> Decoded(tools::Shape shape, Reading reading, std::size_t count) {
  auto decoded = DecodePhoneTraceResponses(Answer(shape, count), reading);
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

// The result file's rows, from records or (when it takes elements) straight
// from the elements' bytes, as the result file makes them.
class RowSink final : public record::RecordSink {
 public:
  explicit RowSink(bool takes_elements) : elements_(takes_elements) {}
  void Take(const PhoneTraceResponse& record) override {
    auto buffer = std::make_unique<char[]>(writer::CsvRowBound(record));
    rows.append(buffer.get(), writer::WriteCsvRow(buffer.get(), record, scratch_));
  }
  std::size_t TakeElement(std::string_view bytes) override {
    if (!elements_) return 0;
    JsonScanner scan(bytes, 0);
    char room[64 << 10];
    char* end = compact_.Write(scan, room, room + sizeof room);
    if (end == nullptr) return 0;
    rows.append(room, end);
    ++elements;
    return static_cast<std::size_t>(scan.Here() - bytes.data());
  }
  std::string rows;
  std::size_t elements = 0;

 private:
  const bool elements_;
  writer::CsvRowScratch scratch_;
  writer::CompactRow compact_;
};

// A sink that takes elements straight from the bytes ends with the rows a
// sink of records makes, however the answer is cut, and takes every element
// of the service's shape that way: the compact row and the stream's resuming
// between pieces work together.
TEST(AnswerShapesTest, RowsStraightFromTheElementsAreTheRecordsRows) {
  constexpr std::size_t kCount = 2000;
  for (const tools::Shape shape : {tools::Shape::kTidy, tools::Shape::kVaried, tools::Shape::kPretty}) {
    const std::string answer = Answer(shape, kCount);
    RowSink records(false);
    PhoneTraceResponseStream whole(records);
    whole.Feed(answer);
    ASSERT_FALSE(whole.Finish().IsError());
    for (const std::size_t piece : {std::size_t{1} << 20, std::size_t{997}, std::size_t{61}}) {
      RowSink elements(true);
      PhoneTraceResponseStream stream(elements);
      for (std::size_t at = 0; at < answer.size(); at += piece) stream.Feed(std::string_view(answer).substr(at, piece));
      auto taken = stream.Finish();
      ASSERT_FALSE(taken.IsError()) << taken.GetError().Text();
      EXPECT_EQ(taken.Value(), kCount);
      EXPECT_TRUE(elements.rows == records.rows) << static_cast<int>(shape) << " in pieces of " << piece;
      if (shape == tools::Shape::kPretty) {
        EXPECT_EQ(elements.elements, 0u);
      } else if (piece > 100) {
        EXPECT_EQ(elements.elements, kCount) << static_cast<int>(shape) << " in pieces of " << piece;
      }
    }
  }
}

// After the first value of the wrong kind no record counts, so none is
// offered as bytes either.
TEST(AnswerShapesTest, NoElementIsTakenAfterAMismatch) {
  const std::string answer = Answer(tools::Shape::kTidy, 3);
  const std::size_t second = answer.find("},{") + 2;
  std::string mismatched = answer;
  mismatched.insert(second + 1, R"("x":1,"data":{"cost":"free"},)");
  RowSink sink(true);
  PhoneTraceResponseStream stream(sink);
  stream.Feed(mismatched);
  EXPECT_TRUE(stream.Finish().IsError());
  EXPECT_EQ(sink.elements, 1u);
}

}  // namespace
}  // namespace varnholt::tracers::decode
