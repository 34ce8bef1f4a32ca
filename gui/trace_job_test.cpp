#include "gui/trace_job.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "path/windows_name.h"

namespace varnholt::gui {
namespace {

// The order under test is input, output name, then command. The Com1.csv row leaves the command
// empty on purpose: where Windows names are refused, the device name must win over the missing
// command, and elsewhere the same row must reach the command check.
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
      {" ", " .csv", "phones", nullptr},  // only the empty text is refused
      {"in.csv", "out.csv", "other", nullptr},  // the job itself refuses unknown commands
      // Names Windows keeps for itself: refused there before the command is looked at.
      {"in.csv", "C:/данные/Com1.csv", "", path::kRefuseWindowsNames
           ? "Имя выходного файла зарезервировано в Windows (устройство COM1): C:/данные/Com1.csv" : "Выберите команду"},
      {"in.csv", "out.csv:x.csv", "phones", path::kRefuseWindowsNames
           ? "Имя выходного файла содержит символ «:», недопустимый в именах файлов Windows: out.csv:x.csv" : nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.input) + " | " + c.output + " | " + c.command);
    auto refusal = checkTraceForm(c.input, c.output, c.command);
    if (c.refusal == nullptr) {
      // The streamed text is evaluated only when the expectation fails, which means a refusal is
      // present, so the dereference never meets an empty optional.
      EXPECT_FALSE(refusal.has_value()) << *refusal;
    } else {
      // The fallback turns a missing refusal into a readable mismatch instead of reading an empty
      // optional.
      EXPECT_EQ(refusal.value_or("(none)"), c.refusal);
    }
  }
}

// One log of everything the job does, operations and window changes alike, so
// that the order between them is checked too.
struct Recorder final : TraceJobView {
  std::vector<std::string> log;
  void setStatus(std::string text) override { log.push_back("status " + text); }
  void showError(std::string message) override { log.push_back("error " + message); }
  void showInformation(std::string title, std::string message) override {
    log.push_back("info " + title + " | " + message);
  }
  // No expected list contains "busy": the job only ends the busy state, and a setBusy(true) inside
  // it would fail every case.
  void setBusy(bool busy) override { log.push_back(busy ? "busy" : "idle"); }
};

// How each operation answers in one case. A null error text means that step succeeds, so a case
// names only what differs from a smooth run.
struct Script {
  std::string token;
  const char* storeError = nullptr;
  const char* readError = nullptr;
  const char* traceError = nullptr;
  // An empty result without an error, which is a different outcome from traceError.
  bool traceFindsNothing = false;
  const char* writeError = nullptr;
};

// Each lambda copies the script but holds the log by reference, so the log must outlive the
// returned operations, while the script need not.
TraceOperations scripted(const Script& script, std::vector<std::string>& log) {
  auto fail = [](const char* text) { return Error(text); };
  return TraceOperations{
      .getToken = [&log, script] { log.push_back("get token"); return script.token; },
      .storeToken = [&log, script, fail](std::string_view token) -> ErrorOr<void> {
        log.push_back("store " + std::string(token));
        // The call is logged before it can fail, so a failing step still appears in the expected
        // list, followed by the job's reaction.
        if (script.storeError) return fail(script.storeError);
        return {};
      },
      .readNumbers = [&log, script, fail](std::string_view path) -> ErrorOr<table::NumberList> {
        log.push_back("read " + std::string(path));
        if (script.readError) return fail(script.readError);
        // The blank second entry must reach the trace as it is: "trace 2" would become "trace 1"
        // if the job dropped it.
        return table::NumberList{"+79001112233", ""};
      },
      .tracePhone = [&log, script, fail](const table::NumberList& numbers)
          -> ErrorOr<std::vector<tracers::PhoneTraceResponse>> {
        log.push_back("trace " + std::to_string(numbers.size()));
        if (script.traceError) return fail(script.traceError);
        // One default record per number, so the two numbers read become "write 2" later; with
        // traceFindsNothing the job must still call the writer, giving "write 0".
        return std::vector<tracers::PhoneTraceResponse>(script.traceFindsNothing ? 0 : numbers.size());
      },
      .writeResults = [&log, script, fail](const std::vector<tracers::PhoneTraceResponse>& records,
                                           std::string_view path) -> ErrorOr<void> {
        log.push_back("write " + std::to_string(records.size()) + " " + std::string(path));
        if (script.writeError) return fail(script.writeError);
        return {};
      },
  };
}

