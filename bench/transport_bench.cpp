// The request body's side of the transport: 1,000,000 numbers read out of the
// list into the HTTP client's 64 KiB buffers, as the transfer reads them.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tracers/transport/request_body.h"

namespace {

constexpr std::size_t kNumbers = 1'000'000;

void BM_RequestBodyMillionNumbers(benchmark::State& state) {
  std::vector<std::string> numbers;
  for (std::size_t i = 0; i < kNumbers; ++i) numbers.push_back("+7916" + std::to_string(1000000 + i));
  std::vector<char> buffer(std::size_t{64} << 10);
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::uint64_t taken = 0;
    varnholt::tracers::transport::RequestBody body(numbers, [&](std::uint64_t n) { taken += n; });
    std::size_t total = 0;
    for (;;) {
      auto got = body.Read(buffer.data(), buffer.size());
      if (got.IsError() || got.Value() == 0) break;
      total += got.Value();
      benchmark::DoNotOptimize(buffer.data());
    }
    if (taken != kNumbers) state.SkipWithError("not every number was taken");
    bytes = total;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_RequestBodyMillionNumbers)->Unit(benchmark::kMillisecond);

}  // namespace
