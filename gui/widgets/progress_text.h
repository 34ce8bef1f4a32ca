// What the busy look says of a running trace, in Russian: how many numbers
// have been sent of how many, how many records have come back, how fast and
// for how long; and how much of the phase at hand is done, for the progress
// bar and the taskbar button.
//
// The counts are worded as all the panel's are (gui/job/count_text.h: thousands
// grouped by a no-break space, nouns that agree with their numbers). The
// parts of the received line are joined so that a line breaks only between
// them. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "gui/job/count_text.h"
#include "tracers/trace_progress.h"

namespace varnholt::gui {

// "Отправлено 350 000 из 1 000 000 номеров"
std::string SentText(const tracers::TraceCounts& counts);
// "Получено 260 499 записей · 41 000 в секунду · 0:07", seconds after the
// job began: the rate (records a second over the whole time, two significant
// digits from 1 000 on, one decimal below 10) once a second has passed; the
// time as minutes and seconds, or hours, minutes and seconds.
std::string ReceivedText(const tracers::TraceCounts& counts, double seconds);

// How far the phase at hand has come: while numbers are sent, the numbers
// sent of the list; once all are, the records received of the list (at most
// all of it). Nothing while the list's size is not known.
struct PhaseShare {
  std::uint64_t done;
  std::uint64_t total;  // never 0
  float Fraction() const { return static_cast<float>(static_cast<double>(done) / static_cast<double>(total)); }
};
std::optional<PhaseShare> ShareOfPhase(const tracers::TraceCounts& counts);

}  // namespace varnholt::gui
