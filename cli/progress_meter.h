// A live one-line meter of a running trace, for a terminal: numbers sent of
// the list, records received of the list, megabytes received, the rate and the
// time since the trace began, redrawn in place.
//
// The line is redrawn with a carriage return, never a line feed, so the
// command's own messages (on standard output) stay exactly as they are; Finish
// ends the line before they come. Update runs on the request's thread while
// the trace runs, Finish on the caller's after it: never at the same time.
#pragma once

#include <chrono>
#include <cstddef>
#include <ostream>
#include <string>

#include "tracers/trace_progress.h"

namespace varnholt::cli {

// "sent 350,000/1,000,000 numbers | received 120,000/1,000,000 records | 48.2 MB | 95.1 MB/s | 0:03"
std::string MeterLine(const tracers::TraceCounts& counts, std::chrono::milliseconds elapsed);

class ProgressMeter {
 public:
  explicit ProgressMeter(std::ostream& terminal);

  // Draws the line again with these counts.
  void Update(const tracers::TraceCounts& counts);
  // Draws the last counts and ends the line, if a line was drawn at all.
  void Finish(const tracers::TraceCounts& counts);

 private:
  std::ostream& terminal_;
  std::chrono::steady_clock::time_point started_;
  std::size_t drawn_ = 0;  // characters of the line on screen
};

}  // namespace varnholt::cli
