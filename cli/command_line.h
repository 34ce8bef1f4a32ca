// The command line: dispatches on the process's arguments and runs one
// command. Everything it says goes to the given stream (standard output in the
// program), UTF-8 with bare line feeds; write failures are ignored. Given a
// meter stream (standard error, when it is a terminal), a trace shows a live
// progress line there.
//
// Exit status: 0 on success and after the control panel closes, 1 when a
// command printed an error text or the control panel could not open its
// window (its error text printed too), 2 when it printed the usage or the
// unknown command text. Runs on the caller's thread.
#pragma once

#include <functional>
#include <ostream>
#include <span>
#include <string>

#include "error/error.h"

namespace varnholt::cli {

enum ExitStatus : int { kSuccess = 0, kFailed = 1, kUsage = 2 };

// args[0] is the invocation name as the caller gave it. With no further
// arguments open_control_panel runs, and Run returns when it does.
int Run(std::span<const std::string> args, std::ostream& out, const std::function<ErrorOr<void>()>& open_control_panel,
        std::ostream* meter = nullptr);

}  // namespace varnholt::cli
