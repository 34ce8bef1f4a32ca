#include "run/run_trace.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#endif

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include <algorithm>
#include <filesystem>
#include <new>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "testing/system_reasons.h"
#include "testing/temp_dir.h"
#include "writer/writer.h"
#ifndef _WIN32
#include "testing/write_protect.h"
#endif

namespace varnholt::run {
namespace {

using Kind = TraceOutcome::Kind;
using record::PhoneTraceResponse;

std::vector<PhoneTraceResponse> Records(std::size_t count) {
  std::vector<PhoneTraceResponse> records(count);
  for (std::size_t i = 0; i < count; ++i) {
    records[i].Data.Value = "+7916" + std::to_string(i);
    records[i].Region = i % 2 ? "Москва, \"центр\"" : "";
  }
  return records;
}

// The file a complete run of these records writes.
std::string Csv(const std::vector<PhoneTraceResponse>& records) {
  testing::TempDir dir;
  EXPECT_FALSE(writer::Write(records, dir.File("r.csv")).IsError());
  return dir.Read("r.csv");
}

std::vector<std::string> Names(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// How the stand-in lookup ends after handing over its records.
enum class End { kSuccess, kBrokenOff, kUndecodable, kStopped };

// Every way a run can end, and what it leaves: the output replaced only by a
// complete result; the rows that arrived before a failure or a stop kept,
// exactly as a complete run would have written them, beside it, under a name
// of their own: an earlier run's kept rows stay as they were.
TEST(RunTraceTest, OutcomesAndWhatTheyLeave) {
  constexpr int kAll = 1000;
  const std::string complete = Csv(Records(kAll));
  struct Case {
    const char* name;
    int records;  // handed over before the end
    End end;
    Kind kind;
    std::string error;  // empty: none
    bool kept;          // the rows went to out.partial-2.csv
  } cases[] = {
      {"complete", kAll, End::kSuccess, Kind::kSaved, "", false},
      {"no records", 0, End::kSuccess, Kind::kWriteFailed, "empty slice", false},
      {"broken off before any record", 0, End::kBrokenOff, Kind::kTraceFailed, "ошибка чтения ответа: cut", false},
      {"broken off after 300", 300, End::kBrokenOff, Kind::kTraceFailed, "ошибка чтения ответа: cut", true},
      {"undecodable after 2", 2, End::kUndecodable, Kind::kTraceFailed, "ошибка парсинга JSON: bad", true},
      {"stopped before any record", 0, End::kStopped, Kind::kStopped, "", false},
      {"stopped after 999", 999, End::kStopped, Kind::kStopped, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    dir.Write("out.csv", "old,result\n");
    dir.Write("out.partial.csv", "an earlier run's rows\n");
    std::stop_source stop;
    RunWatch watch;
    watch.trace.stop = stop.get_token();
    bool writing = false;
    watch.writing = [&] { writing = true; };
    auto trace = [&](const table::NumberList&, record::RecordSink& sink,
                     const tracers::TraceWatch& seen) -> ErrorOr<std::uint64_t> {
      EXPECT_EQ(seen.stop, watch.trace.stop);
      for (const auto& record : Records(static_cast<std::size_t>(c.records))) sink.Take(record);
      switch (c.end) {
        case End::kSuccess: return static_cast<std::uint64_t>(c.records);
        case End::kBrokenOff: return Error("ошибка чтения ответа: cut");
        case End::kUndecodable: return Error("ошибка парсинга JSON: bad");
        case End::kStopped: stop.request_stop(); return Error("ошибка чтения ответа: stopped");
      }
      return Error("?");
    };
    const TraceOutcome outcome = RunTraceWith(trace, {"1"}, dir.File("out.csv"), watch);

    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(outcome.error ? outcome.error->Text() : "", c.error);
    EXPECT_EQ(outcome.records, static_cast<std::uint64_t>(c.records));
    EXPECT_FALSE(outcome.keep_error) << outcome.keep_error->Text();
    EXPECT_EQ(writing, c.end == End::kSuccess);
    EXPECT_EQ(dir.Read("out.csv"), c.kind == Kind::kSaved ? complete : "old,result\n");
    EXPECT_EQ(dir.Read("out.partial.csv"), "an earlier run's rows\n");
    EXPECT_FALSE(outcome.delivered);
    EXPECT_FALSE(outcome.output_folder_refusal);
    if (c.kept) {
      EXPECT_EQ(outcome.kept, static_cast<std::uint64_t>(c.records));
      EXPECT_EQ(outcome.kept_path, dir.File("out.partial-2.csv"));
      const std::string partial = dir.Read("out.partial-2.csv");
      // The header and the first rows of the complete result, byte for byte.
      EXPECT_TRUE(partial == Csv(Records(static_cast<std::size_t>(c.records))));
      EXPECT_TRUE(complete.starts_with(partial));
      EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"out.csv", "out.partial-2.csv", "out.partial.csv"}));
    } else {
      EXPECT_EQ(outcome.kept, 0u);
      EXPECT_EQ(outcome.kept_path, "");
      EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"out.csv", "out.partial.csv"}));
    }
  }
}