TEST(RunTraceJobTest, EveryWayOutShowsItsOutcomeAndEndsIdle) {
  // Fits only cases whose token is demo:token. With an empty token the store entry is absent, so
  // that case spells out its list.
  const std::vector<std::string> tokenStep = {"status Проверка credentials...", "get token", "store demo:token"};
  const std::vector<std::string> readStep = {"status Чтение входного файла...", "read in.txt"};
  // Kept apart from "trace 2" because an unknown command is refused after this status is shown but
  // before any trace call.
  const std::vector<std::string> traceStart = {"status Выполнение трассировки (это может занять время)..."};
  // Flattens the shared steps and a case's own tail into one list, in the order given.
  auto join = [](std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  struct Case {
    const char* name;
    Script script;
    std::string command;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"success", {.token = "demo:token"}, "phones",
       join({tokenStep, readStep, traceStart,
             {"trace 2", "status Запись результатов...", "write 2 out dir/res.csv", "status Готов",
              "info Успех | Результаты сохранены в:\nout dir/res.csv", "idle"}})},
      {"no token: nothing stored, the job goes on", {.token = ""}, "phones",
       {"status Проверка credentials...", "get token", "status Чтение входного файла...", "read in.txt",
        traceStart[0], "trace 2", "status Запись результатов...", "write 2 out dir/res.csv", "status Готов",
        "info Успех | Результаты сохранены в:\nout dir/res.csv", "idle"}},
      {"token rewrite fails: the input is never read", {.token = "demo:token", .storeError = "open token.txt: Permission denied"},
       "phones",
       join({tokenStep, {"error Ошибка credentials: open token.txt: Permission denied", "status Ошибка", "idle"}})},
      {"input unreadable", {.token = "demo:token", .readError = "unsupported file type: .doc"}, "phones",
       join({tokenStep, readStep, {"error Ошибка чтения: unsupported file type: .doc", "status Ошибка", "idle"}})},
      {"unknown command keeps the trace status", {.token = "demo:token"}, "emails",
       join({tokenStep, readStep, traceStart, {"error Неизвестная команда", "idle"}})},
      {"command compared exactly", {.token = "demo:token"}, "Phones",
       join({tokenStep, readStep, traceStart, {"error Неизвестная команда", "idle"}})},
      {"trace fails: nothing written", {.token = "demo:token", .traceError = "сервис недоступен"}, "phones",
       join({tokenStep, readStep, traceStart,
             {"trace 2", "error Ошибка трассировки: сервис недоступен", "status Ошибка", "idle"}})},
      {"write fails", {.token = "demo:token", .traceFindsNothing = true, .writeError = "no records to write"}, "phones",
       join({tokenStep, readStep, traceStart,
             {"trace 2", "status Запись результатов...", "write 0 out dir/res.csv",
              "error Ошибка записи: no records to write", "status Ошибка", "idle"}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh recorder for each case keeps entries from leaking into the next, and it is declared
    // before the operations that refer to its log.
    Recorder recorder;
    TraceOperations operations = scripted(c.script, recorder.log);
    // These paths reappear in the expected entries, so change both together; the space in the
    // output path shows that it is passed on unsplit.
    runTraceJob(TraceJobParams{"in.txt", c.command, "out dir/res.csv"}, operations, recorder);
    EXPECT_EQ(recorder.log, c.expected);
  }
}

}  // namespace
}  // namespace varnholt::gui
