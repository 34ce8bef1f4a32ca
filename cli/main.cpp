// The program's entry: the arguments decide between the command line and the
// control panel; nothing else happens before that.
#include <iostream>

#include "cli/command_line.h"
#include "cli/progress_meter.h"
#include "gui/run_gui.h"
#include "platform/process.h"
#include "platform/stop_requests.h"

int main(int argc, char** argv) {
  varnholt::platform::Process process(argc, argv);
  // A command stops on Ctrl+C (and SIGTERM, SIGHUP, SIGQUIT, a closed
  // console) and keeps what it has; the control panel closes its window on
  // them, as its close button does, which stops a running job the same way.
  varnholt::platform::StopRequests& requests = varnholt::platform::StopRequests::Catch();
  const varnholt::cli::StopRequest stop{requests.Token(), [&requests] { return requests.ExitStatus(); }};
  auto open_panel = [&requests] { return varnholt::gui::RunGUI(requests.Token()); };
  auto meter = [&process] { return varnholt::cli::ProgressMeter::ForStandardError(process); };
  int status = varnholt::cli::Run(process.Arguments(), process.StandardOutput(), open_panel, meter, stop);
  // The panel closed by a stop request ends with that request's status, as a command does.
  if (argc <= 1 && status == 0 && requests.ExitStatus() != 0) status = requests.ExitStatus();
  process.StandardOutput().flush();
  // A closing console on Windows waits for this.
  requests.Done();
  return status;
}
