// The control panel's window: GLFW with an OpenGL 3 context and Dear ImGui's
// OpenGL3 backend, or where the system makes none (Windows without a graphics
// driver has only OpenGL 1.1), any OpenGL context and the OpenGL2 backend;
// ImGui's GLFW backend; and the event loop that draws the panel.
//
// The loop sleeps in glfwWaitEvents while nothing moves, so an idle window
// costs no CPU time. It draws continuously only while the progress bar
// sweeps or for a short while after any input, so that hover effects and
// popups settle; the job's posted changes get a few frames each, and a
// change the panel makes by itself at a known moment (the clock under a
// filling bar, a sign that goes) one frame at that moment (Panel::WakeAt).
// Keys, characters and the mouse reach ImGui through an input queue
// (gui/window/input_queue.h), so that no quick tap is lost.
// Between frames it follows the window's content scale (fonts and sizes are
// rebuilt) and builds the font atlas again when texts need glyphs it lacks
// (gui/fonts.h). It keeps the window at least as large as the panel needs,
// hands files dropped on the window to the panel, and wires the stop button
// to the job's thread. Copies and pastes go through the desktop's clipboard
// within its limits (kLongestPaste). Main thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <stop_token>

#include "error/error.h"
#include "gui/job/trace_job.h"

namespace varnholt::gui {

class Panel;

// The longest clipboard text, in bytes, that a paste takes; a longer one
// pastes nothing. No field of the panel (the token, the output's name) holds
// anything near it, and ImGui would hold a pasted text at four bytes a
// character, counted in an int.
inline constexpr std::size_t kLongestPaste = std::size_t{1} << 20;

// Runs after each frame is on screen, with the window's OpenGL context
// current; the window closes when it returns false. The program passes none:
// panel_demo sets up its stand-in looks and reports its first frame through
// it, gui_window_test acts on the live window.
using AfterFrame = std::function<bool(Panel&)>;

// Builds the window around the given trace chain and runs it until closed:
// by the user, or by a stop request on close (a signal the program caught),
// which closes it as the window's close button does. A job still running
// then is stopped and waited for, and what arrived is kept. When no window
// can be opened, the error says why in the panel's words (and on Windows a
// message box has already said so).
ErrorOr<void> RunPanelWindow(TraceOperations operations, const AfterFrame& after_frame = {},
                             std::stop_token close = {});

}  // namespace varnholt::gui
