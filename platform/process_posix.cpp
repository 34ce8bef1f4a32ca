#include <unistd.h>

#include <csignal>
#include <iostream>

#include "platform/process.h"

namespace varnholt::platform {

Process::Process(int argc, char** argv) : arguments_(argv, argv + argc) {
  // A closed pipe (standard output, a FIFO given as the output) must fail the
  // write, not end the process; so must a write past the file size limit.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

std::ostream& Process::StandardOutput() { return std::cout; }

std::ostream* Process::TerminalStandardError() { return isatty(STDERR_FILENO) ? &std::cerr : nullptr; }

}  // namespace varnholt::platform
