// What the panel's window needs from the desktop around it, beyond what GLFW
// offers: the program's name for docks and taskbars, its native handle for the
// dialogs that belong to it, progress on its taskbar button, how much it may
// hand over as a selection, the selection of the moment that a middle click
// pastes, and a message box for a start-up failure. One source per desktop:
// desktop_windows.cpp (Win32, where there is no such selection) and
// desktop_x11.cpp (X11, where there is no taskbar progress and the failure
// goes to standard output alone). UI thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "gui/desktop/file_dialog.h"
#include "gui/desktop/taskbar_progress.h"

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

// The longest text in bytes that the window may hand to other programs as a
// selection, the clipboard's or PRIMARY: on X11, what the X server takes in
// one request, since GLFW serves a selection whole (it has no incremental
// transfer) and a larger one would end the program with the server's
// BadLength; no limit on Windows. While GLFW is initialised.
std::size_t LongestSelection();

// Makes text the desktop's selection of the moment: on X11 the PRIMARY
// selection, which GLFW owns and serves from its own event processing
// (UTF8_STRING, STRING, TARGETS), so that a middle click elsewhere pastes
// it. A text longer than LongestSelection() is not offered; nor anything on
// Windows. While GLFW is initialised.
void SetPrimarySelection(std::string_view text);

// Tells the user that no window could be opened, where a program started from
// the desktop has no console to print it on; does nothing elsewhere.
void ShowStartupFailure(const std::string& message);

}  // namespace varnholt::gui