// Memory that runs out on the caller's thread during the trace leaves the
// run to the front end's own words for it, but not before the rows that
// arrived are kept.
TEST(RunTraceTest, MemoryRunningOutKeepsTheRowsThatArrived) {
  testing::TempDir dir;
  dir.Write("out.csv", "old,result\n");
  auto trace = [](const table::NumberList&, record::RecordSink& sink,
                  const tracers::TraceWatch&) -> ErrorOr<std::uint64_t> {
    for (const auto& record : Records(40)) sink.Take(record);
    throw std::bad_alloc();
  };
  EXPECT_THROW(RunTraceWith(trace, {"1"}, dir.File("out.csv")), std::bad_alloc);
  EXPECT_EQ(dir.Read("out.csv"), "old,result\n");
  EXPECT_EQ(dir.Read("out.partial.csv"), Csv(Records(40)));
}

// Nothing is sent for an output that could not be written at the end, nor
// after the stop request.
TEST(RunTraceTest, NothingIsSentWhenTheRunCannotEndWell) {
  testing::TempDir dir;
  bool traced = false;
  auto trace = [&](const table::NumberList&, record::RecordSink&,
                   const tracers::TraceWatch&) -> ErrorOr<std::uint64_t> {
    traced = true;
    return std::uint64_t{0};
  };
  const std::string missing = dir.File("no/such/out.csv");
  TraceOutcome refused = RunTraceWith(trace, {"1"}, missing);
  EXPECT_EQ(refused.kind, Kind::kOutputRefused);
  ASSERT_TRUE(refused.error);
  EXPECT_EQ(refused.error->Text(), "failed to create file: open " + missing + ": " + testing::MissingFolderReason());

  std::stop_source stop;
  stop.request_stop();
  RunWatch watch;
  watch.trace.stop = stop.get_token();
  EXPECT_EQ(RunTraceWith(trace, {"1"}, dir.File("out.csv"), watch).kind, Kind::kStopped);
  EXPECT_FALSE(traced);
  EXPECT_TRUE(Names(dir.Path()).empty());
}

// How many numbers the transfer never took comes from the trace's counts,
// whichever way the run ends, with or without the caller's own counts; a trace
// refused before its transfer began (no list size set) has nothing to count.
TEST(RunTraceTest, NumbersTheTransferNeverTookAreCounted) {
  struct Case {
    const char* name;
    std::uint64_t total;  // as the trace sets it
    std::uint64_t sent;
    bool fails;
    Kind kind;
    std::uint64_t unsent;
  } cases[] = {
      {"every number sent", 3, 3, false, Kind::kSaved, 0},
      {"no connection", 3, 0, true, Kind::kTraceFailed, 3},
      {"an answer before the whole body", 1000, 400, false, Kind::kSaved, 600},
      {"refused before the transfer", 0, 0, true, Kind::kTraceFailed, 0},
  };
  for (const auto& c : cases) {
    for (const bool callers_progress : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (callers_progress ? ", the caller's counts" : ", no counts given"));
      testing::TempDir dir;
      auto trace = [&](const table::NumberList&, record::RecordSink& sink,
                       const tracers::TraceWatch& seen) -> ErrorOr<std::uint64_t> {
        seen.progress->SetTotal(c.total);
        seen.progress->AddSent(c.sent);
        sink.Take(Records(1)[0]);
        if (c.fails) return Error("ошибка выполнения запроса: POST x: refused");
        return std::uint64_t{1};
      };
      tracers::TraceProgress progress;
      RunWatch watch;
      if (callers_progress) watch.trace.progress = &progress;
      const TraceOutcome outcome = RunTraceWith(trace, {"1"}, dir.File("out.csv"), watch);
      EXPECT_EQ(outcome.kind, c.kind);
      EXPECT_EQ(outcome.numbers_unsent, c.unsent);
      if (callers_progress) {
        EXPECT_EQ(progress.Sample().numbers_sent, c.sent);
      }
    }
  }
}

