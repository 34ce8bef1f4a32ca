#include "cli/command_line.h"

#include "path/file_extension.h"
#include "table/table.h"
#include "tracers/token.h"
#include "tracers/trace_phone.h"
#include "writer/writer.h"

namespace varnholt::cli {
namespace {

int PrintError(std::ostream& out, const Error& error) {
  out << error.Text() << '\n';
  return kFailed;
}

int Connect(std::span<const std::string> args, std::ostream& out) {
  if (args.size() < 3) {
    out << "Usage:\n" << args[0] << " connect <username>:<token>\n";
    return kUsage;
  }
  if (auto stored = tracers::Store(args[2]); stored.IsError()) return PrintError(out, stored.GetError());
  out << "Connection credentials saved successfully\n";
  return kSuccess;
}

// Also reached by unknown command words: their input file is read first.
int Phones(std::span<const std::string> args, std::ostream& out) {
  const std::string& command = args[1];
  const std::string& input_path = args[2];
  const std::string& output_path = args[3];

  auto numbers = table::Get(input_path);
  if (numbers.IsError()) return PrintError(out, numbers.GetError());
  if (path::FileExtension(output_path) != ".csv") {
    out << "Output file must have .csv extension\n";
    return kFailed;
  }
  if (command != "phones") {
    out << "Unknown command: " << command << "\nAvailable commands: connect, phones\n";
    return kUsage;
  }
  auto records = tracers::TracePhone(numbers.Value());
  if (records.IsError()) return PrintError(out, records.GetError());
  if (auto written = writer::Write(records.Value(), output_path); written.IsError()) {
    return PrintError(out, written.GetError());
  }
  out << "Results saved to: " << output_path << '\n';
  return kSuccess;
}

}  // namespace

int Run(std::span<const std::string> args, std::ostream& out,
        const std::function<ErrorOr<void>()>& open_control_panel) {
  if (args.size() < 2) {
    if (auto opened = open_control_panel(); opened.IsError()) return PrintError(out, opened.GetError());
    return kSuccess;
  }
  if (args[1] == "connect") return Connect(args, out);
  if (args.size() < 4) {
    out << "Usage:\n" << args[0] << " connect <username>:<token>\n";
    out << args[0] << " phones <input_file> <output.csv>\n";
    out << "Supported input formats: .csv, .txt, .ods, .xls, .xlsx\n";
    return kUsage;
  }
  return Phones(args, out);
}

}  // namespace varnholt::cli
