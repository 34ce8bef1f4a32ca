#include "cli/command_line.h"

#include <new>
#include <optional>

#include "cli/progress_meter.h"
#include "path/file_extension.h"
#include "path/windows_name.h"
#include "table/table.h"
#include "tracers/token.h"
#include "tracers/trace_phone.h"
#include "writer/result_file.h"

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

// The refusal of an output name, printed; nothing when the name will do.
std::optional<int> RefuseOutputName(const std::string& output_path, std::ostream& out) {
  if (path::FileExtension(output_path) != ".csv") {
    out << "Output file must have .csv extension\n";
    return kFailed;
  }
  if (auto trouble = path::FindWindowsNameTrouble(output_path); trouble && path::kRefuseWindowsNames) {
    if (trouble->kind == path::WindowsNameTrouble::kDevice) {
      out << "Output file name is reserved on Windows (device " << trouble->what << "): " << output_path << '\n';
    } else {
      out << "Output file name holds '" << trouble->what << "', which Windows does not allow in file names: "
          << output_path << '\n';
    }
    return kFailed;
  }
  return std::nullopt;
}

int Trace(const table::NumberList& numbers, const std::string& output_path, std::ostream& out, std::ostream* meter) {
  // Rows go to disk as the answer arrives; the output takes them only once all is well.
  writer::ResultFile results(output_path);
  tracers::TraceProgress progress;
  std::optional<ProgressMeter> shown;
  if (meter != nullptr) shown.emplace(*meter);
  tracers::TraceWatch watch;
  watch.progress = &progress;
  watch.tick = [&] {
    if (shown) shown->Update(progress.Sample());
  };
  auto traced = tracers::TracePhone(numbers, results, watch);
  if (shown) shown->Finish(progress.Sample());
  if (traced.IsError()) return PrintError(out, traced.GetError());
  if (auto written = results.Commit(); written.IsError()) return PrintError(out, written.GetError());
  out << "Results saved to: " << output_path << '\n';
  return kSuccess;
}

// Any command word but "connect" with an input and an output: the input list
// is read and the output name checked before the word itself is looked at, so
// an unknown word learns of a bad input first; only "phones" then traces.
int ListCommand(std::span<const std::string> args, std::ostream& out, std::ostream* meter) {
  const std::string& command = args[1];
  const std::string& input_path = args[2];
  const std::string& output_path = args[3];
  auto numbers = table::Get(input_path);
  if (numbers.IsError()) return PrintError(out, numbers.GetError());
  if (auto refused = RefuseOutputName(output_path, out)) return *refused;
  if (command != "phones") {
    out << "Unknown command: " << command << "\nAvailable commands: connect, phones\n";
    return kUsage;
  }
  return Trace(numbers.Value(), output_path, out, meter);
}

int RunCommand(std::span<const std::string> args, std::ostream& out,
               const std::function<ErrorOr<void>()>& open_control_panel, std::ostream* meter) {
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
  return ListCommand(args, out, meter);
}

}  // namespace

int Run(std::span<const std::string> args, std::ostream& out, const std::function<ErrorOr<void>()>& open_control_panel,
        std::ostream* meter) {
  try {
    return RunCommand(args, out, open_control_panel, meter);
  } catch (const std::bad_alloc&) {
    // Whatever step ran out has let go of its memory by now.
    out << "out of memory: the computer could not give this command the memory it needs\n";
    return kFailed;
  }
}

}  // namespace varnholt::cli
