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
void runSteps(const TraceJobParams& params, const TraceOperations& ops, TraceJobView& view, std::stop_token stop) {
  auto fail = [&view](std::string_view prefix, const Error& error) {
    view.showError(std::string(prefix) + error.Text());
    view.setStatus("Ошибка");
  };

  view.setStatus("Проверка credentials...");
  if (std::string token = ops.getToken(); !token.empty()) {
    // Rewriting the same bytes proves the token file is still writable before
    // the request goes out.
    if (auto stored = ops.storeToken(token); stored.IsError()) {
      return fail("Ошибка credentials: ", stored.GetError());
    }
  }

  view.setStatus("Чтение входного файла...");
  auto numbers = ops.readNumbers(params.inputPath);
  if (numbers.IsError()) return fail("Ошибка чтения: ", numbers.GetError());

  view.setStatus("Выполнение трассировки (это может занять время)...");
  if (params.command != "phones") {
    // The status keeps the trace step's text on this way out.
    view.showError("Неизвестная команда");
    return;
  }
  writer::ResultFile results(params.outputName);
  tracers::TraceProgress progress;
  auto next_report = std::chrono::steady_clock::now();
  const tracers::TraceWatch watch{&progress,
                                  [&] {
                                    const auto now = std::chrono::steady_clock::now();
                                    if (now < next_report) return;
                                    next_report = now + kProgressInterval;
                                    view.showProgress(progress.Sample());
                                  },
                                  stop};
  auto traced = ops.tracePhone(numbers.Value(), results, watch);
  // Closed mid-run: the output stays as it was, and there is nobody to tell.
  if (stop.stop_requested()) return;
  if (traced.IsError()) return fail("Ошибка трассировки: ", traced.GetError());
  view.showProgress(progress.Sample());

  view.setStatus("Запись результатов...");
  if (auto written = results.Commit(); written.IsError()) return fail("Ошибка записи: ", written.GetError());

  view.setStatus("Готов");
  view.showInformation("Успех", "Результаты сохранены в:\n" + params.outputName);
}

}  // namespace

std::optional<std::string> checkTraceForm(std::string_view inputPath, std::string_view outputName,
                                          std::string_view command) {
  if (inputPath.empty()) return "Выберите входной файл";
  if (outputName.empty()) return "Укажите имя выходного файла";
  if (path::FileExtension(outputName) != ".csv") return "Выходной файл должен иметь расширение .csv";
  if (auto trouble = path::FindWindowsNameTrouble(outputName); trouble && path::kRefuseWindowsNames) {
    return trouble->kind == path::WindowsNameTrouble::kDevice
               ? "Имя выходного файла зарезервировано в Windows (устройство " + std::string(trouble->what) +
                     "): " + std::string(outputName)
               : "Имя выходного файла содержит символ «" + std::string(trouble->what) +
                     "», недопустимый в именах файлов Windows: " + std::string(outputName);
  }
  if (command.empty()) return "Выберите команду";
  return std::nullopt;
}

void runTraceJob(const TraceJobParams& params, const TraceOperations& operations, TraceJobView& view,
                 std::stop_token stop) {
  try {
    runSteps(params, operations, view, stop);
  } catch (const std::bad_alloc&) {
    // Whatever step ran out has let go of its memory by now.
    view.showError("Недостаточно памяти для этой задачи");
    view.setStatus("Ошибка");
  }
  view.setBusy(false);
}

}  // namespace varnholt::gui
