#include "gui/job/count_text.h"

#include "text/digit_groups.h"

namespace varnholt::gui {
namespace {

// What became of the records that arrived before the run ended, after the
// words that count them; empty when none had arrived. The same account as
// the command line's line after a failure or a stop (cli/kept_line.h).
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

}  // namespace

std::string GroupThousands(std::uint64_t value) { return text::GroupDigits(value, kThousandsSeparator); }

Plural PluralOf(std::uint64_t n) {
  const std::uint64_t tens = n % 100;
  const std::uint64_t ones = n % 10;
  if (tens >= 11 && tens <= 14) return Plural::kMany;
  if (ones == 1) return Plural::kOne;
  if (ones >= 2 && ones <= 4) return Plural::kFew;
  return Plural::kMany;
}

std::string RecordsReceived(std::uint64_t records) {
  const std::string n = GroupThousands(records);
  switch (PluralOf(records)) {
    case Plural::kOne: return "Получена " + n + " запись";
    case Plural::kFew: return "Получено " + n + " записи";
    case Plural::kMany: break;
  }
  return "Получено " + n + " записей";
}

std::string OfNumbers(std::uint64_t numbers) {
  // The genitive has one form for "one" and one for the rest.
  return GroupThousands(numbers) + (PluralOf(numbers) == Plural::kOne ? " номера" : " номеров");
}

std::string RecordsBeforeError(const run::TraceOutcome& outcome) {
  const std::string kept = WhatWasKept(outcome, "Получено записей до ошибки: ");
  return kept.empty() ? kept : "\n\n" + kept;
}

std::string RecordsAtStop(const run::TraceOutcome& outcome) {
  if (outcome.records == 0) return "Ни одной записи получено не было.";
  return WhatWasKept(outcome, "Получено записей: ");
}

}  // namespace varnholt::gui
