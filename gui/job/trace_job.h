// The trace job behind the run button: the form checks of startTrace and the
// job that runTraceJob runs, one run of the trace in the panel's order
// (run/run_trace.h: the token file as input, then the token checked and
// rewritten, the input list, the command, the output, the trace into the
// result file), worded in the panel's fixed texts.
//
// runTraceJob runs on a background thread of its own. It reads no widget: it
// gets plain copies of the form's texts, and every change it makes to the
// window goes through a TraceJobView, whose window implementation posts each
// change to the UI thread in the order in which the job makes it. The token
// file, the input reader and the lookup are the job's TraceOperations; the
// program's are the real chain of run::RealTraceOperations.
//
// A stop request (the stop button, or the window closing) ends the trace
// within a fraction of a second: the records that had arrived are kept beside
// the output, the output stays as it was, and the job says so ("Остановлено").
// Numbers the transfer never took are counted on standard output, as the
// command line counts them ("3 numbers were not sent"), not in a dialog.
#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "run/run_trace.h"
#include "tracers/trace_progress.h"

namespace varnholt::gui {

// The operations of one trace, in the order in which a job calls them.
using TraceOperations = run::TraceOperations;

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
// message; nothing when a job may start. The checks run in a fixed order;
// the output name's rules are the run's (path::CheckOutputName).
std::optional<std::string> CheckTraceForm(std::string_view input_path, std::string_view output_name,
                                          std::string_view command);

// One whole job. Its last call on view is always setBusy(false).
void runTraceJob(const TraceJobParams& params, const TraceOperations& operations, TraceJobView& view,
                 std::stop_token stop = {});

}  // namespace varnholt::gui
