// What the panel's window needs from the desktop around it, beyond what GLFW
// offers: its native handle for the dialogs that belong to it, progress on its
// taskbar button, and a message box for a start-up failure. One source per
// desktop: desktop_windows.cpp (Win32) and desktop_x11.cpp (X11, where there is
// no taskbar progress and the failure goes to standard output alone). UI
// thread only.
#pragma once

#include <memory>
#include <string>

#include "gui/file_dialog.h"
#include "gui/taskbar_progress.h"

struct GLFWwindow;

namespace varnholt::gui {

// The window as a file dialog's parent.
DialogParent DialogParentOf(GLFWwindow* window);

// The window's taskbar button; one that does nothing where there is none.
std::unique_ptr<TaskbarProgress> MakeTaskbarProgress(GLFWwindow* window);

// Tells the user that no window could be opened, where a program started from
// the desktop has no console to print it on; does nothing elsewhere.
void ShowStartupFailure(const std::string& message);

}  // namespace varnholt::gui
