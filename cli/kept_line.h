// The line after a failed or stopped trace that accounts for the records that
// had arrived (and were paid for): where they were kept, how many reached a
// device or FIFO, or why they could not be kept. English, like every text of
// the command line, its counts worded as the not-sent line's are
// (text::CountInEnglish); the panel's Russian dialog says the same
// (gui/job/count_text.h).
// Pure; any thread.
#pragma once

#include <string>
#include <string_view>

#include "run/run_trace.h"

namespace varnholt::cli {

// before: what follows "received" ("before the failure" after an error, empty
// after "stopped: "). The line ends in a line feed; empty when no record had
// arrived. After an error, as the outcome has it:
//   - all kept: 300 records received before the failure were kept in out.partial.csv
//   - some: 300 records received before the failure; the first 46 were kept in out.partial.csv
//   - elsewhere: 300 records received before the failure were kept in /home/u/out.partial.csv
//     (the output's folder could not take them: Permission denied), on one line
//   - a device or FIFO: 300 records received before the failure were written to fifo.csv
//   - none kept: 300 records received before the failure could not be kept: <reason>
std::string KeptLine(const run::TraceOutcome& outcome, std::string_view before);

}  // namespace varnholt::cli
