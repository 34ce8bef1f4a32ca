// The back half of a run (run/run_trace.h, step 7): the output opened, the
// trace into it, then the result put in place or what arrived kept aside.
#include "run/run_trace.h"

#include <chrono>
#include <ctime>
#include <new>
#include <utility>

#include "platform/kept_folders.h"
#include "text/digit_groups.h"
#include "writer/result_file.h"

namespace varnholt::run {
namespace {

// The wall clock's time now, where the user is.
path::CivilTime LocalNow() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

// What arrived before the run ended goes aside, if anything did.
void KeepWhatArrived(writer::ResultFile& results, TraceOutcome& outcome) {
  outcome.records = results.Rows();
  if (outcome.records == 0) return;
  auto kept = results.KeepAside();
  if (kept.IsError()) {
    outcome.keep_error = kept.ReleaseError();
    return;
  }
  outcome.kept = kept.Value().rows;
  outcome.kept_path = std::move(kept.Value().path);
  outcome.delivered = kept.Value().delivered;
  outcome.output_folder_refusal = std::move(kept.Value().output_folder_refusal);
}

}  // namespace

TraceOutcome RunTraceWith(const TraceFunction& trace, const table::NumberList& numbers, std::string_view output_name,
                          const RunWatch& watch) {
  TraceOutcome outcome;
  const std::stop_token& stop = watch.trace.stop;
  writer::ResultFile results{writer::KeptPlaces{std::string(output_name), platform::FallbackFolders(), LocalNow()}};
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
  // Memory that runs out on this thread (the caller's tick, the request's
  // texts) ends the program's work with the front end's own words for it; the
  // rows that arrived are kept first.
  auto traced = [&] {
    try {
      return trace(numbers, results, trace_watch);
    } catch (const std::bad_alloc&) {
      outcome.kind = TraceOutcome::Kind::kTraceFailed;
      KeepWhatArrived(results, outcome);
      throw;
    }
  }();
  outcome.counts = trace_watch.progress->Sample();
  const tracers::TraceCounts& counts = outcome.counts;
  if (counts.numbers_total > counts.numbers_sent) outcome.numbers_unsent = counts.numbers_total - counts.numbers_sent;
  if (results.WriteError() && !stop.stop_requested()) {
    // The answer may have been cut short for it: the write is what failed.
    outcome.kind = TraceOutcome::Kind::kWriteFailed;
    outcome.error = *results.WriteError();
  } else if (!traced.IsError()) {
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
  KeepWhatArrived(results, outcome);
  return outcome;
}

std::string NotSentLine(std::uint64_t numbers) {
  return text::CountInEnglish(numbers, "number was", "numbers were") + " not sent";
}

}  // namespace varnholt::run
