// Writing the result file: 1,000,000 fully filled records through Write.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "testing/temp_dir.h"
#include "writer/writer.h"

namespace {

using varnholt::record::PhoneTraceResponse;

// Builds the records from the index alone, so each run writes the same data. Valid is false for
// every third record, starting with the first, and WhatsApp is true for every second, so both
// values of each flag get written.
std::vector<PhoneTraceResponse> Records(std::size_t count) {
  std::vector<PhoneTraceResponse> records(count);
  for (std::size_t i = 0; i < count; ++i) {
    auto& r = records[i];
    // The sum needs 64 bits: 79000000000 does not fit in 32.
    std::string number = std::to_string(79000000000ULL + i);
    r.Data.Exist = true;
    r.Data.Valid = i % 3 != 0;
    r.Data.Status = {"active", "ported"};
    r.Data.Type = "mobile";
    r.Data.Value = "+" + number;
    r.Data.Normalized = number;
    r.Data.Checkstamp = "2026-12-01T10:00:00Z";
    r.Data.Cost = 0.05f;
    r.Country = "Russia";
    r.CountryCode = "RU";
    r.Carrier = {"MTS", "MTS Moscow", "250", "01"};
    r.LineType = "mobile";
    r.TimeZones = {"Europe/Moscow"};
    r.Region = "Moscow, Russia";
    r.Messengers.WhatsApp = i % 2 == 0;
  }
  return records;
}

void BM_WriteMillionRecords(benchmark::State& state) {
  // Made before the loop, so building the records is not timed.
  auto records = Records(1'000'000);
  varnholt::testing::TempDir dir;
  std::string path = dir.File("out.csv");
  for (auto _ : state) {
    auto written = varnholt::writer::Write(records, path);
    if (written.IsError()) state.SkipWithError(written.GetError().Text().c_str());
  }
  // The size is read once, after the last write, and stands for each iteration, since the same
  // records go to the same path every time.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_WriteMillionRecords)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

}  // namespace
