// One run of a trace, from the number list to the result file: the one chain
// that the command line and the control panel both run.
//
// The output is checked and opened before anything is sent, so an output
// that could not be written is known before any record is paid for. The
// records then stream into the new file as the answer arrives. At the end the
// output is replaced by the complete result; or, when the run failed or was
// stopped after records had arrived, the header and every complete row so far
// are kept in a file of their own (writer/kept_place.h: "out.csv" gives
// "out.partial.csv" beside it, or "out.partial-2.csv" when that name is
// taken; never over another file; in the working directory, the user's data
// folder or the temporary folder when the output's folder cannot take it),
// and the output stays exactly as it was. A device or FIFO gets every
// complete row written out instead. A write failure ends the run with the
// rows written so far kept the same way (writer/result_file.h), and when the
// output's file system had no room, the run goes on with the rows in a file
// on another one. A successful run deletes no file.
//
// RunTrace blocks its caller's thread until the run has ended; the trace's
// own threads have been joined by then. The front ends only word the outcome.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "error/error.h"
#include "record/record_sink.h"
#include "table/table.h"
#include "tracers/trace_phone.h"

namespace varnholt::run {

struct TraceOutcome {
  enum class Kind {
    kSaved,          // the output holds the result
    kOutputRefused,  // the output cannot be written: nothing was sent
    kTraceFailed,    // the request or its answer failed
    kWriteFailed,    // the answer was good but the result could not be put in place
    kStopped,        // a stop request ended the run
  };
  Kind kind = Kind::kSaved;
  // Saved: the rows in the output. Otherwise: the complete records that had
  // arrived (and been paid for) when the run ended.
  std::uint64_t records = 0;
  // Why the run failed, in the words the front ends show (not for kSaved and kStopped).
  std::optional<Error> error;
  // Records kept in kept_path (the first ones that arrived); 0 (and no path)
  // when there was nothing to keep.
  std::uint64_t kept = 0;
  std::string kept_path;
  // kept_path is the output, a device or FIFO that the kept records reached.
  bool delivered = false;
  // The records are kept elsewhere than beside the output: why the output's
  // folder could not take them, in the system's words.
  std::optional<std::string> output_folder_refusal;
  // Records had arrived but could not be kept: why.
  std::optional<Error> keep_error;
  // Numbers of the list that the transfer never took: it ended early, or never
  // connected. 0 when every number went out, and when no transfer began.
  std::uint64_t numbers_unsent = 0;
};

struct RunWatch {
  // Counts, the caller's tick and the stop request.
  tracers::TraceWatch trace;
  // The answer has been read through; the result is being put in place. On
  // the caller's thread.
  std::function<void()> writing;
};

// The lookup that a run makes: tracers::TracePhone in the program.
using TraceFunction =
    std::function<ErrorOr<std::uint64_t>(const table::NumberList&, record::RecordSink&, const tracers::TraceWatch&)>;

// output_name: the output exactly as the user gave it (already accepted by
// path::CheckOutputName).
TraceOutcome RunTrace(const table::NumberList& numbers, std::string_view output_name, const RunWatch& watch = {});

// The same with another lookup in place of the service's.
TraceOutcome RunTraceWith(const TraceFunction& trace, const table::NumberList& numbers, std::string_view output_name,
                          const RunWatch& watch = {});

// The line both front ends print on standard output, after the outcome's own
// words, when numbers_unsent is not 0: "1 number was not sent", "1,234
// numbers were not sent".
std::string NotSentLine(std::uint64_t numbers);

}  // namespace varnholt::run
