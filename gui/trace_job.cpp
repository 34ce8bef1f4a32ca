#include "gui/trace_job.h"

#include <chrono>
#include <new>
#include <utility>

#include "path/file_extension.h"
#include "path/windows_name.h"
#include "writer/result_file.h"

namespace varnholt::gui {
namespace {

// How often the counts reach the window while a trace runs.
constexpr std::chrono::milliseconds kProgressInterval{250};

// Runs the steps of a job; the caller adds the final setBusy(false) so that no
// way out can skip it.
void RunSteps(const TraceJobParams& params, const TraceOperations& ops, TraceJobView& view, std::stop_token stop) {
  auto fail = [&view](std::string_view prefix, const Error& error) {
    view.ShowError(std::string(prefix) + error.Text());
    view.SetStatus("Ошибка");
  };

  view.SetStatus("Проверка credentials...");
  if (std::string token = ops.get_token(); !token.empty()) {
    // Rewriting the same bytes proves the token file is still writable before
    // the request goes out.
    if (auto stored = ops.store_token(token); stored.IsError()) {
      return fail("Ошибка credentials: ", stored.GetError());
    }
  }

  view.SetStatus("Чтение входного файла...");
  auto numbers = ops.read_numbers(params.input_path);
  if (numbers.IsError()) return fail("Ошибка чтения: ", numbers.GetError());

  view.SetStatus("Выполнение трассировки (это может занять время)...");
  if (params.command != "phones") {
    // The status keeps the trace step's text on this way out.
    view.ShowError("Неизвестная команда");
    return;
  }
  writer::ResultFile results(params.output_name);
  tracers::TraceProgress progress;
  auto next_report = std::chrono::steady_clock::now();
  const tracers::TraceWatch watch{&progress,
                                  [&] {
                                    const auto now = std::chrono::steady_clock::now();
                                    if (now < next_report) return;
                                    next_report = now + kProgressInterval;
                                    view.ShowProgress(progress.Sample());
                                  },
                                  stop};
  auto traced = ops.trace_phone(numbers.Value(), results, watch);
  // Closed mid-run: the output stays as it was, and there is nobody to tell.
  if (stop.stop_requested()) return;
  if (traced.IsError()) return fail("Ошибка трассировки: ", traced.GetError());
  view.ShowProgress(progress.Sample());

  view.SetStatus("Запись результатов...");
  if (auto written = results.Commit(); written.IsError()) return fail("Ошибка записи: ", written.GetError());

  view.SetStatus("Готов");
  view.ShowInformation("Успех", "Результаты сохранены в:\n" + params.output_name);
}

}  // namespace

std::optional<std::string> CheckTraceForm(std::string_view input_path, std::string_view output_name,
                                          std::string_view command) {
  if (input_path.empty()) return "Выберите входной файл";
  if (output_name.empty()) return "Укажите имя выходного файла";
  if (path::FileExtension(output_name) != ".csv") return "Выходной файл должен иметь расширение .csv";
  if (auto trouble = path::FindWindowsNameTrouble(output_name); trouble && path::kRefuseWindowsNames) {
    return trouble->kind == path::WindowsNameTrouble::kDevice
               ? "Имя выходного файла зарезервировано в Windows (устройство " + std::string(trouble->what) +
                     "): " + std::string(output_name)
               : "Имя выходного файла содержит символ «" + std::string(trouble->what) +
                     "», недопустимый в именах файлов Windows: " + std::string(output_name);
  }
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
