#include "gui/desktop/desktop.h"

#include <windows.h>
// After windows.h, which they need.
#include <shobjidl.h>

#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

#include <algorithm>
#include <limits>

#include "platform/utf16_windows.h"

namespace varnholt::gui {
namespace {

// The taskbar button through ITaskbarList3. When the shell offers none (no
// Explorer, an old Wine), every call does nothing.
class WindowsTaskbarProgress final : public TaskbarProgress {
 public:
  explicit WindowsTaskbarProgress(HWND window) : window_(window) {
    const HRESULT initialised = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    uninitialise_ = SUCCEEDED(initialised);
    if (FAILED(initialised) && initialised != RPC_E_CHANGED_MODE) return;
    ITaskbarList3* taskbar = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                   reinterpret_cast<void**>(&taskbar)))) {
      if (SUCCEEDED(taskbar->HrInit())) {
        taskbar_ = taskbar;
      } else {
        taskbar->Release();
      }
    }
  }
  ~WindowsTaskbarProgress() override {
    if (taskbar_ != nullptr) {
      taskbar_->SetProgressState(window_, TBPF_NOPROGRESS);
      taskbar_->Release();
    }
    if (uninitialise_) CoUninitialize();
  }
  WindowsTaskbarProgress(const WindowsTaskbarProgress&) = delete;
  WindowsTaskbarProgress& operator=(const WindowsTaskbarProgress&) = delete;

  void ShowIndeterminate() override { SetState(TBPF_INDETERMINATE); }

  void ShowValue(std::uint64_t done, std::uint64_t total) override {
    if (taskbar_ == nullptr || total == 0) return;
    SetState(TBPF_NORMAL);
    taskbar_->SetProgressValue(window_, std::min(done, total), total);
  }

  void Clear() override { SetState(TBPF_NOPROGRESS); }

 private:
  // Setting the state it already has would restart the button's animation.
  void SetState(TBPFLAG state) {
    if (taskbar_ == nullptr || state == state_) return;
    state_ = state;
    taskbar_->SetProgressState(window_, state);
  }

  HWND window_;
  ITaskbarList3* taskbar_ = nullptr;
  TBPFLAG state_ = TBPF_NOPROGRESS;
  bool uninitialise_ = false;
};

}  // namespace

void NameWindowForDesktop() {
  // Otherwise Windows makes one up from the program's path, which differs
  // between copies and matches no shortcut. Failing changes nothing else.
  SetCurrentProcessExplicitAppUserModelID(kAppUserModelId);
}

DialogParent DialogParentOf(GLFWwindow* window) {
  return DialogParent{reinterpret_cast<std::uintptr_t>(glfwGetWin32Window(window)), {}, {}};
}

std::unique_ptr<TaskbarProgress> MakeTaskbarProgress(GLFWwindow* window) {
  return std::make_unique<WindowsTaskbarProgress>(glfwGetWin32Window(window));
}

std::size_t LongestSelection() { return std::numeric_limits<std::size_t>::max(); }

void SetPrimarySelection(std::string_view) {}

void ShowStartupFailure(const std::string& message) {
  // A windowed program has no console: the message box is where the user sees it.
  auto text = platform::ToUtf16(message);
  if (text.IsError()) return;
  MessageBoxW(nullptr, text.Value().c_str(), L"Error", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace varnholt::gui
