#include "gui/job/trace_job.h"

#include <chrono>
#include <iostream>
#include <new>
#include <utility>

#include "gui/job/count_text.h"
#include "path/output_name.h"
#include "run/run_trace.h"
#include "tracers/token.h"

namespace varnholt::gui {
namespace {

// How often the counts reach the window while a trace runs.
constexpr std::chrono::milliseconds kProgressInterval{250};

// The refusal of an output name, as the form and the job show it.
std::string NameRefusal(const path::OutputNameTrouble& trouble, std::string_view output_name) {
  switch (trouble.kind) {
    case path::OutputNameTrouble::kExtension: break;
    case path::OutputNameTrouble::kWindowsDevice:
      return "Имя выходного файла зарезервировано в Windows (устройство " + std::string(trouble.what) +
             "): " + std::string(output_name);
    case path::OutputNameTrouble::kWindowsCharacter:
      return "Имя выходного файла содержит символ «" + std::string(trouble.what) +
             "», недопустимый в именах файлов Windows: " + std::string(output_name);
  }
  return "Выходной файл должен иметь расширение .csv";
}

// The status of each stage as it begins, and the counts while the trace runs.
class StageView {
 public:
  explicit StageView(TraceJobView& view) : view_(view) {}

  void operator()(const run::RunProgress& progress) {
    switch (progress.stage) {
      case run::Stage::kToken: view_.SetStatus("Проверка credentials..."); return;
      case run::Stage::kList: view_.SetStatus("Чтение входного файла..."); return;
      case run::Stage::kTrace:
        if (progress.begins) {
          view_.SetStatus("Выполнение трассировки (это может занять время)...");
          next_report_ = std::chrono::steady_clock::now();
          return;
        }
        if (const auto now = std::chrono::steady_clock::now(); now >= next_report_) {
          next_report_ = now + kProgressInterval;
          view_.ShowProgress(progress.counts);
        }
        return;
      case run::Stage::kWriting:
        view_.ShowProgress(progress.counts);
        view_.SetStatus("Запись результатов...");
        return;
    }
  }

 private:
  TraceJobView& view_;
  std::chrono::steady_clock::time_point next_report_;
};

// Runs the job's run and words its outcome; the caller adds the final
// setBusy(false) so that no way out can skip it.
void RunSteps(const TraceJobParams& params, const TraceOperations& ops, TraceJobView& view, std::stop_token stop) {
  auto fail = [&view](std::string message) {
    view.ShowError(std::move(message));
    view.SetStatus("Ошибка");
  };
  const run::TraceRequest request{params.input_path, params.output_name, params.command, run::TokenCheck::kFirst};
  const run::TraceOutcome outcome = run::RunTrace(request, ops, StageView(view), std::move(stop));
  // Numbers that never went out are told where the command line tells them,
  // on standard output; the dialogs keep to the outcome itself.
  if (outcome.numbers_unsent > 0) std::cout << run::NotSentLine(outcome.numbers_unsent) << '\n' << std::flush;
  using Kind = run::TraceOutcome::Kind;
  switch (outcome.kind) {
    case Kind::kSaved:
      view.SetStatus("Готов");
      view.ShowInformation("Успех", "Результаты сохранены в:\n" + params.output_name);
      return;
    case Kind::kTokenFileAsInput:
      return fail("Входной файл — это файл токена доступа (" + std::string(tracers::kTokenFileName) +
                  "), а не список номеров: " + params.input_path);
    case Kind::kTokenRefused: return fail("Ошибка credentials: " + outcome.error->Text());
    case Kind::kListRefused: return fail("Ошибка чтения: " + outcome.error->Text());
    case Kind::kNameRefused: return fail(NameRefusal(*outcome.name_trouble, params.output_name));
    case Kind::kUnknownCommand:
      // The status keeps the trace step's text on this way out.
      view.ShowError("Неизвестная команда");
      return;
    case Kind::kStopped:
      view.SetStatus("Остановлено");
      view.ShowInformation("Остановлено", RecordsAtStop(outcome));
      return;
    case Kind::kTraceFailed: return fail("Ошибка трассировки: " + outcome.error->Text() + RecordsBeforeError(outcome));
    case Kind::kOutputRefused:
    case Kind::kWriteFailed: return fail("Ошибка записи: " + outcome.error->Text() + RecordsBeforeError(outcome));
  }
}

}  // namespace

std::optional<std::string> CheckTraceForm(std::string_view input_path, std::string_view output_name,
                                          std::string_view command) {
  if (input_path.empty()) return "Выберите входной файл";
  if (output_name.empty()) return "Укажите имя выходного файла";
  if (auto trouble = path::CheckOutputName(output_name)) return NameRefusal(*trouble, output_name);
  if (command.empty()) return "Выберите команду";
  return std::nullopt;
}

void runTraceJob(const TraceJobParams& params, const TraceOperations& operations, TraceJobView& view,
                 std::stop_token stop) {
  try {
    RunSteps(params, operations, view, stop);
  } catch (const std::bad_alloc&) {
    // Whatever step ran out has let go of its memory by now.
    view.ShowError("Недостаточно памяти для этой задачи");
    view.SetStatus("Ошибка");
  }
  view.setBusy(false);
}

}  // namespace varnholt::gui
