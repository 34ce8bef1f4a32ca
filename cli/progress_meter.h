// A live one-line meter of a running trace, for a terminal: numbers sent of
// the list, records received of the list, megabytes received, the rates in
// megabytes and in records a second and the time since the trace began,
// redrawn in place.
//
// The line is redrawn with a carriage return, never a line feed, so the
// command's own messages (on standard output) stay exactly as they are; Finish
// ends the line before they come. The line always fits the terminal's width,
// asked afresh before each drawing: the least useful parts go first (the rate
// in megabytes, then the megabytes), and it never reaches the last column,
// where many terminals wrap at once, so a redraw never leaves a line behind.
// The meter decides itself whether it is shown at all (ForStandardError). The
// meter has no lock: Update runs on the request's thread while the trace
// runs, Finish on the caller's, and no two calls may overlap.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "tracers/trace_progress.h"

namespace varnholt::platform {
class Process;
}  // namespace varnholt::platform

namespace varnholt::cli {

// The fullest form of the line that has at most `width` characters:
//   sent 350,000/1,000,000 numbers | received 120,000/1,000,000 records | 48.2 MB | 95.1 MB/s | 40,000 records/s | 0:03
//   sent 350,000/1,000,000 numbers | received 120,000/1,000,000 records | 48.2 MB | 40,000 records/s | 0:03
//   sent 350,000/1,000,000 numbers | received 120,000/1,000,000 records | 40,000 records/s | 0:03
//   sent 350,000/1,000,000 | received 120,000/1,000,000 | 40,000 records/s | 0:03
//   sent 350,000/1,000,000 numbers | received 120,000/1,000,000 records | 0:03
//   sent 350,000/1,000,000 | received 120,000/1,000,000 | 0:03
//   sent 35% | received 12% | 0:03
//   received 12% | 0:03
//   12% | 0:03
// and below that the last form cut to the width. Records a second have one
// decimal below 10 (0.3 records/s).
std::string MeterLine(const tracers::TraceCounts& counts, std::chrono::milliseconds elapsed,
                      std::size_t width = std::string::npos);

class ProgressMeter {
 public:
  // The program's meter, on standard error when that is a terminal (on
  // Windows a console): a line redrawn in place is for a person watching. On
  // a file, a pipe or nowhere it would only be noise, so there is none.
  static std::optional<ProgressMeter> ForStandardError(platform::Process& process);

  using Clock = std::chrono::steady_clock;

  // columns: how many characters fit on a line of the terminal now, 0 when it
  // does not say (the line is then drawn whole). By default the width of the
  // terminal that shows standard error, which is where the program's meter
  // goes. now: the clock the time since the start is read from; by default
  // the steady clock.
  explicit ProgressMeter(std::ostream& terminal, std::function<int()> columns = {},
                         std::function<Clock::time_point()> now = {});

  // Draws the line again with these counts.
  void Update(const tracers::TraceCounts& counts);
  // Draws the last counts and ends the line, if a line is drawn at all.
  void Finish(const tracers::TraceCounts& counts);

 private:
  // Characters that may be drawn on one line now.
  std::size_t Room() const;

  std::ostream& terminal_;
  std::function<int()> columns_;
  std::function<Clock::time_point()> now_;
  Clock::time_point started_;
  std::size_t drawn_ = 0;  // characters of the line on screen
};

}  // namespace varnholt::cli