TEST(RunTraceTest, NotSentLineCountsInWords) {
  EXPECT_EQ(NotSentLine(1), "1 number was not sent");
  EXPECT_EQ(NotSentLine(3), "3 numbers were not sent");
  EXPECT_EQ(NotSentLine(1235), "1,235 numbers were not sent");
  EXPECT_EQ(NotSentLine(1000001), "1,000,001 numbers were not sent");
}

// The output's folder went while the answer came: the rows go to the working
// directory instead, and the outcome says why.
TEST(RunTraceTest, AFolderGoneMeanwhileKeepsTheRowsInTheWorkingDirectory) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows lets no folder go while the run holds its new file open in it";
#endif
  testing::TempDir work;
  testing::ScopedCurrentDir in_work(work.Path());
  testing::TempDir dir;
  std::filesystem::create_directory(dir.Path() / "out");
  auto trace = [&](const table::NumberList&, record::RecordSink& sink,
                   const tracers::TraceWatch&) -> ErrorOr<std::uint64_t> {
    for (const auto& record : Records(3)) sink.Take(record);
    std::filesystem::remove_all(dir.Path() / "out");
    return Error("ошибка чтения ответа: cut");
  };
  const TraceOutcome outcome = RunTraceWith(trace, {"1"}, dir.File("out/out.csv"));
  EXPECT_EQ(outcome.kind, Kind::kTraceFailed);
  EXPECT_EQ(outcome.kept, 3u);
  EXPECT_EQ(outcome.kept_path, std::filesystem::current_path().string() + "/out.partial.csv");
  EXPECT_EQ(outcome.output_folder_refusal, testing::MissingFolderReason());
  EXPECT_EQ(work.Read("out.partial.csv"), Csv(Records(3)));
}

#ifndef _WIN32
// A write fails at the file-size limit: the complete rows written are kept,
// the trace is told to stop taking records, and the outcome is the write's.
TEST(RunTraceTest, AWriteFailureKeepsTheCompleteRowsAndEndsTheTrace) {
  testing::TempDir dir;
  constexpr std::size_t kAll = 60000;
  const std::string complete = Csv(Records(kAll));
  const std::string output = dir.File("out.csv");
  std::uint64_t taken = 0;
  auto trace = [&](const table::NumberList&, record::RecordSink& sink,
                   const tracers::TraceWatch&) -> ErrorOr<std::uint64_t> {
    for (const auto& record : Records(kAll)) {
      if (sink.Refuses()) return Error("ошибка чтения ответа: the records could not be stored");
      sink.Take(record);
      ++taken;
    }
    return taken;
  };
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit limited = saved;
  limited.rlim_cur = 2'000'000;
  setrlimit(RLIMIT_FSIZE, &limited);
  const TraceOutcome outcome = RunTraceWith(trace, {"1"}, output);
  setrlimit(RLIMIT_FSIZE, &saved);

  EXPECT_EQ(outcome.kind, Kind::kWriteFailed);
  ASSERT_TRUE(outcome.error);
  EXPECT_TRUE(outcome.error->Text().starts_with("failed to write row ")) << outcome.error->Text();
  EXPECT_TRUE(outcome.error->Text().ends_with(": write " + output + ": File too large")) << outcome.error->Text();
  EXPECT_LT(taken, kAll);
  EXPECT_EQ(outcome.records, taken);
  EXPECT_GT(outcome.kept, 0u);
  EXPECT_LT(outcome.kept, taken);
  EXPECT_EQ(outcome.kept_path, dir.File("out.partial.csv"));
  const std::string partial = dir.Read("out.partial.csv");
  EXPECT_LE(partial.size(), 2'000'000u);
  EXPECT_TRUE(partial == Csv(Records(outcome.kept)));
  EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"out.partial.csv"});
}

