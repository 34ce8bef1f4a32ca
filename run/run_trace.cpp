#include "run/run_trace.h"

#include <utility>

#include "path/output_name.h"
#include "text/digit_groups.h"
#include "writer/result_file.h"

namespace varnholt::run {
namespace {

// What arrived before the run ended goes aside, if anything did.
void KeepWhatArrived(writer::ResultFile& results, std::string_view output_name, TraceOutcome& outcome) {
  outcome.records = results.Rows();
  if (outcome.records == 0) return;
  const std::string partial = path::PartialName(output_name);
  auto kept = results.KeepAside(partial);
  if (kept.IsError()) {
    outcome.keep_error = kept.ReleaseError();
    return;
  }
  outcome.kept = kept.Value();
  if (outcome.kept > 0) outcome.kept_path = partial;
}

}  // namespace

TraceOutcome RunTraceWith(const TraceFunction& trace, const table::NumberList& numbers, std::string_view output_name,
                          const RunWatch& watch) {
  TraceOutcome outcome;
  const std::stop_token& stop = watch.trace.stop;
  writer::ResultFile results{std::string(output_name)};
  if (auto opened = results.Open(stop); opened.IsError()) {
    // A FIFO at the output waits for its reader; the user may give up on it.
    if (stop.stop_requested()) {
      outcome.kind = TraceOutcome::Kind::kStopped;
    } else {
      outcome.kind = TraceOutcome::Kind::kOutputRefused;
      outcome.error = opened.ReleaseError();
    }
    return outcome;
  }
  if (stop.stop_requested()) {
    outcome.kind = TraceOutcome::Kind::kStopped;
    return outcome;
  }

  // The counts tell, once the trace is over, how many numbers went out.
  tracers::TraceProgress own_progress;
  tracers::TraceWatch trace_watch = watch.trace;
  if (trace_watch.progress == nullptr) trace_watch.progress = &own_progress;
  auto traced = trace(numbers, results, trace_watch);
  const tracers::TraceCounts counts = trace_watch.progress->Sample();
  if (counts.numbers_total > counts.numbers_sent) outcome.numbers_unsent = counts.numbers_total - counts.numbers_sent;
  if (!traced.IsError()) {
    if (watch.writing) watch.writing();
    auto committed = results.Commit();
    if (!committed.IsError()) {
      outcome.records = results.Rows();
      return outcome;
    }
    outcome.kind = TraceOutcome::Kind::kWriteFailed;
    outcome.error = committed.ReleaseError();
  } else if (stop.stop_requested()) {
    outcome.kind = TraceOutcome::Kind::kStopped;
  } else {
    outcome.kind = TraceOutcome::Kind::kTraceFailed;
    outcome.error = traced.ReleaseError();
  }
  KeepWhatArrived(results, output_name, outcome);
  return outcome;
}

std::string NotSentLine(std::uint64_t numbers) {
  return text::GroupDigits(numbers, ",") + (numbers == 1 ? " number was" : " numbers were") + " not sent";
}

TraceOutcome RunTrace(const table::NumberList& numbers, std::string_view output_name, const RunWatch& watch) {
  return RunTraceWith(
      [](const table::NumberList& list, tracers::RecordSink& sink, const tracers::TraceWatch& trace_watch) {
        return tracers::TracePhone(list, sink, trace_watch);
      },
      numbers, output_name, watch);
}

}  // namespace varnholt::run
