#include "run/run_trace.h"

#include <utility>

#include "path/output_name.h"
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

  auto traced = trace(numbers, results, watch.trace);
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

TraceOutcome RunTrace(const table::NumberList& numbers, std::string_view output_name, const RunWatch& watch) {
  return RunTraceWith(
      [](const table::NumberList& list, tracers::RecordSink& sink, const tracers::TraceWatch& trace_watch) {
        return tracers::TracePhone(list, sink, trace_watch);
      },
      numbers, output_name, watch);
}

}  // namespace varnholt::run