// A FIFO gets every complete row before a stopped run ends, and the outcome
// counts them.
TEST(RunTraceTest, AStreamGetsItsRowsWhenTheRunStops) {
  testing::TempDir dir;
  const std::string fifo = dir.File("fifo.csv");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] {
    std::ifstream in(fifo, std::ios::binary);
    received.assign(std::istreambuf_iterator<char>(in), {});
  });
  std::stop_source stop;
  RunWatch watch;
  watch.trace.stop = stop.get_token();
  auto trace = [&](const table::NumberList&, record::RecordSink& sink,
                   const tracers::TraceWatch&) -> ErrorOr<std::uint64_t> {
    for (const auto& record : Records(5)) sink.Take(record);
    stop.request_stop();
    return Error("ошибка чтения ответа: stopped");
  };
  const TraceOutcome outcome = RunTraceWith(trace, {"1"}, fifo, watch);
  reader.join();
  EXPECT_EQ(outcome.kind, Kind::kStopped);
  EXPECT_EQ(outcome.records, 5u);
  EXPECT_EQ(outcome.kept, 5u);
  EXPECT_TRUE(outcome.delivered);
  EXPECT_EQ(outcome.kept_path, fifo);
  EXPECT_TRUE(received == Csv(Records(5)));
  EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"fifo.csv"});
}

// The answer is in but the output may no longer be replaced (made read-only
// meanwhile): the complete rows are kept aside all the same.
TEST(RunTraceTest, ACompleteResultThatCannotTakeTheOutputsPlaceIsKept) {
  testing::TempDir dir;
  const std::string output = dir.Write("out.csv", "old,result\n");
  std::optional<testing::WriteProtect> locked;
  auto trace = [&](const table::NumberList&, record::RecordSink& sink,
                   const tracers::TraceWatch&) -> ErrorOr<std::uint64_t> {
    for (const auto& record : Records(3)) sink.Take(record);
    locked.emplace(output);
    return std::uint64_t{3};
  };
  TraceOutcome outcome = RunTraceWith(trace, {"1"}, output);
  if (!locked->Active()) GTEST_SKIP() << "no way to protect a file here";
  EXPECT_EQ(outcome.kind, Kind::kWriteFailed);
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->Text(), "failed to write file: open " + output + ": " + locked->Reason());
  EXPECT_EQ(outcome.kept, 3u);
  EXPECT_EQ(dir.Read("out.partial.csv"), Csv(Records(3)));
  locked.reset();
  EXPECT_EQ(dir.Read("out.csv"), "old,result\n");
}

// The partial name lies on another file system than the file written (the
// output is a link there): the rows are copied across.
TEST(RunTraceTest, RowsAreKeptAcrossFileSystems) {
  testing::TempDir dir;
  const std::filesystem::path shm = "/dev/shm";
  if (!std::filesystem::is_directory(shm)) GTEST_SKIP() << "no /dev/shm here";
  const std::filesystem::path elsewhere = shm / ("varnholt-run-test-" + std::to_string(::getpid()) + ".csv");
  std::filesystem::remove(elsewhere);
  std::filesystem::create_symlink(elsewhere, dir.Path() / "out.csv");
  auto trace = [&](const table::NumberList&, record::RecordSink& sink,
                   const tracers::TraceWatch&) -> ErrorOr<std::uint64_t> {
    for (const auto& record : Records(5)) sink.Take(record);
    return Error("ошибка чтения ответа: cut");
  };
  TraceOutcome outcome = RunTraceWith(trace, {"1"}, dir.File("out.csv"));
  EXPECT_EQ(outcome.kept, 5u);
  EXPECT_FALSE(outcome.keep_error) << outcome.keep_error->Text();
  EXPECT_EQ(dir.Read("out.partial.csv"), Csv(Records(5)));
  EXPECT_FALSE(std::filesystem::exists(elsewhere));
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(shm)) {
    if (entry.path().filename().string().starts_with(".varnholt-")) left.push_back(entry.path().string());
  }
  EXPECT_TRUE(left.empty()) << left.front();
}
#endif

}  // namespace
}  // namespace varnholt::run
