// Reading a list of a million numbers through Get, from a real file, in bytes per second.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "table/table.h"

namespace {

constexpr int kLines = 1'000'000;

// A list file in the temporary directory, removed at exit.
class ListFile {
 public:
  // Builds the whole list in memory, then writes it in one go. line_format must hold one %d-style
  // conversion, for the number that grows by one per line.
  ListFile(const char* extension, const char* line_format) {
    path_ = (std::filesystem::temp_directory_path() / ("table_bench_" + std::to_string(getpid()) + extension)).string();
    std::string content;
    char line[64];
    for (int i = 0; i < kLines; ++i) {
      // The numbers run from 1234567 to 2234566, seven digits each, so the lines of one list are
      // equally long. A line must stay under 64 bytes, because snprintf returns the untruncated
      // length and append trusts it; the longest format here gives 32.
      int length = std::snprintf(line, sizeof line, line_format, 1'234'567 + i);
      content.append(line, static_cast<std::size_t>(length));
    }
    // Binary mode keeps \n and \r\n as given, so size_ equals the bytes on disk. The temporary
    // stream closes at the end of the statement, before anything reads the file.
    std::ofstream(path_, std::ios::binary) << content;
    size_ = content.size();
  }
  ~ListFile() { std::filesystem::remove(path_); }

  const std::string& Path() const { return path_; }
  std::size_t Size() const { return size_; }

 private:
  std::string path_;
  std::size_t size_ = 0;
};

void ReadList(benchmark::State& state, const ListFile& file) {
  for (auto _ : state) {
    auto list = varnholt::table::Get(file.Path());
    if (list.IsError() || list.Value().size() != kLines) {
      // SkipWithError does not leave the loop by itself, hence the break.
      state.SkipWithError("the list did not read back whole");
      break;
    }
    benchmark::DoNotOptimize(list.Value().data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.Size()));
}

void BM_GetCsv(benchmark::State& state) {
  // Static, so the list is written once although the library may call this function several times
  // while it settles on an iteration count.
  static const ListFile file(".csv", "+7900%07d;Name;x\n");
  ReadList(state, file);
}
BENCHMARK(BM_GetCsv)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GetCsvQuoted(benchmark::State& state) {
  // The quoted semicolon belongs to the field and must not split it, and lines end in \r\n: the
  // reader's slower case.
  static const ListFile file(".csv", "\"+7 900 %07d\";\"Name; Jr.\";x\r\n");
  ReadList(state, file);
}
BENCHMARK(BM_GetCsvQuoted)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GetTxt(benchmark::State& state) {
  static const ListFile file(".txt", "+7900%07d\n");
  ReadList(state, file);
}
BENCHMARK(BM_GetTxt)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
