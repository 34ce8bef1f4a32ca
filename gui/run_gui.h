// The control panel: one window with the task form, run on the main thread.
#pragma once

namespace varnholt::gui {

// Builds the window, runs its event loop and returns when the window is closed.
void RunGUI();

}  // namespace varnholt::gui
