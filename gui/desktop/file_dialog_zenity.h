// The Linux file-open dialog: zenity's file chooser as a child process
// (platform/child_process.h).
//
// The child is started with an argument vector (no shell) and waited for on a
// thread of its own, so the window loop never blocks. Its standard output is
// the chosen path followed by one line feed; exit status 1 means cancelled.
// Its standard error goes to /dev/null.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "error/error.h"

namespace varnholt::gui {

// Runs argv[0] (searched on PATH) with argv, waits for it and reads what it
// prints: the chosen path, std::nullopt on cancel, or an error naming what
// went wrong. started, when given, gets the child's process id as soon as it
// runs; waiting, when given, runs about every 50 ms until the child's answer
// comes. Blocks; any thread (the callbacks run on it).
ErrorOr<std::optional<std::string>> RunFileChooser(const std::vector<std::string>& argv,
                                                   const std::function<void(long pid)>& started = {},
                                                   const std::function<void()>& waiting = {});

}  // namespace varnholt::gui
