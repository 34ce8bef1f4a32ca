// The front half of a run (run/run_trace.h, steps 1 to 6): the checks that
// can refuse a request before anything is sent, in the order the request
// asks for, then the back half (run_trace.cpp).
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "run/run_trace.h"
#include "table/table.h"
#include "tracers/token.h"

namespace varnholt::run {
namespace {

using Kind = TraceOutcome::Kind;

TraceOutcome Refused(Kind kind, std::optional<Error> error = std::nullopt) {
  TraceOutcome outcome;
  outcome.kind = kind;
  outcome.error = std::move(error);
  return outcome;
}

// The token file, read as the trace would read it, and written back with the
// same bytes when it holds a token; nothing when both went well.
std::optional<Error> CheckToken(const TraceOperations& operations) {
  auto token = operations.get_token();
  if (token.IsError()) return token.ReleaseError();
  if (token.Value().empty()) return std::nullopt;
  if (auto stored = operations.store_token(token.Value()); stored.IsError()) return stored.ReleaseError();
  return std::nullopt;
}

}  // namespace

TraceOperations RealTraceOperations() {
  return TraceOperations{
      .is_token_file = [](std::string_view path) { return tracers::IsTokenFile(table::ListFilePath(path)); },
      .get_token = [] { return tracers::GetChecked(); },
      .store_token = [](std::string_view token) { return tracers::Store(token); },
      .read_numbers =
          [](std::string_view path) {
            // The HTTP client sets itself up meanwhile, rather than between the
            // list and the request.
            std::optional<std::jthread> prepare;
            try {
              prepare.emplace(tracers::transport::PrepareClient);
            } catch (const std::system_error&) {
              // No thread to spare: the request sets it up itself.
            }
            return table::Get(path);
          },
      .trace_phone = [](const table::NumberList& numbers, record::RecordSink& sink,
                        const tracers::TraceWatch& watch) { return tracers::TracePhone(numbers, sink, watch); },
  };
}

TraceOutcome RunTrace(const TraceRequest& request, const TraceOperations& operations, const ProgressFunction& progress,
                      std::stop_token stop) {
  auto begin = [&progress](Stage stage) {
    if (progress) progress(RunProgress{stage, true, {}});
  };

  begin(Stage::kToken);
  // Looked at before the token is rewritten: the rewrite makes a new file, and
  // another hard link of the old one would no longer be known for the token
  // file it still is.
  if (operations.is_token_file(request.input_path)) return Refused(Kind::kTokenFileAsInput);
  if (request.token_check == TokenCheck::kFirst) {
    if (auto refusal = CheckToken(operations)) return Refused(Kind::kTokenRefused, std::move(refusal));
  }

  begin(Stage::kList);
  auto numbers = operations.read_numbers(request.input_path);
  if (numbers.IsError()) return Refused(Kind::kListRefused, numbers.ReleaseError());
  if (auto trouble = path::CheckOutputName(request.output_name)) {
    TraceOutcome outcome = Refused(Kind::kNameRefused);
    outcome.name_trouble = trouble;
    return outcome;
  }

  begin(Stage::kTrace);
  if (request.command != kTraceCommand) return Refused(Kind::kUnknownCommand);
  // Stopped while the list was read: nothing has been sent, and the output is
  // not touched.
  if (stop.stop_requested()) return Refused(Kind::kStopped);

  tracers::TraceProgress counts;
  RunWatch watch;
  watch.trace.progress = &counts;
  watch.trace.stop = std::move(stop);
  if (progress) {
    watch.trace.tick = [&] { progress(RunProgress{Stage::kTrace, false, counts.Sample()}); };
    watch.writing = [&] { progress(RunProgress{Stage::kWriting, true, counts.Sample()}); };
  }
  return RunTraceWith(operations.trace_phone, numbers.Value(), request.output_name, watch);
}

}  // namespace varnholt::run
