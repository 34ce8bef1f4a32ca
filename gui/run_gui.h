// The control panel: one window with the task form, run on the main thread.
#pragma once

#include <stop_token>

#include "error/error.h"

namespace varnholt::gui {

// Builds the window, runs its event loop and returns when the window is
// closed, by the user or by a stop request on close; an error, in the panel's
// words, when no window could be opened.
ErrorOr<void> RunGUI(std::stop_token close = {});

}  // namespace varnholt::gui
