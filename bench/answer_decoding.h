// What the decode benchmarks share: the fake lookup service's answers for the
// numbers bench/end_to_end.sh sends, and the two sinks a decoded record goes
// to (one that only counts, one that makes the result file's rows). Header
// only; single-threaded.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "record/record_sink.h"
#include "tools/fake_service/records_json.h"
#include "writer/compact_row.h"
#include "writer/csv_row.h"

namespace varnholt::bench {

// The fake lookup service's answer, in the given shape, for the numbers
// +79160000000, +79160000001, ... (records of them).
inline std::string ServiceAnswer(tools::Shape shape, std::size_t records) {
  std::string numbers;
  for (std::size_t i = 0; i < records; ++i) {
    const std::string digits = std::to_string(i);
    numbers += "+7916" + std::string(7 - digits.size(), '0') + digits + "\n";
  }
  return tools::RecordsJson(numbers, nullptr, shape);
}

// Counts what the decoder hands over.
class CountingSink final : public record::RecordSink {
 public:
  void Take(const record::PhoneTraceResponse& record) override {
    benchmark::DoNotOptimize(&record);
    ++records;
  }
  std::size_t records = 0;
};

// Rows as the result file makes them, into a buffer that is written out (here:
// dropped) whenever a block is full.
class RowSink final : public record::RecordSink {
 public:
  void Take(const record::PhoneTraceResponse& record) override {
    if (kBuffer - used_ < writer::CsvRowBound(record)) used_ = 0;
    used_ = static_cast<std::size_t>(writer::WriteCsvRow(buffer_.get() + used_, record, scratch_) - buffer_.get());
    benchmark::DoNotOptimize(buffer_.get());
  }
  // As the result file does: an element in the service's shape straight into its row.
  std::size_t TakeElement(std::string_view bytes) override {
    if (kBuffer - used_ < kElementRoom) used_ = 0;
    tracers::decode::JsonScanner scan(bytes, 0);
    char* end = compact_row_.Write(scan, buffer_.get() + used_, buffer_.get() + used_ + kElementRoom);
    if (end == nullptr) return 0;
    used_ = static_cast<std::size_t>(end - buffer_.get());
    benchmark::DoNotOptimize(buffer_.get());
    return static_cast<std::size_t>(scan.Here() - bytes.data());
  }

 private:
  static constexpr std::size_t kBuffer = std::size_t{2} << 20;
  static constexpr std::size_t kElementRoom = 64 << 10;
  std::unique_ptr<char[]> buffer_{new char[kBuffer]};
  std::size_t used_ = 0;
  writer::CsvRowScratch scratch_;
  writer::CompactRow compact_row_;
};

}  // namespace varnholt::bench
