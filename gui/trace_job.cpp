#include "gui/trace_job.h"

#include <chrono>
#include <iostream>
#include <new>
#include <utility>

#include "gui/progress_text.h"
#include "path/output_name.h"
#include "run/run_trace.h"
#include "tracers/token.h"

namespace varnholt::gui {
namespace {

// How often the counts reach the window while a trace runs.
constexpr std::chrono::milliseconds kProgressInterval{250};

// What became of the records that arrived before the run ended, after the
// words that count them; empty when none had arrived. The same account as
// the command line's line after a failure or a stop.
std::string WhatWasKept(const run::TraceOutcome& outcome, std::string_view counted) {
  if (outcome.kept_path.empty()) {
    if (!outcome.keep_error) return {};
    return std::string(counted) + GroupThousands(outcome.records) +
           ". Сохранить их не удалось: " + outcome.keep_error->Text();
  }
  // Plural, then singular: "сохранены", "сохранена".
  const std::string done = outcome.delivered ? " записан" : " сохранен";
  std::string text = std::string(counted) + GroupThousands(outcome.records);
  if (outcome.kept == outcome.records) {
    text += ". Они" + done + "ы в ";
  } else if (outcome.kept == 0) {
    text += ". Ни одна из них не" + done + "а в ";
  } else if (outcome.kept == 1) {
    text += ". Первая из них" + done + "а в ";
  } else {
    text += ". Первые " + GroupThousands(outcome.kept) + " из них" + done + "ы в ";
  }
  text += outcome.kept_path;
  if (outcome.output_folder_refusal)
    text += " (папка выходного файла их не приняла: " + *outcome.output_folder_refusal + ")";
  return text;
}

// Added to an error dialog's message, after an empty line.
std::string KeptText(const run::TraceOutcome& outcome) {
  const std::string kept = WhatWasKept(outcome, "Получено записей до ошибки: ");
  return kept.empty() ? kept : "\n\n" + kept;
}

// The information dialog after a stop.
std::string StoppedText(const run::TraceOutcome& outcome) {
  if (outcome.records == 0) return "Ни одной записи получено не было.";
  return WhatWasKept(outcome, "Получено записей: ");
}

// Runs the steps of a job; the caller adds the final setBusy(false) so that no
// way out can skip it.
void RunSteps(const TraceJobParams& params, const TraceOperations& ops, TraceJobView& view, std::stop_token stop) {
  auto fail = [&view](std::string_view prefix, const Error& error, const run::TraceOutcome& outcome = {}) {
    view.ShowError(std::string(prefix) + error.Text() + KeptText(outcome));
    view.SetStatus("Ошибка");
  };

  view.SetStatus("Проверка credentials...");
  // Looked at before the token is rewritten: the rewrite makes a new file, and
  // another hard link of the old one would no longer be known for the token
  // file it still is.
  if (ops.is_token_file(params.input_path)) {
    view.ShowError("Входной файл — это файл токена доступа (" + std::string(tracers::kTokenFileName) +
                   "), а не список номеров: " + params.input_path);
    view.SetStatus("Ошибка");
    return;
  }
  auto token = ops.get_token();
  if (token.IsError()) return fail("Ошибка credentials: ", token.GetError());
  if (!token.Value().empty()) {
    // Rewriting the same bytes proves the token file is still writable before
    // the request goes out.
    if (auto stored = ops.store_token(token.Value()); stored.IsError()) {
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
  tracers::TraceProgress progress;
  auto next_report = std::chrono::steady_clock::now();
  run::RunWatch watch;
  watch.trace.progress = &progress;
  watch.trace.tick = [&] {
    const auto now = std::chrono::steady_clock::now();
    if (now < next_report) return;
    next_report = now + kProgressInterval;
    view.ShowProgress(progress.Sample());
  };
  watch.trace.stop = stop;
  watch.writing = [&] {
    view.ShowProgress(progress.Sample());
    view.SetStatus("Запись результатов...");
  };
  const run::TraceOutcome outcome = run::RunTraceWith(ops.trace_phone, numbers.Value(), params.output_name, watch);
  // Numbers that never went out are told where the command line tells them,
  // on standard output; the dialogs keep to the outcome itself.
  if (outcome.numbers_unsent > 0) std::cout << run::NotSentLine(outcome.numbers_unsent) << '\n' << std::flush;
  using Kind = run::TraceOutcome::Kind;
  switch (outcome.kind) {
    case Kind::kSaved:
      view.SetStatus("Готов");
      view.ShowInformation("Успех", "Результаты сохранены в:\n" + params.output_name);
      return;
    case Kind::kStopped:
      view.SetStatus("Остановлено");
      view.ShowInformation("Остановлено", StoppedText(outcome));
      return;
    case Kind::kTraceFailed: return fail("Ошибка трассировки: ", *outcome.error, outcome);
    case Kind::kOutputRefused:
    case Kind::kWriteFailed: return fail("Ошибка записи: ", *outcome.error, outcome);
  }
}

}  // namespace

std::optional<std::string> CheckTraceForm(std::string_view input_path, std::string_view output_name,
                                          std::string_view command) {
  if (input_path.empty()) return "Выберите входной файл";
  if (output_name.empty()) return "Укажите имя выходного файла";
  if (auto trouble = path::CheckOutputName(output_name)) {
    switch (trouble->kind) {
      case path::OutputNameTrouble::kExtension: return "Выходной файл должен иметь расширение .csv";
      case path::OutputNameTrouble::kWindowsDevice:
        return "Имя выходного файла зарезервировано в Windows (устройство " + std::string(trouble->what) +
               "): " + std::string(output_name);
      case path::OutputNameTrouble::kWindowsCharacter:
        return "Имя выходного файла содержит символ «" + std::string(trouble->what) +
               "», недопустимый в именах файлов Windows: " + std::string(output_name);
    }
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
