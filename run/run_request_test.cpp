/*
 * Runs RunTrace with scripted operations that answer from memory, while the output goes to a real
 * temporary folder. The operations and the progress callback append to one log, so comparing it
 * with the expected one shows which checks ran and in what order. A table covers saved and refused
 * runs with the token checked first or left to the trace. Two more tests cover a stop requested
 * beforehand and the counts that the progress callback receives.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <stop_token>
#include <string>
#include <vector>

#include "run/run_trace.h"
#include "testing/temp_dir.h"

namespace varnholt::run {
namespace {

using Kind = TraceOutcome::Kind;

// What the stand-in operations answer; every call, and every stage begun, goes
// into one log, so that the order between them is checked too.
struct Script {
  bool input_is_token_file = false;
  // An empty token passes RunTrace's check without a call to store_token.
  std::string token = "demo:token";
  // For this and the next two fields null means that the operation succeeds; a text becomes the
  // Error it returns.
  const char* token_error = nullptr;
  const char* store_error = nullptr;
  const char* read_error = nullptr;
};

// The lambdas copy the script but refer to log, so log must outlive the returned operations, while
// the script may be a temporary, as in Logged({}, log).
TraceOperations Logged(const Script& script, std::vector<std::string>& log) {
  return TraceOperations{
      .is_token_file =
          [&log, script](std::string_view) {
            log.push_back("is token file");
            return script.input_is_token_file;
          },
      .get_token = [&log, script]() -> ErrorOr<std::string> {
        // Logged before the failure is decided, so that a call that refuses still shows in the
        // log.
        log.push_back("get token");
        if (script.token_error) return Error(script.token_error);
        return script.token;
      },
      .store_token = [&log, script](std::string_view token) -> ErrorOr<void> {
        log.push_back("store " + std::string(token));
        if (script.store_error) return Error(script.store_error);
        return {};
      },
      .read_numbers = [&log, script](std::string_view) -> ErrorOr<table::NumberList> {
        log.push_back("read");
        if (script.read_error) return Error(script.read_error);
        return table::NumberList{"1", "2"};
      },
      .trace_phone = [&log](const table::NumberList& numbers, record::RecordSink& sink,
                            const tracers::TraceWatch&) -> ErrorOr<std::uint64_t> {
        log.push_back("trace");
        // One blank record for each number: the list of two gives two Take calls and a returned
        // count of 2.
        for (std::size_t i = 0; i < numbers.size(); ++i) sink.Take(record::PhoneTraceResponse{});
        return numbers.size();
      },
  };
}

std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Each front end's order of the checks: the first that refuses decides the
// outcome, and nothing after it runs. The command line reads the list before
// the output name and the command word and leaves the token to the trace; the
// panel checks and rewrites the token before the list.
TEST(RunRequestTest, TheFirstRefusalInTheRequestedOrderDecides) {
  // Both token orders begin the token's stage and compare the input with the token file; only
  // kFirst goes on to get the token and store it back.
  const std::vector<std::string> token_first = {"stage token", "is token file", "get token", "store demo:token"};
  const std::vector<std::string> token_at_trace = {"stage token", "is token file"};
  const std::vector<std::string> list = {"stage list", "read"};
  const std::vector<std::string> traced = {"stage trace", "trace", "stage writing"};
  // Several cases are wrong in more than one way, such as an unreadable list together with a
  // refused name. The expected kind then tells which check came first, which a case with a single
  // fault could not show.
  struct Case {
    const char* name;
    TokenCheck token_check;
    Script script;
    // A bare file name that is put into the case's own folder. "out.CSV" is the one that is
    // refused, for its extension.
    std::string output;
    std::string command;
    Kind kind;
    std::string error;  // empty: none
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"command line: saved",
       TokenCheck::kAtTheTrace,
       {},
       "out.csv",
       "phones",
       Kind::kSaved,
       "",
       Joined({token_at_trace, list, traced})},
      {"command line: the token file as input, before anything is read",
       TokenCheck::kAtTheTrace,
       {.input_is_token_file = true, .read_error = "unreadable"},
       "out.CSV",
       "lookup",
       Kind::kTokenFileAsInput,
       "",
       {"stage token", "is token file"}},
      {"command line: the list before the name and the command",
       TokenCheck::kAtTheTrace,
       {.read_error = "unsupported file type: .doc"},
       "out.CSV",
       "lookup",
       Kind::kListRefused,
       "unsupported file type: .doc",
       Joined({token_at_trace, list})},
      {"command line: the name before the command",
       TokenCheck::kAtTheTrace,
       {},
       "out.CSV",
       "lookup",
       Kind::kNameRefused,
       "",
       Joined({token_at_trace, list})},
      {"command line: the command, compared exactly",
       TokenCheck::kAtTheTrace,
       {},
       "out.csv",
       "Phones",
       Kind::kUnknownCommand,
       "",
       Joined({token_at_trace, list, {"stage trace"}})},
      {"command line: the token is left to the trace",
       TokenCheck::kAtTheTrace,
       {.token_error = "token.txt is not a regular file"},
       "out.csv",
       "phones",
       Kind::kSaved,
       "",
       Joined({token_at_trace, list, traced})},
      {"panel: saved",
       TokenCheck::kFirst,
       {},
       "out.csv",
       "phones",
       Kind::kSaved,
       "",
       Joined({token_first, list, traced})},
      {"panel: the token file as input, before the token is touched",
       TokenCheck::kFirst,
       {.input_is_token_file = true},
       "out.csv",
       "phones",
       Kind::kTokenFileAsInput,
       "",
       {"stage token", "is token file"}},
      {"panel: the token before the list",
       TokenCheck::kFirst,
       {.token_error = "token.txt is not a regular file", .read_error = "unreadable"},
       "out.CSV",
       "lookup",
       Kind::kTokenRefused,
       "token.txt is not a regular file",
       {"stage token", "is token file", "get token"}},
      {"panel: a token that cannot be written back",
       TokenCheck::kFirst,
       {.store_error = "open token.txt: Permission denied", .read_error = "unreadable"},
       "out.csv",
       "phones",
       Kind::kTokenRefused,
       "open token.txt: Permission denied",
       token_first},
      {"panel: no token, nothing written back",
       TokenCheck::kFirst,
       {.token = ""},
       "out.csv",
       "phones",
       Kind::kSaved,
       "",
       Joined({{"stage token", "is token file", "get token"}, list, traced})},
      {"panel: the list before the command",
       TokenCheck::kFirst,
       {.read_error = "unreadable"},
       "out.csv",
       "lookup",
       Kind::kListRefused,
       "unreadable",
       Joined({token_first, list})},
      {"panel: an unknown command after the trace's stage began",
       TokenCheck::kFirst,
       {},
       "out.csv",
       "emails",
       Kind::kUnknownCommand,
       "",
       Joined({token_first, list, {"stage trace"}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so that a file saved by one cannot count in the next.
    testing::TempDir dir;
    std::vector<std::string> log;
    const std::string output = dir.File(c.output);
    // "in.txt" need not exist: the scripted operations ignore the path they are given.
    const TraceRequest request{"in.txt", output, c.command, c.token_check};
    const TraceOutcome outcome = RunTrace(request, Logged(c.script, log), [&log](const RunProgress& progress) {
      // Counts that move within a stage also come to this callback; they are left out, so the log
      // holds only the beginnings of stages beside the calls.
      if (!progress.begins) return;
      // Indexed by the stage's numeric value, so the names must keep the order of Stage: 0 is the
      // token, 3 the writing.
      constexpr const char* kNames[] = {"token", "list", "trace", "writing"};
      log.push_back(std::string("stage ") + kNames[static_cast<int>(progress.stage)]);
    });
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(outcome.error ? outcome.error->Text() : "", c.error);
    // The name trouble is set for a refused name and must be absent from every other outcome.
    EXPECT_EQ(outcome.name_trouble.has_value(), c.kind == Kind::kNameRefused);
    if (outcome.name_trouble) {
      EXPECT_EQ(outcome.name_trouble->kind, path::OutputNameTrouble::kExtension);
    }
    // The whole log is compared, so a call too many after a refusal fails the case just as a
    // missing one does.
    EXPECT_EQ(log, c.log);
    EXPECT_EQ(std::filesystem::exists(output), c.kind == Kind::kSaved);
    // Counts everything in the folder: one entry after a saved run, the output itself, and none
    // after a refusal. A temporary file left beside the output would make it two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()),
              c.kind == Kind::kSaved ? 1 : 0);
  }
}

// A stop asked for before the trace ends the run with nothing sent and the
// output's folder untouched.
TEST(RunRequestTest, AStopBeforeTheTraceSendsNothingAndTouchesNoFile) {
  testing::TempDir dir;
  std::vector<std::string> log;
  std::stop_source stop;
  // Requested before RunTrace starts, yet the log below still holds the token file check and the
  // reading of the list: RunTrace looks at the stop only once the trace's stage has begun, just
  // before it would send.
  stop.request_stop();
  const std::string output = dir.File("out.csv");
  // The progress function is empty, so no stages are reported and the log holds calls alone.
  const TraceOutcome outcome = RunTrace({"in.txt", output, "phones"}, Logged({}, log), {}, stop.get_token());
  EXPECT_EQ(outcome.kind, Kind::kStopped);
  EXPECT_EQ(outcome.records, 0u);
  EXPECT_EQ(log, (std::vector<std::string>{"is token file", "read"}));
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

// One callback carries the progress: each stage as it begins, the trace's
// counts as they move (the trace's tick), the counts the writing began with;
// the outcome has the counts the trace left.
TEST(RunRequestTest, TheCallbackFollowsTheStagesAndTheCounts) {
  testing::TempDir dir;
  std::vector<std::string> log, seen;
  // Only trace_phone is replaced below; the other operations stay scripted and still write to log.
  TraceOperations operations = Logged({}, log);
  operations.trace_phone = [](const table::NumberList& numbers, record::RecordSink& sink,
                              const tracers::TraceWatch& watch) -> ErrorOr<std::uint64_t> {
    watch.progress->SetTotal(numbers.size());
    // Called without a check for an empty function: RunTrace sets tick whenever it was given a
    // progress function, as it is here.
    watch.tick();
    watch.progress->AddSent(numbers.size());
    for (std::size_t i = 0; i < numbers.size(); ++i) sink.Take(record::PhoneTraceResponse{});
    watch.progress->AddRecords(numbers.size());
    // This tick samples the counts after both additions, which gives the entry "2 2/2 2"; the
    // first tick saw only the total and gave "2 0/2 0".
    watch.tick();
    return numbers.size();
  };
  const TraceOutcome outcome =
      RunTrace({"in.txt", dir.File("out.csv"), "phones"}, operations, [&seen](const RunProgress& progress) {
        // Each entry reads as the stage's number, "begins" for a beginning, numbers sent/total,
        // then records.
        seen.push_back(std::to_string(static_cast<int>(progress.stage)) + (progress.begins ? " begins " : " ") +
                       std::to_string(progress.counts.numbers_sent) + "/" +
                       std::to_string(progress.counts.numbers_total) + " " + std::to_string(progress.counts.records));
      });
  EXPECT_EQ(outcome.kind, Kind::kSaved);
  // The first three entries carry 0/0 0 because a stage begun before the trace reports empty
  // counts. The writing begins with a fresh sample of the trace's counts, hence 2/2 2.
  EXPECT_EQ(seen, (std::vector<std::string>{"0 begins 0/0 0", "1 begins 0/0 0", "2 begins 0/0 0", "2 0/2 0", "2 2/2 2",
                                            "3 begins 2/2 2"}));
  EXPECT_EQ(outcome.counts.numbers_total, 2u);
  EXPECT_EQ(outcome.counts.numbers_sent, 2u);
  EXPECT_EQ(outcome.counts.records, 2u);
  EXPECT_EQ(outcome.numbers_unsent, 0u);
}

}  // namespace
}  // namespace varnholt::run
