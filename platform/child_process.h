// Another program run as a child process whose standard output this one
// reads: the control panel's file chooser on Linux (zenity).
//
// POSIX only. The Windows build starts no other program (its file dialog is
// the system's own, in-process), so there is no Windows implementation.
//
// The child is started from an argument vector, with no shell between: its
// standard input is this process's, its standard output a pipe read here, its
// standard error /dev/null (a chooser's toolkit warnings are not this
// program's to print). RunChild blocks the calling thread, any thread, and
// runs its callbacks on it; TerminateChild may be called from any thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "error/error.h"

namespace varnholt::platform {

// How a child run went.
struct ChildRun {
  // The system's error number when the program could not be started (not
  // found, not executable), for the caller to word; 0 when it ran. When it is
  // set, the fields below are empty.
  int start_error = 0;
  // Everything the child wrote to its standard output.
  std::string output;
  // True when the child ended by exiting, false when a signal ended it.
  bool exited = false;
  // The exit status, or the number of the signal that ended it.
  int code = 0;
};

// Runs argv[0], searched on PATH, with argv, and returns once it has ended.
// started, when given, gets the child's process id as soon as it runs;
// waiting, when given, runs about every 50 ms until the child has closed its
// standard output. Errors: "pipe: <reason>", "read <program>: <reason>",
// "waitpid <program>: <reason>". argv must not be empty.
ErrorOr<ChildRun> RunChild(const std::vector<std::string>& argv, const std::function<void(long id)>& started = {},
                           const std::function<void()>& waiting = {});

// Asks the running child with this process id to end (SIGTERM).
void TerminateChild(long id);

}  // namespace varnholt::platform
