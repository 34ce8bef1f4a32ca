// The request body's side of the transport: 1,000,000 numbers through the body pipe.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "tracers/transport/body_pipe.h"

namespace {

constexpr std::size_t kRecords = 1'000'000;

// One write per number, read into 1 MiB pieces as the HTTP client reads the request body. A
// turn of the two threads per number made this seconds on a busy machine.
void BM_BodyPipeMillionNumbers(benchmark::State& state) {
  std::vector<std::string> numbers;
  for (std::size_t i = 0; i < kRecords; ++i) numbers.push_back("+7916" + std::to_string(1000000 + i) + "\n");
  std::vector<char> buffer(std::size_t{1} << 20);
  for (auto _ : state) {
    varnholt::tracers::BodyPipe pipe;
    std::thread writer([&] {
      for (const auto& number : numbers) (void)pipe.Write(number);
      (void)pipe.CloseWrite();
    });
    std::size_t total = 0;
    for (;;) {
      auto got = pipe.ReadFull(buffer.data(), buffer.size());
      if (got.IsError() || got.Value() == 0) break;
      total += got.Value();
    }
    writer.join();
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_BodyPipeMillionNumbers)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
