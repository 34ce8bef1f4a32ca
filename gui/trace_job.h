// The trace job behind the run button: the form checks of startTrace and the
// chain that runTraceJob runs (token, input list, then one run of the trace
// into the result file, run/run_trace.h). An input that is the token file
// itself ends the job before the token is touched.
//
// runTraceJob runs on a background thread of its own. It reads no widget: it
// gets plain copies of the form's texts, and every change it makes to the
// window goes through a TraceJobView, whose window implementation posts each
// change to the UI thread in the order in which the job makes it. The token
// file, the input reader and the lookup are the job's TraceOperations; the
// program's are the real chain of gui/trace_operations.h.
//
// A stop request (the stop button, or the window closing) ends the trace
// within a fraction of a second: the records that had arrived are kept beside
// the output, the output stays as it was, and the job says so ("Остановлено").
// Numbers the transfer never took are counted on standard output, as the
// command line counts them ("3 numbers were not sent"), not in a dialog.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "record/record_sink.h"
#include "table/table.h"
#include "tracers/trace_phone.h"
#include "tracers/trace_progress.h"

namespace varnholt::gui {

// The operations of one trace, in the order in which a job calls them.
struct TraceOperations {
  // Whether the input path names the token file itself (tracers::IsTokenFile
  // of the file the reader would open): such a list is never read or sent.
  std::function<bool(std::string_view input_path)> is_token_file;
  // The token file's content, or why it is refused (tracers::GetChecked).
  std::function<ErrorOr<std::string>()> get_token;
  // Writes the token file (tracers::Store).
  std::function<ErrorOr<void>(std::string_view token)> store_token;
  // The input file's numbers (table::Get).
  std::function<ErrorOr<table::NumberList>(std::string_view path)> read_numbers;
  // The lookup (tracers::TracePhone): records go to the sink as they are
  // decoded. The job runs it through run::RunTraceWith, which opens the
  // result file first and keeps or places it afterwards.
  std::function<ErrorOr<std::uint64_t>(const table::NumberList&, record::RecordSink&, const tracers::TraceWatch&)>
      trace_phone;
};

// The three form texts that a job works on, copied when the run button is pressed.
struct TraceJobParams {
  std::string input_path;
  std::string command;
  std::string output_name;
};

// What a job may change in the window.
class TraceJobView {
 public:
  virtual ~TraceJobView() = default;
  virtual void SetStatus(std::string text) = 0;
  virtual void ShowError(std::string message) = 0;
  virtual void ShowInformation(std::string title, std::string message) = 0;
  virtual void setBusy(bool busy) = 0;
  // How far the trace has come; called a few times a second while it runs.
  virtual void ShowProgress(const tracers::TraceCounts& counts) = 0;
};

// The first failing check of the run button's form, as the error dialog's
// message; nothing when a job may start. The checks run in a fixed order.
std::optional<std::string> CheckTraceForm(std::string_view input_path, std::string_view output_name,
                                          std::string_view command);

// One whole job. Its last call on view is always setBusy(false).
void runTraceJob(const TraceJobParams& params, const TraceOperations& operations, TraceJobView& view,
                 std::stop_token stop = {});

}  // namespace varnholt::gui
