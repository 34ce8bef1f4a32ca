#include "gui/widgets/progress_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gui/job/count_text.h"

namespace varnholt::gui {
namespace {

// Between the parts of the received line: the no-break space keeps the dot
// at the end of a line, never at the start of the next.
constexpr const char* kPartSeparator = "\xC2\xA0· ";

// Records a second, as precise as a moving figure can be read: one decimal
// (with a comma) below 10, whole below 1 000, then two significant digits.
std::string RateText(double rate) {
  if (rate < 9.95) {
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", rate);
    std::string decimal = text;
    std::replace(decimal.begin(), decimal.end(), '.', ',');
    return decimal;
  }
  auto whole = static_cast<std::uint64_t>(std::llround(rate));
  if (whole >= 1000) {
    std::uint64_t unit = 1;
    while (whole / unit >= 100) unit *= 10;
    whole = (whole + unit / 2) / unit * unit;
  }
  return GroupThousands(whole);
}

// 0:07, 12:34, 1:02:03
std::string ClockText(double seconds) {
  const auto whole = static_cast<long long>(std::max(seconds, 0.0));
  char text[32];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  }
  return text;
}

}  // namespace

std::string SentText(const tracers::TraceCounts& counts) {
  return "Отправлено " + GroupThousands(counts.numbers_sent) + " из " + OfNumbers(counts.numbers_total);
}

std::string ReceivedText(const tracers::TraceCounts& counts, double seconds) {
  std::string text = RecordsReceived(counts.records);
  if (seconds >= 1) {
    // "в" stays with its noun.
    text += kPartSeparator + RateText(static_cast<double>(counts.records) / seconds) + " в\xC2\xA0секунду";
  }
  return text + kPartSeparator + ClockText(seconds);
}

std::optional<PhaseShare> ShareOfPhase(const tracers::TraceCounts& counts) {
  if (counts.numbers_total == 0) return std::nullopt;
  if (counts.numbers_sent < counts.numbers_total) return PhaseShare{counts.numbers_sent, counts.numbers_total};
  return PhaseShare{std::min(counts.records, counts.numbers_total), counts.numbers_total};
}

}  // namespace varnholt::gui
