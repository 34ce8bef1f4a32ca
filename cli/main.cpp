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
  // console) and keeps what it has; the window is closed its own way, so
  // without arguments the signals keep their usual effect.
  varnholt::cli::StopRequest stop;
  varnholt::platform::StopRequests* requests = nullptr;
  if (argc > 1) {
    requests = &varnholt::platform::StopRequests::Catch();
    stop = {requests->Token(), [requests] { return requests->ExitStatus(); }};
  }
  auto meter = [&process] { return varnholt::cli::ProgressMeter::ForStandardError(process); };
  int status = varnholt::cli::Run(process.Arguments(), process.StandardOutput(), varnholt::gui::RunGUI, meter, stop);
  process.StandardOutput().flush();
  // A closing console on Windows waits for this.
  if (requests != nullptr) requests->Done();
  return status;
}
