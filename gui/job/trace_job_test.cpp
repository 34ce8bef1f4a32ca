/*
 * Tests the form check with a table of inputs, and the job by running it whole in the test's own
 * thread against scripted operations. Scripted builds operations that write to the log of a
 * Recorder, which is also the job's view, so one vector holds calls and window changes in the
 * order they happened. The tests compare that log, whole or in part, with the expected lines. The
 * run between them is the real one from run/run_trace.h, so output files do appear, in a temporary
 * folder that serves as the current directory.
 */
#include "gui/job/trace_job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "path/windows_name.h"
#include "testing/system_reasons.h"
#include "testing/temp_dir.h"

namespace varnholt::gui {
namespace {

// Rows with several faults pin the order of the checks: with the output and the command both
// empty, the output's message must win. Swapping two checks in CheckTraceForm breaks such rows
// even though each check still works.
TEST(CheckTraceFormTest, RefusesTheFirstFailingCheckInOrder) {
  struct Case {
    const char* input;
    const char* output;
    const char* command;
    const char* refusal;  // nullptr: the job may start
  };
  const Case cases[] = {
      {"", "", "", "Выберите входной файл"},  // only the first failure is shown
      {"", "result.csv", "phones", "Выберите входной файл"},
      {"in.csv", "", "", "Укажите имя выходного файла"},
      {"in.csv", "result.CSV", "phones", "Выходной файл должен иметь расширение .csv"},
      {"in.csv", "out.csv.", "phones", "Выходной файл должен иметь расширение .csv"},
      {"in.csv", "out", "phones", "Выходной файл должен иметь расширение .csv"},
      {"in.csv", "data.csv\\out", "phones", "Выходной файл должен иметь расширение .csv"},
      {"in.csv", "out.csv ", "phones", "Выходной файл должен иметь расширение .csv"},  // nothing trimmed
      {"in.csv", "out.csv", "", "Выберите команду"},
      {"in.csv", "result.csv", "phones", nullptr},
      {"in.csv", "dir/out.csv", "phones", nullptr},
      {"in.csv", ".csv", "phones", nullptr},
      {" ", " .csv", "phones", nullptr},        // only the empty text is refused
      {"in.csv", "out.csv", "other", nullptr},  // the job itself refuses unknown commands
      // Names Windows keeps for itself: refused there before the command is looked at.
      {"in.csv", "C:/данные/Com1.csv", "",
       path::kRefuseWindowsNames ? "Имя выходного файла зарезервировано в Windows (устройство COM1): C:/данные/Com1.csv"
                                 : "Выберите команду"},
      {"in.csv", "out.csv:x.csv", "phones",
       path::kRefuseWindowsNames
           ? "Имя выходного файла содержит символ «:», недопустимый в именах файлов Windows: out.csv:x.csv"
           : nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.input) + " | " + c.output + " | " + c.command);
    auto refusal = CheckTraceForm(c.input, c.output, c.command);
    if (c.refusal == nullptr) {
      // The null row is handled apart because a null pointer cannot be compared as text below. The
      // streamed *refusal is evaluated only when the expectation fails, which is when the optional
      // holds a value.
      EXPECT_FALSE(refusal.has_value()) << *refusal;
    } else {
      // value_or turns a refusal that did not come into a readable mismatch instead of reading an
      // empty optional.
      EXPECT_EQ(refusal.value_or("(none)"), c.refusal);
    }
  }
}

// One log of everything the job does, operations and window changes alike, so
// that the order between them is checked too.
struct Recorder final : TraceJobView {
  std::vector<std::string> log;
  void SetStatus(std::string text) override { log.push_back("status " + text); }
  void ShowError(std::string message) override { log.push_back("error " + message); }
  void ShowInformation(std::string title, std::string message) override {
    log.push_back("info " + title + " | " + message);
  }
  void setBusy(bool busy) override { log.push_back(busy ? "busy" : "idle"); }
  void ShowProgress(const tracers::TraceCounts& counts) override {
    // Records against numbers, not numbers sent: two records for a list of two give "progress 2 of
    // 2".
    log.push_back("progress " + std::to_string(counts.records) + " of " + std::to_string(counts.numbers_total));
  }
};

// What the scripted operations answer in one case. A null error text means that the step succeeds,
// so a case names just the fields in which it differs from a run that goes well.
struct Script {
  bool input_is_token_file = false;
  std::string token;
  const char* token_error = nullptr;  // the token file is refused
  const char* store_error = nullptr;
  const char* read_error = nullptr;
  const char* trace_error = nullptr;
  bool trace_finds_nothing = false;
  bool trace_runs_out_of_memory = false;
  // Records that arrive before the trace error, or before the user's stop.
  std::size_t records_before_the_end = 0;
  // Looked at before trace_error and the out-of-memory flag, so a script that sets several of them
  // ends as a stop.
  bool user_stops = false;
};

// Each function logs its call before it answers, so a step that fails still leaves its line. The
// script is copied into the functions and may be a temporary; log and stop are held by reference
// and must outlive the returned operations.
TraceOperations Scripted(const Script& script, std::vector<std::string>& log, std::stop_source& stop) {
  auto fail = [](const char* text) { return Error(text); };
  return TraceOperations{
      .is_token_file =
          [&log, script](std::string_view path) {
            log.push_back("is token file " + std::string(path));
            return script.input_is_token_file;
          },
      .get_token = [&log, script, fail]() -> ErrorOr<std::string> {
        log.push_back("get token");
        if (script.token_error) return fail(script.token_error);
        // An empty token is a success, not an error; the "no token" case expects the job to go on
        // without a store line.
        return script.token;
      },
      .store_token = [&log, script, fail](std::string_view token) -> ErrorOr<void> {
        log.push_back("store " + std::string(token));
        if (script.store_error) return fail(script.store_error);
        return {};
      },
      .read_numbers = [&log, script, fail](std::string_view path) -> ErrorOr<table::NumberList> {
        log.push_back("read " + std::string(path));
        if (script.read_error) return fail(script.read_error);
        // The second number is empty and still counts: the cases expect "trace 2", so the list
        // must reach the trace unfiltered.
        return table::NumberList{"+79001112233", ""};
      },
      .trace_phone = [&log, &stop, script, fail](const table::NumberList& numbers, record::RecordSink& sink,
                                                 const tracers::TraceWatch& watch) -> ErrorOr<std::uint64_t> {
        log.push_back("trace " + std::to_string(numbers.size()));
        // These records go to the sink without being added to watch.progress. What the dialogs say
        // of them, such as "Получено записей: 5", therefore comes from what the sink took, not
        // from the progress counts.
        for (std::size_t i = 0; i < script.records_before_the_end; ++i) sink.Take(record::PhoneTraceResponse{});
        if (script.user_stops) {
          stop.request_stop();
          // Checks that the token given to runTraceJob is the one the trace watches. The error
          // returned next is what a broken-off transfer would give; the cases expect "Остановлено"
          // all the same, so the stop must outrank it.
          EXPECT_TRUE(watch.stop.stop_requested());
          return fail("ошибка чтения ответа: stopped");
        }
        if (script.trace_error) return fail(script.trace_error);
        // Leaves through the run as an exception, to reach the handler in runTraceJob. That
        // handler must show the message and still let setBusy(false) follow.
        if (script.trace_runs_out_of_memory) throw std::bad_alloc();
        // With nothing found, the total and the sent count below are still 2, which gives
        // "progress 0 of 2"; the run then refuses to write an empty result.
        const std::size_t records = script.trace_finds_nothing ? 0 : numbers.size();
        watch.progress->SetTotal(numbers.size());
        watch.progress->AddSent(numbers.size());
        for (std::size_t i = 0; i < records; ++i) sink.Take(record::PhoneTraceResponse{});
        watch.progress->AddRecords(records);
        return records;
      },
  };
}

// Compares the whole log of each case, so an extra call, a missing one or two in the wrong order
// fails it. A new status text or a new step in the run has to be added to the expected lines here.
TEST(RunTraceJobTest, EveryWayOutShowsItsOutcomeAndEndsIdle) {
  const std::vector<std::string> token_step = {"status Проверка credentials...", "is token file in.txt", "get token",
                                               "store demo:token"};
  const std::vector<std::string> read_step = {"status Чтение входного файла...", "read in.txt"};
  // Kept as a list of one so that join takes it like the others; the "no token" case, which cannot
  // use token_step because of its store line, picks the text out by index.
  const std::vector<std::string> trace_start = {"status Выполнение трассировки (это может занять время)..."};
  auto join = [](std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  struct Case {
    const char* name;
    Script script;
    std::string command;
    std::string output;
    std::vector<std::string> expected;
  };
  // A good run has one progress line although StageView can also report during the trace.
  // StageView always shows the counts when the writing stage begins, just before "Запись
  // результатов...", so that line is the one expected here. Runs that end before writing have
  // none.
  const Case cases[] = {
      {"success",
       {.token = "demo:token"},
       "phones",
       "out dir/res.csv",
       join({token_step,
             read_step,
             trace_start,
             {"trace 2", "progress 2 of 2", "status Запись результатов...", "status Готов",
              "info Успех | Результаты сохранены в:\nout dir/res.csv", "idle"}})},
      {"no token: nothing stored, the job goes on",
       {.token = ""},
       "phones",
       "out dir/res.csv",
       {"status Проверка credentials...", "is token file in.txt", "get token", "status Чтение входного файла...",
        "read in.txt", trace_start[0], "trace 2", "progress 2 of 2", "status Запись результатов...", "status Готов",
        "info Успех | Результаты сохранены в:\nout dir/res.csv", "idle"}},
      {"token file refused: nothing stored, the input is never read",
       {.token = "demo:token", .token_error = "token.txt is not a regular file"},
       "phones",
       "out dir/res.csv",
       {"status Проверка credentials...", "is token file in.txt", "get token",
        "error Ошибка credentials: token.txt is not a regular file", "status Ошибка", "idle"}},
      {"the input is the token file: the token is neither rewritten nor read as a list",
       {.input_is_token_file = true, .token = "demo:token"},
       "phones",
       "out dir/res.csv",
       {"status Проверка credentials...", "is token file in.txt",
        "error Входной файл — это файл токена доступа (token.txt), а не список номеров: in.txt", "status Ошибка",
        "idle"}},
      {"token rewrite fails: the input is never read",
       {.token = "demo:token", .store_error = "open token.txt: Permission denied"},
       "phones",
       "out dir/res.csv",
       join({token_step, {"error Ошибка credentials: open token.txt: Permission denied", "status Ошибка", "idle"}})},
      {"input unreadable",
       {.token = "demo:token", .read_error = "unsupported file type: .doc"},
       "phones",
       "out dir/res.csv",
       join({token_step, read_step, {"error Ошибка чтения: unsupported file type: .doc", "status Ошибка", "idle"}})},
      {"unknown command keeps the trace status",
       {.token = "demo:token"},
       "emails",
       "out dir/res.csv",
       join({token_step, read_step, trace_start, {"error Неизвестная команда", "idle"}})},
      {"command compared exactly",
       {.token = "demo:token"},
       "Phones",
       "out dir/res.csv",
       join({token_step, read_step, trace_start, {"error Неизвестная команда", "idle"}})},
      {"trace fails: nothing written",
       {.token = "demo:token", .trace_error = "сервис недоступен"},
       "phones",
       "out dir/res.csv",
       join({token_step,
             read_step,
             trace_start,
             {"trace 2", "error Ошибка трассировки: сервис недоступен", "status Ошибка", "idle"}})},
      {"trace breaks off: what arrived is kept",
       {.token = "demo:token", .trace_error = "ошибка чтения ответа: cut", .records_before_the_end = 1234},
       "phones",
       "out dir/res.csv",
       join({token_step,
             read_step,
             trace_start,
             {"trace 2",
              "error Ошибка трассировки: ошибка чтения ответа: cut\n\nПолучено записей до ошибки: 1\u00a0234. "
              "Они сохранены в out dir/res.partial.csv",
              "status Ошибка", "idle"}})},
      {"stopped with records",
       {.token = "demo:token", .records_before_the_end = 5, .user_stops = true},
       "phones",
       "out dir/res.csv",
       join({token_step,
             read_step,
             trace_start,
             {"trace 2", "status Остановлено",
              "info Остановлено | Получено записей: 5. Они сохранены в out dir/res.partial.csv", "idle"}})},
      {"stopped before any record",
       {.token = "demo:token", .user_stops = true},
       "phones",
       "out dir/res.csv",
       join({token_step,
             read_step,
             trace_start,
             {"trace 2", "status Остановлено", "info Остановлено | Ни одной записи получено не было.", "idle"}})},
      {"no records: nothing written",
       {.token = "demo:token", .trace_finds_nothing = true},
       "phones",
       "out dir/res.csv",
       join({token_step,
             read_step,
             trace_start,
             {"trace 2", "progress 0 of 2", "status Запись результатов...", "error Ошибка записи: empty slice",
              "status Ошибка", "idle"}})},
      {"memory runs out: the window lives on",
       {.token = "demo:token", .trace_runs_out_of_memory = true},
       "phones",
       "out dir/res.csv",
       join({token_step,
             read_step,
             trace_start,
             {"trace 2", "error Недостаточно памяти для этой задачи", "status Ошибка", "idle"}})},
      {"output folder missing: refused before anything is sent",
       {.token = "demo:token"},
       "phones",
       "missing/res.csv",
       join({token_step,
             read_step,
             trace_start,
             {"error Ошибка записи: failed to create file: open missing/res.csv: " + testing::MissingFolderReason(),
              "status Ошибка", "idle"}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    // Lets the cases use relative paths, which also appear in the expected messages. Declared
    // after dir, so it is destroyed before it.
    testing::ScopedCurrentDir in_dir(dir.Path());
    // The "missing" folder of the last case is deliberately not created, nor is in.txt in any
    // case: the scripted read_numbers answers for it.
    std::filesystem::create_directory(dir.Path() / "out dir");
    Recorder recorder;
    // A stop request cannot be withdrawn, so each case needs a source of its own; a shared one
    // would stop the cases that follow a stopped one.
    std::stop_source stop;
    TraceOperations operations = Scripted(c.script, recorder.log, stop);
    // Returns after the job's last call on the view, so the log can be read at once without
    // waiting.
    runTraceJob(TraceJobParams{"in.txt", c.command, c.output}, operations, recorder, stop.get_token());
    EXPECT_EQ(recorder.log, c.expected);
    // The result file exists exactly when the job succeeded, the kept rows
    // exactly when some arrived before the end, and nothing else beside them.
    const bool succeeded = c.expected.back() == "idle" && c.expected[c.expected.size() - 2].starts_with("info Успех");
    const bool kept = c.script.records_before_the_end > 0;
    EXPECT_EQ(std::filesystem::exists(dir.Path() / "out dir/res.csv"), succeeded);
    EXPECT_EQ(std::filesystem::exists(dir.Path() / "out dir/res.partial.csv"), kept);
    // Counts the entries of the folder, so a leftover under some other name fails too. Success
    // gives 1, a trace cut after 1234 records gives 1 (the partial file), and a refused token
    // gives 0.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path() / "out dir"),
                            std::filesystem::directory_iterator()),
              (succeeded ? 1 : 0) + (kept ? 1 : 0));
  }
}

// The count of numbers the transfer never took goes to standard output, as
// the command line's does, after the run; the dialog shows the error alone.
TEST(RunTraceJobTest, NumbersNeverSentAreCountedOnStandardOutput) {
  testing::TempDir dir;
  testing::ScopedCurrentDir in_dir(dir.Path());
  std::ostringstream printed;
  // Keeps the real buffer, to be put back below, while std::cout writes into printed.
  std::streambuf* const standard_output = std::cout.rdbuf(printed.rdbuf());
  Recorder recorder;
  std::stop_source stop;
  TraceOperations operations = Scripted({.token = "demo:token"}, recorder.log, stop);
  operations.trace_phone = [&](const table::NumberList& numbers, record::RecordSink&,
                               const tracers::TraceWatch& watch) -> ErrorOr<std::uint64_t> {
    // The list has 2 numbers, so the total is 1002; with 1 sent, 1001 are left, printed as
    // "1,001".
    watch.progress->SetTotal(numbers.size() + 1000);
    watch.progress->AddSent(1);
    // Marks the end of the trace in the same stream, so the comparison also shows that the count
    // is printed after it.
    printed << "(traced)\n";
    return Error("ошибка выполнения запроса: POST x: Connection refused");
  };
  runTraceJob(TraceJobParams{"in.txt", "phones", "res.csv"}, operations, recorder, stop.get_token());
  // Must come before the assertions: ASSERT_GE leaves the function when it fails, and std::cout
  // would be left pointing into the destroyed printed.
  std::cout.rdbuf(standard_output);
  EXPECT_EQ(printed.str(), "(traced)\n1,001 numbers were not sent\n");
  ASSERT_GE(recorder.log.size(), 3u);
  // The log ends with the error, "status Ошибка" and "idle", so the dialog is third from the end.
  // The size check before it keeps the unsigned subtraction from wrapping.
  EXPECT_EQ(recorder.log[recorder.log.size() - 3],
            "error Ошибка трассировки: ошибка выполнения запроса: POST x: Connection refused");
}

#ifndef _WIN32
// Rows that went straight into a device went there: the stop counts them, and
// does not claim that none arrived.
TEST(RunTraceJobTest, AStopWritingIntoADeviceCountsWhatArrived) {
  testing::TempDir dir;
  testing::ScopedCurrentDir in_dir(dir.Path());
  // The link gives the device a name ending in .csv, which the output name check demands.
  std::filesystem::create_symlink("/dev/null", dir.Path() / "null.csv");
  Recorder recorder;
  std::stop_source stop;
  TraceOperations operations =
      Scripted({.token = "demo:token", .records_before_the_end = 5, .user_stops = true}, recorder.log, stop);
  runTraceJob(TraceJobParams{"in.txt", "phones", "null.csv"}, operations, recorder, stop.get_token());
  ASSERT_GE(recorder.log.size(), 2u);
  // Second from the end, just before "idle". "записаны" rather than "сохранены" shows that the
  // outcome was marked as delivered.
  EXPECT_EQ(recorder.log[recorder.log.size() - 2], "info Остановлено | Получено записей: 5. Они записаны в null.csv");
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "null.partial.csv"));
}
#endif

// The dialog says what the command line's line says (cli/kept_line.h): where
// the rows went when the output's folder could not take them, and how many of
// them a write that failed part-way got out.
TEST(RunTraceJobTest, TheDialogSaysWhereTheRowsWentAndHowMany) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows lets no folder go while the run holds its new file open in it, and has no /dev/full";
#else
  testing::TempDir dir;
  testing::ScopedCurrentDir in_dir(dir.Path());
  // The expected message names the fallback file by its absolute path. It is built from the
  // current directory, whose spelling may differ from dir.Path() when that leads through a
  // symbolic link.
  const std::string here = std::filesystem::current_path().string();
  std::filesystem::create_directory(dir.Path() / "out dir");
  std::filesystem::create_symlink("/dev/full", dir.Path() / "full.csv");
  struct Case {
    const char* name;
    const char* output;
    bool remove_folder;  // the output's folder goes while the answer comes
    // False for the full device: there the trace succeeds with 3 records and the write is what
    // fails, so the message begins with "Ошибка записи" and none of the rows counts as written.
    bool fails;          // the trace breaks off
    std::string error;
  } cases[] = {
      {"the folder went meanwhile", "out dir/res.csv", true, true,
       "error Ошибка трассировки: ошибка чтения ответа: cut\n\nПолучено записей до ошибки: 3. Они сохранены в " + here +
           "/res.partial.csv (папка выходного файла их не приняла: " + testing::MissingFolderReason() + ")"},
      {"a device with no room", "full.csv", false, false,
       "error Ошибка записи: failed to write file: write full.csv: No space left on device\n\nПолучено записей до "
       "ошибки: 3. Ни одна из них не записана в full.csv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder recorder;
    // These operations log nothing, so the recorder holds window changes alone. The functions
    // refer to c and dir and are used within this iteration.
    TraceOperations operations{
        .is_token_file = [](std::string_view) { return false; },
        .get_token = []() -> ErrorOr<std::string> { return std::string(); },
        .store_token = [](std::string_view) -> ErrorOr<void> { return {}; },
        .read_numbers = [](std::string_view) -> ErrorOr<table::NumberList> { return table::NumberList{"1"}; },
        .trace_phone = [&](const table::NumberList&, record::RecordSink& sink,
                           const tracers::TraceWatch&) -> ErrorOr<std::uint64_t> {
          for (int i = 0; i < 3; ++i) sink.Take(record::PhoneTraceResponse{});
          // Goes after the records and before the trace returns. Had it gone earlier, before the
          // trace, the run would have refused the output at once, as in the missing-folder case
          // above, and there would be no rows to keep.
          if (c.remove_folder) std::filesystem::remove_all(dir.Path() / "out dir");
          if (c.fails) return Error("ошибка чтения ответа: cut");
          // Agrees with the 3 records given to the sink, though the list has a single number:
          // records are not counted per number.
          return std::uint64_t{3};
        },
    };
    runTraceJob(TraceJobParams{"in.txt", "phones", c.output}, operations, recorder);
    // Looks for the one dialog line and leaves the statuses to the test of every way out; on
    // failure the whole log is printed.
    EXPECT_NE(std::find(recorder.log.begin(), recorder.log.end(), c.error), recorder.log.end())
        << ::testing::PrintToString(recorder.log);
  }
#endif
}

}  // namespace
}  // namespace varnholt::gui
