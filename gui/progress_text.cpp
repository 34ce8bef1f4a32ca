/*
 * Words a trace's counts in Russian. Each count is grouped into thousands for display, while
 * PluralOf looks at the raw number to choose the form of the noun beside it.
 */
#include "gui/progress_text.h"

#include "text/digit_groups.h"

namespace varnholt::gui {
namespace {

// Russian counts take one of three forms: 1, 21, 101 (one); 2-4, 22-24 (few);
// 0, 5-20, 25-30, 111-114 (many).
enum class Plural { kOne, kFew, kMany };

Plural PluralOf(std::uint64_t n) {
  const std::uint64_t tens = n % 100;
  const std::uint64_t ones = n % 10;
  // Tested before the last digit, which would mislead here: 111 leaves tens at 11 and is kMany,
  // though ones is 1.
  if (tens >= 11 && tens <= 14) return Plural::kMany;
  if (ones == 1) return Plural::kOne;
  if (ones >= 2 && ones <= 4) return Plural::kFew;
  return Plural::kMany;
}

}  // namespace

std::string GroupThousands(std::uint64_t value) { return text::GroupDigits(value, kThousandsSeparator); }

std::string SentText(const tracers::TraceCounts& counts) {
  // "из" takes the genitive: из 1 номера, из 5 номеров.
  const char* noun = PluralOf(counts.numbers_total) == Plural::kOne ? " номера" : " номеров";
  return "Отправлено " + GroupThousands(counts.numbers_sent) + " из " + GroupThousands(counts.numbers_total) + noun;
}

std::string ReceivedText(const tracers::TraceCounts& counts) {
  const std::string n = GroupThousands(counts.records);
  // The verb changes with the noun: kOne alone takes "Получена", the other two forms "Получено".
  switch (PluralOf(counts.records)) {
    case Plural::kOne: return "Получена " + n + " запись";
    case Plural::kFew: return "Получено " + n + " записи";
    case Plural::kMany: break;
  }
  return "Получено " + n + " записей";
}

}  // namespace varnholt::gui
