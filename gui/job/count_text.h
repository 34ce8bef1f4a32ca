// The panel's counts in Russian, all worded here: the busy look's
// (gui/widgets/progress_text.h) and the records that the stop and error dialogs
// account for (gui/job/trace_job.cpp). The command line's English counts are
// text::CountInEnglish.
//
// Thousands are grouped by a no-break space (U+00A0), so a line that wraps
// never splits a number; nouns and verbs agree with their numbers in one of
// Russian's three forms (PluralOf). Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "run/run_trace.h"

namespace varnholt::gui {

// The separator between groups of three digits.
inline constexpr const char* kThousandsSeparator = "\xC2\xA0";

// 1234567 -> "1 234 567", with no-break spaces.
std::string GroupThousands(std::uint64_t value);

// Russian counts take one of three forms: 1, 21, 101 (one); 2-4, 22-24 (few);
// 0, 5-20, 25-30, 111-114 (many).
enum class Plural { kOne, kFew, kMany };
Plural PluralOf(std::uint64_t n);

// "Получена 1 запись", "Получено 2 записи", "Получено 5 записей"
std::string RecordsReceived(std::uint64_t records);

// What follows "из" (which takes the genitive): "1 номера", "21 номера",
// "5 номеров".
std::string OfNumbers(std::uint64_t numbers);

// The error dialog's account of the records that had arrived before the
// failure and where they went, after an empty line; empty when none had
// arrived: "\n\nПолучено записей до ошибки: 300. Они сохранены в out.partial.csv".
std::string RecordsBeforeError(const run::TraceOutcome& outcome);

// The stop dialog's message: the records that had arrived and where they went.
// "Получено записей: 300. Первые 46 из них сохранены в out.partial.csv"
std::string RecordsAtStop(const run::TraceOutcome& outcome);

}  // namespace varnholt::gui
