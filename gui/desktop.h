// What the panel's window needs from the desktop around it, beyond what GLFW
// offers: the program's name for docks and taskbars, its native handle for the
// dialogs that belong to it, progress on its taskbar button, and a message box
// for a start-up failure. One source per desktop: desktop_windows.cpp (Win32)
// and desktop_x11.cpp (X11, where there is no taskbar progress and the failure
// goes to standard output alone). UI thread only.
#pragma once

#include <memory>
#include <string>

#include "gui/file_dialog.h"
#include "gui/taskbar_progress.h"

struct GLFWwindow;

namespace varnholt::gui {

// Names the program to the desktop, so that a dock or taskbar matches the
// window to the program's launcher and icon. Call after glfwDefaultWindowHints
// and before the window is made. On X11 the window's class, "varnholt" (the
// desktop entry's StartupWMClass), as GLFW window hints; on Windows the
// process's AppUserModelID (kAppUserModelId), by which the taskbar groups
// windows and pinned shortcuts.
void NameWindowForDesktop();
inline constexpr const char* kWindowClass = "varnholt";
inline constexpr const wchar_t* kAppUserModelId = L"Varnholt.Varnholt";

// The window as a file dialog's parent.
DialogParent DialogParentOf(GLFWwindow* window);

// The window's taskbar button; one that does nothing where there is none.
std::unique_ptr<TaskbarProgress> MakeTaskbarProgress(GLFWwindow* window);

// Tells the user that no window could be opened, where a program started from
// the desktop has no console to print it on; does nothing elsewhere.
void ShowStartupFailure(const std::string& message);

}  // namespace varnholt::gui
