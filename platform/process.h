// What the program gets from its process: the arguments as UTF-8 texts, a
// standard output for its messages, and standard error when it is a terminal.
//
// Standard output carries UTF-8 bytes with bare line feeds. Failing writes are
// ignored (a windowed program often has no standard output at all), and a
// reader that went away never kills the process. Create one Process, first
// thing in main; use it from the main thread.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace varnholt::platform {

class Process {
 public:
  Process(int argc, char** argv);

  const std::vector<std::string>& Arguments() const { return arguments_; }
  std::ostream& StandardOutput();
  // Standard error, when it is a terminal (on Windows a console): a person
  // watches it. Null when it goes to a file, a pipe or nowhere.
  std::ostream* TerminalStandardError();

 private:
  std::vector<std::string> arguments_;
};

}  // namespace varnholt::platform
