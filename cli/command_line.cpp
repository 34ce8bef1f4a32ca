#include "cli/command_line.h"

#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "cli/kept_line.h"
#include "cli/progress_meter.h"
#include "path/output_name.h"
#include "run/run_trace.h"
#include "tracers/token.h"

namespace varnholt::cli {
namespace {

int PrintError(std::ostream& out, const Error& error) {
  out << error.Text() << '\n';
  return kFailed;
}

void PrintConnectUsage(std::ostream& out, const std::string& invocation) {
  out << "Usage:\n" << invocation << " connect <username>:<token>\n";
}

int Connect(std::span<const std::string> args, std::ostream& out) {
  if (args.size() < 3) {
    PrintConnectUsage(out, args[0]);
    return kUsage;
  }
  if (auto stored = tracers::Store(args[2]); stored.IsError()) return PrintError(out, stored.GetError());
  out << "Connection credentials saved successfully\n";
  return kSuccess;
}

// The refusal of an output name.
void PrintNameRefusal(const path::OutputNameTrouble& trouble, std::string_view output_path, std::ostream& out) {
  switch (trouble.kind) {
    case path::OutputNameTrouble::kExtension: out << "Output file must have .csv extension\n"; break;
    case path::OutputNameTrouble::kWindowsDevice:
      out << "Output file name is reserved on Windows (device " << trouble.what << "): " << output_path << '\n';
      break;
    case path::OutputNameTrouble::kWindowsCharacter:
      out << "Output file name holds '" << trouble.what
          << "', which Windows does not allow in file names: " << output_path << '\n';
      break;
  }
}

// The last line after the outcome's own, when numbers of the list never went out.
void PrintNotSent(const run::TraceOutcome& outcome, std::ostream& out) {
  if (outcome.numbers_unsent > 0) out << run::NotSentLine(outcome.numbers_unsent) << '\n';
}

int Stopped(const run::TraceOutcome& outcome, std::ostream& out, const StopRequest& stop) {
  const std::string kept = KeptLine(outcome, "");
  out << "stopped" << (kept.empty() ? "\n" : ": " + kept);
  PrintNotSent(outcome, out);
  const int status = stop.exit_status ? stop.exit_status() : 0;
  return status != 0 ? status : kFailed;
}

// Any command word but "connect" with an input and an output, run in the
// command line's order (run/run_trace.h): an input that is the token file is
// refused before it is read; the list is read and the output name checked
// before the word itself is looked at, so an unknown word learns of a bad
// input first; only "phones" then traces, and the trace reads the token.
int ListCommand(std::span<const std::string> args, std::ostream& out, const MeterSource& meter,
                const StopRequest& stop) {
  const std::string& command = args[1];
  const std::string& input_path = args[2];
  const std::string& output_path = args[3];
  // The meter is made as the trace's stage begins, so that its clock starts there.
  std::optional<ProgressMeter> shown;
  auto progress = [&](const run::RunProgress& at) {
    if (at.stage != run::Stage::kTrace) return;
    if (at.begins) {
      if (auto made = meter ? meter() : std::nullopt) shown.emplace(std::move(*made));
    } else if (shown) {
      shown->Update(at.counts);
    }
  };
  const run::TraceOutcome outcome = run::RunTrace({input_path, output_path, command, run::TokenCheck::kAtTheTrace},
                                                  run::RealTraceOperations(), progress, stop.token);
  if (shown) shown->Finish(outcome.counts);

  using Kind = run::TraceOutcome::Kind;
  switch (outcome.kind) {
    case Kind::kSaved:
      out << "Results saved to: " << output_path << '\n';
      PrintNotSent(outcome, out);
      return kSuccess;
    case Kind::kTokenFileAsInput:
      out << "Input file is the access token file (" << tracers::kTokenFileName
          << "), not a list of numbers: " << input_path << '\n';
      return kFailed;
    case Kind::kNameRefused: PrintNameRefusal(*outcome.name_trouble, output_path, out); return kFailed;
    case Kind::kUnknownCommand:
      out << "Unknown command: " << command << "\nAvailable commands: connect, phones\n";
      return kUsage;
    case Kind::kStopped: return Stopped(outcome, out, stop);
    case Kind::kTokenRefused:
    case Kind::kListRefused: return PrintError(out, *outcome.error);
    case Kind::kOutputRefused:
    case Kind::kTraceFailed:
    case Kind::kWriteFailed:
      PrintError(out, *outcome.error);
      out << KeptLine(outcome, " before the failure");
      PrintNotSent(outcome, out);
      return kFailed;
  }
  return kFailed;
}

int RunCommand(std::span<const std::string> args, std::ostream& out,
               const std::function<ErrorOr<void>()>& open_control_panel, const MeterSource& meter,
               const StopRequest& stop) {
  if (args.size() < 2) {
    if (auto opened = open_control_panel(); opened.IsError()) return PrintError(out, opened.GetError());
    return kSuccess;
  }
  if (args[1] == "connect") return Connect(args, out);
  if (args.size() < 4) {
    PrintConnectUsage(out, args[0]);
    out << args[0] << " phones <input_file> <output.csv>\n";
    out << "Supported input formats: .csv, .txt, .ods, .xls, .xlsx\n";
    return kUsage;
  }
  return ListCommand(args, out, meter, stop);
}

}  // namespace

int Run(std::span<const std::string> args, std::ostream& out, const std::function<ErrorOr<void>()>& open_control_panel,
        const MeterSource& meter, const StopRequest& stop) {
  try {
    return RunCommand(args, out, open_control_panel, meter, stop);
  } catch (const std::bad_alloc&) {
    // Whatever step ran out has let go of its memory by now.
    out << "out of memory: the computer could not give this command the memory it needs\n";
    return kFailed;
  }
}

}  // namespace varnholt::cli
