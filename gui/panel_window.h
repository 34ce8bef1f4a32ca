// The control panel's window: GLFW with an OpenGL 3 context, Dear ImGui's GLFW
// and OpenGL3 backends, and the event loop that draws the panel.
//
// The loop sleeps in glfwWaitEvents while nothing moves, so an idle window
// costs no CPU time. It draws continuously only while a job runs (the progress
// bar animates) or for a short while after any input or posted change, so that
// hover effects and popups settle. Main thread only.
#pragma once

#include <functional>

#include "gui/trace_job.h"

namespace varnholt::gui {

class Panel;

struct PanelWindowOptions {
  // Runs once after the panel is built, before the first frame (demos and
  // measurements use it to set the panel up).
  std::function<void(Panel&)> prepare;
  // Closes the window as soon as the first frame is on screen.
  bool closeAfterFirstFrame = false;
};

// Builds the window around the given trace chain and runs it until closed.
// A job still running then is stopped and waited for.
void RunPanelWindow(TraceOperations operations, const PanelWindowOptions& options = {});

}  // namespace varnholt::gui
