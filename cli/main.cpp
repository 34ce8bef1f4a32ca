// The program's entry: the arguments decide between the command line and the
// control panel; nothing else happens before that.
#include <iostream>

#include "cli/command_line.h"
#include "gui/run_gui.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  varnholt::platform::Process process(argc, argv);
  int status = varnholt::cli::Run(process.Arguments(), process.StandardOutput(), varnholt::gui::RunGUI,
                                  process.TerminalError());
  process.StandardOutput().flush();
  return status;
}
