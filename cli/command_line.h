// The command line: dispatches on the process's arguments and runs one
// command. Everything it says goes to the given stream (standard output in the
// program), UTF-8 with bare line feeds; write failures are ignored. Given a
// meter source, a trace shows the live progress line of the meter it makes,
// if it makes one (the program's makes one only for a terminal).
//
// A trace runs through run/run_trace.h: the output is checked before anything
// is sent, and when the trace fails or is stopped after records arrived, a
// line after the error says where they were kept (cli/kept_line.h). When the
// transfer did not take every number of the list, a last line counts those it
// never took ("3 numbers were not sent").
//
// Exit status: 0 on success and after the control panel closes, 1 when a
// command printed an error text or the control panel could not open its
// window (its error text printed too), 2 when it printed the usage or the
// unknown command text, and the stop request's own status (130 after Ctrl+C,
// 143 after SIGTERM, 129 after SIGHUP, 131 after SIGQUIT) when the user (or
// the terminal closing) stopped the trace. Runs on the caller's thread.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <stop_token>
#include <string>

#include "cli/progress_meter.h"
#include "error/error.h"

namespace varnholt::cli {

enum ExitStatus : int { kSuccess = 0, kFailed = 1, kUsage = 2 };

// How the user asks a running command to stop (Ctrl+C): the request, and the
// status the command then ends with.
struct StopRequest {
  std::stop_token token;
  std::function<int()> exit_status;
};

// Makes a trace's meter as the trace starts, or none (the program's:
// ProgressMeter::ForStandardError).
using MeterSource = std::function<std::optional<ProgressMeter>()>;

// args[0] is the invocation name as the caller gave it. With no further
// arguments open_control_panel runs, and Run returns when it does.
int Run(std::span<const std::string> args, std::ostream& out, const std::function<ErrorOr<void>()>& open_control_panel,
        const MeterSource& meter = {}, const StopRequest& stop = {});

}  // namespace varnholt::cli
