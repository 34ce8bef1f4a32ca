#include "gui/desktop/desktop.h"

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstddef>
#include <string>
#include <vector>

namespace varnholt::gui {
namespace {

// A window that vanished meanwhile (the chooser closing) is no reason to
// stop the program, which Xlib's default handler would do.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// The numbers of a window's property of 32-bit items; empty when it has none.
std::vector<unsigned long> Property32(Display* display, Window window, Atom property, Atom type) {
  Atom actual_type = None;
  int actual_format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> items;
  if (XGetWindowProperty(display, window, property, 0, 1 << 16, False, type, &actual_type, &actual_format, &count,
                         &remaining, &data) == Success &&
      data != nullptr) {
    if (actual_type == type && actual_format == 32) {
      const auto* values = reinterpret_cast<const unsigned long*>(data);  // Xlib hands 32-bit items as longs
      items.assign(values, values + count);
    }
    XFree(data);
  }
  return items;
}

// The top-level windows of a process: those the window manager lists as its
// clients (mapped or minimised), or without one the root's mapped children.
// Call with errors ignored.
std::vector<Window> WindowsOf(Display* display, long pid) {
  const Window root = DefaultRootWindow(display);
  const Atom client_list = XInternAtom(display, "_NET_CLIENT_LIST", False);
  const Atom wm_pid = XInternAtom(display, "_NET_WM_PID", False);
  std::vector<Window> candidates;
  for (unsigned long id : Property32(display, root, client_list, XA_WINDOW)) candidates.push_back(id);
  const bool managed = !candidates.empty();
  if (!managed) {
    Window root_return = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, root, &root_return, &parent, &children, &count) != 0 && children != nullptr) {
      candidates.assign(children, children + count);
      XFree(children);
    }
  }
  std::vector<Window> found;
  for (Window window : candidates) {
    const std::vector<unsigned long> owner = Property32(display, window, wm_pid, XA_CARDINAL);
    if (owner.empty() || static_cast<long>(owner[0]) != pid) continue;
    XWindowAttributes attributes;
    if (!managed && (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.map_state != IsViewable)) {
      continue;
    }
    found.push_back(window);
  }
  return found;
}

// Runs work with X errors ignored, and every request it made done.
template <typename Work>
auto IgnoringErrors(Display* display, Work work) {
  XSync(display, False);
  XErrorHandler previous = XSetErrorHandler(IgnoreXError);
  auto result = work();
  XSync(display, False);
  XSetErrorHandler(previous);
  return result;
}

// Makes the process's windows transients (dialogs) of parent.
bool AttachWindowsOf(Display* display, Window parent, long pid) {
  return IgnoringErrors(display, [&] {
    const std::vector<Window> windows = WindowsOf(display, pid);
    for (Window window : windows) XSetTransientForHint(display, window, parent);
    return !windows.empty();
  });
}

// Raises and focuses the process's windows: through the window manager when
// there is one (_NET_ACTIVE_WINDOW, as a pager asks), and directly as well,
// which is all there is without one.
void RaiseWindowsOf(Display* display, long pid) {
  const Window root = DefaultRootWindow(display);
  const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  IgnoringErrors(display, [&] {
    for (Window window : WindowsOf(display, pid)) {
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = window;
      event.xclient.message_type = active;
      event.xclient.format = 32;
      event.xclient.data.l[0] = 2;  // from a pager: honoured without focus-stealing checks
      event.xclient.data.l[1] = CurrentTime;
      XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
      XRaiseWindow(display, window);
      XSetInputFocus(display, window, RevertToParent, CurrentTime);
    }
    return true;
  });
}

// The most bytes of 8-bit items one property change may carry: the
// server's largest request (with BIG-REQUESTS, the extended one), less the
// request's own header.
std::size_t MaxPropertyBytes(Display* display) {
  long words = XExtendedMaxRequestSize(display);
  if (words == 0) words = XMaxRequestSize(display);
  return static_cast<std::size_t>(words) * 4 - 64;
}

class NoTaskbarProgress final : public TaskbarProgress {
 public:
  void ShowIndeterminate() override {}
  void ShowValue(std::uint64_t, std::uint64_t) override {}
  void Clear() override {}
};

}  // namespace

void NameWindowForDesktop() {
  // Both, or GLFW names the class after the title.
  glfwWindowHintString(GLFW_X11_CLASS_NAME, kWindowClass);
  glfwWindowHintString(GLFW_X11_INSTANCE_NAME, kWindowClass);
}

DialogParent DialogParentOf(GLFWwindow* window) {
  Display* display = glfwGetX11Display();
  const Window id = glfwGetX11Window(window);
  if (display == nullptr || id == None) return {};
  return DialogParent{static_cast<std::uintptr_t>(id),
                      [display, id](long pid) { return AttachWindowsOf(display, id, pid); },
                      [display](long pid) { RaiseWindowsOf(display, pid); }};
}

std::unique_ptr<TaskbarProgress> MakeTaskbarProgress(GLFWwindow*) { return std::make_unique<NoTaskbarProgress>(); }

std::size_t LongestSelection() {
  // GLFW hands the whole text to a requester in one property change; a
  // request larger than the server takes would end the program (Xlib's
  // default error handler).
  Display* display = glfwGetX11Display();
  return display == nullptr ? 0 : MaxPropertyBytes(display);
}

void SetPrimarySelection(std::string_view text) {
  if (glfwGetX11Display() == nullptr || text.size() > LongestSelection()) return;
  glfwSetX11SelectionString(std::string(text).c_str());
}

void ShowStartupFailure(const std::string&) {}

}  // namespace varnholt::gui
