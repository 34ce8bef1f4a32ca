#include "gui/trace_job.h"

#include <utility>

#include "path/file_extension.h"
#include "path/windows_name.h"

namespace varnholt::gui {
namespace {

// Runs the steps of a job; the caller adds the final setBusy(false) so that no
// way out can skip it.
void runSteps(const TraceJobParams& params, const TraceOperations& ops, TraceJobView& view) {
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
  auto records = ops.tracePhone(numbers.Value());
  if (records.IsError()) return fail("Ошибка трассировки: ", records.GetError());

  view.setStatus("Запись результатов...");
  if (auto written = ops.writeResults(records.Value(), params.outputName); written.IsError()) {
    return fail("Ошибка записи: ", written.GetError());
  }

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

void runTraceJob(const TraceJobParams& params, const TraceOperations& operations, TraceJobView& view) {
  runSteps(params, operations, view);
  view.setBusy(false);
}

}  // namespace varnholt::gui
