// The trace job behind the run button: the form checks of startTrace and the
// chain that runTraceJob runs (token, input list, trace, result file).
//
// runTraceJob runs on a background thread of its own. It reads no widget: it
// gets plain copies of the form's texts, and every change it makes to the
// window goes through a TraceJobView, whose window implementation posts each
// change to the UI thread in the order in which the job makes it. The chain's
// operations are injected so that the job can be exercised without the real
// token file, lookup service or output file.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "table/table.h"
#include "tracers/phone_trace_response.h"

namespace varnholt::gui {

// The operations of one trace, in the order in which a job calls them.
struct TraceOperations {
  std::function<std::string()> getToken;
  std::function<ErrorOr<void>(std::string_view token)> storeToken;
  std::function<ErrorOr<table::NumberList>(std::string_view path)> readNumbers;
  std::function<ErrorOr<std::vector<tracers::PhoneTraceResponse>>(const table::NumberList&)> tracePhone;
  std::function<ErrorOr<void>(const std::vector<tracers::PhoneTraceResponse>&, std::string_view path)> writeResults;
};

// The three form texts that a job works on, copied when the run button is pressed.
struct TraceJobParams {
  std::string inputPath;
  std::string command;
  std::string outputName;
};

// What a job may change in the window.
class TraceJobView {
 public:
  virtual ~TraceJobView() = default;
  virtual void setStatus(std::string text) = 0;
  virtual void showError(std::string message) = 0;
  virtual void showInformation(std::string title, std::string message) = 0;
  virtual void setBusy(bool busy) = 0;
};

// The first failing check of the run button's form, as the error dialog's
// message; nothing when a job may start. The checks run in a fixed order.
std::optional<std::string> checkTraceForm(std::string_view inputPath, std::string_view outputName,
                                          std::string_view command);

// One whole job. Its last call on view is always setBusy(false).
void runTraceJob(const TraceJobParams& params, const TraceOperations& operations, TraceJobView& view);

}  // namespace varnholt::gui
