#include "gui/panel_window.h"

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "gui/desktop.h"
#include "gui/file_dialog.h"
#include "gui/fonts.h"
#include "gui/job_thread.h"
#include "gui/key_queue.h"
#include "gui/panel.h"
#include "gui/ui_queue.h"

namespace varnholt::gui {
namespace {

// How long the loop keeps drawing after the last input or posted change.
constexpr double kSettleSeconds = 0.5;
// The frame rate while drawing continuously.
constexpr double kFrameSeconds = 1.0 / 60.0;

struct LoopState {
  double active_until = 0;
  Panel* panel = nullptr;   // once built
  float pending_scale = 0;  // a content scale not yet applied; 0 when none
  KeyQueue keys;            // key and character events not yet handed to ImGui
  void Touch() { active_until = glfwGetTime() + kSettleSeconds; }
};

LoopState& LoopOf(GLFWwindow* window) { return *static_cast<LoopState*>(glfwGetWindowUserPointer(window)); }

// Installed before the ImGui backend, which chains to them, so that every event
// (the first click included) keeps the loop drawing long enough to show it.
void InstallActivityCallbacks(GLFWwindow* window) {
  glfwSetCursorPosCallback(window, [](GLFWwindow* w, double, double) { LoopOf(w).Touch(); });
  glfwSetMouseButtonCallback(window, [](GLFWwindow* w, int, int, int) { LoopOf(w).Touch(); });
  glfwSetScrollCallback(window, [](GLFWwindow* w, double, double) { LoopOf(w).Touch(); });
  glfwSetCursorEnterCallback(window, [](GLFWwindow* w, int) { LoopOf(w).Touch(); });
  glfwSetWindowFocusCallback(window, [](GLFWwindow* w, int) { LoopOf(w).Touch(); });
  glfwSetWindowSizeCallback(window, [](GLFWwindow* w, int, int) { LoopOf(w).Touch(); });
  glfwSetWindowRefreshCallback(window, [](GLFWwindow* w) { LoopOf(w).Touch(); });
}

// Installed over the ImGui backend's own: keys and characters wait in the
// queue, which hands them to the backend a frame's share at a time.
void InstallKeyQueue(GLFWwindow* window) {
  glfwSetKeyCallback(window, [](GLFWwindow* w, int key, int scancode, int action, int mods) {
    LoopState& loop = LoopOf(w);
    loop.Touch();
    const KeyEvent::Kind kind = action == GLFW_PRESS     ? KeyEvent::Kind::kPress
                                : action == GLFW_RELEASE ? KeyEvent::Kind::kRelease
                                                         : KeyEvent::Kind::kRepeat;
    loop.keys.Push(KeyEvent{kind, key, scancode, mods});
  });
  glfwSetCharCallback(window, [](GLFWwindow* w, unsigned int code_point) {
    LoopState& loop = LoopOf(w);
    loop.Touch();
    loop.keys.Push(KeyEvent{KeyEvent::Kind::kCharacter, static_cast<int>(code_point), 0, 0});
  });
}

void FeedKeys(GLFWwindow* window, KeyQueue& keys) {
  keys.FeedFrame([window](const KeyEvent& event) {
    switch (event.kind) {
      case KeyEvent::Kind::kCharacter:
        ImGui_ImplGlfw_CharCallback(window, static_cast<unsigned int>(event.key));
        break;
      case KeyEvent::Kind::kPress:
        ImGui_ImplGlfw_KeyCallback(window, event.key, event.scancode, GLFW_PRESS, event.mods);
        break;
      case KeyEvent::Kind::kRelease:
        ImGui_ImplGlfw_KeyCallback(window, event.key, event.scancode, GLFW_RELEASE, event.mods);
        break;
      case KeyEvent::Kind::kRepeat:
        ImGui_ImplGlfw_KeyCallback(window, event.key, event.scancode, GLFW_REPEAT, event.mods);
        break;
    }
  });
}

// Installed after the panel exists: a file drop goes to it, and a new content
// scale is applied between frames.
void InstallPanelCallbacks(GLFWwindow* window) {
  glfwSetDropCallback(window, [](GLFWwindow* w, int count, const char** paths) {
    LoopState& loop = LoopOf(w);
    loop.Touch();
    if (loop.panel == nullptr || count <= 0) return;
    loop.panel->DropFiles(std::vector<std::string>(paths, paths + count));
  });
  glfwSetWindowContentScaleCallback(window, [](GLFWwindow* w, float x, float) {
    LoopState& loop = LoopOf(w);
    loop.Touch();
    if (x > 0) loop.pending_scale = x;
  });
}

float ContentScale(GLFWwindow* window) {
  float x = 1, y = 1;
  glfwGetWindowContentScale(window, &x, &y);
  return x > 0 ? x : 1;
}

// The style for a content scale, from scratch.
void BuildStyle(float scale) {
  ImGui::GetStyle() = ImGuiStyle();
  ApplyPanelStyle(scale);
}

// Keeps the window at least as large as the panel needs: the window manager
// is told the limit, and a window that is already smaller grows.
void ApplyMinimumSize(GLFWwindow* window, ImVec2 minimum, ImVec2& applied) {
  if (minimum.x <= 0 || (minimum.x == applied.x && minimum.y == applied.y)) return;
  applied = minimum;
  const int min_width = static_cast<int>(std::ceil(minimum.x));
  const int min_height = static_cast<int>(std::ceil(minimum.y));
  glfwSetWindowSizeLimits(window, min_width, min_height, GLFW_DONT_CARE, GLFW_DONT_CARE);
  int width = 0, height = 0;
  glfwGetWindowSize(window, &width, &height);
  if (width < min_width || height < min_height) {
    glfwSetWindowSize(window, std::max(width, min_width), std::max(height, min_height));
  }
}

Error NoWindow(const char* message) {
  ShowStartupFailure(message);
  return Error(message);
}

void DrawFrame(GLFWwindow* window, Panel& panel) {
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplGlfw_NewFrame();
  ImGui::NewFrame();
  panel.Draw();
  ImGui::Render();
  int width = 0, height = 0;
  glfwGetFramebufferSize(window, &width, &height);
  glViewport(0, 0, width, height);
  const ImVec4 clear = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
  glClearColor(clear.x, clear.y, clear.z, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  glfwSwapBuffers(window);
}

}  // namespace

ErrorOr<void> RunPanelWindow(TraceOperations operations, const AfterFrame& after_frame) {
  if (!glfwInit()) return NoWindow("Не удалось открыть окно: нет доступа к графической среде");
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);  // 600 by 450 device-independent units
  GLFWwindow* window = glfwCreateWindow(600, 450, "Varnholt CLI - Панель управления", nullptr, nullptr);
  if (window == nullptr) {
    glfwTerminate();
    return NoWindow("Не удалось открыть окно: OpenGL 3 недоступен");
  }
  glfwMakeContextCurrent(window);
  glfwSwapInterval(1);

  LoopState loop;
  glfwSetWindowUserPointer(window, &loop);
  InstallActivityCallbacks(window);

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;  // nothing of the window is saved
  ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;  // Space presses the focused button
  float scale = ContentScale(window);
  BuildStyle(scale);
  PanelFonts fonts(scale);
  ImGui_ImplGlfw_InitForOpenGL(window, true);
  InstallKeyQueue(window);
  ImGui_ImplOpenGL3_Init("#version 130");

  // Posting a change wakes the loop; glfwPostEmptyEvent may be called from any thread.
  auto queue = std::make_shared<UiQueue>([] { glfwPostEmptyEvent(); });
  std::unique_ptr<FileDialog> file_dialog = MakePlatformFileDialog(queue, DialogParentOf(window));
  std::unique_ptr<TaskbarProgress> taskbar = MakeTaskbarProgress(window);
  JobThreads jobs(operations, queue);
  {
    Panel* built = nullptr;  // the launcher needs the panel it belongs to
    Panel panel(PanelDependencies{operations.store_token, file_dialog.get(),
                                  [&jobs, &built](TraceJobParams params) { jobs.Launch(std::move(params), *built); },
                                  [&jobs] { jobs.RequestStop(); }, taskbar.get()},
                fonts, operations.get_token());
    built = &panel;
    loop.panel = &panel;
    InstallPanelCallbacks(window);

    ImVec2 applied_minimum;
    loop.Touch();
    while (!glfwWindowShouldClose(window)) {
      FeedKeys(window, loop.keys);
      DrawFrame(window, panel);
      ApplyMinimumSize(window, panel.MinimumSize(), applied_minimum);
      if (after_frame && !after_frame(panel)) break;
      if (loop.keys.Pending() || fonts.Needed()) {
        glfwPollEvents();  // the next frame takes the keys that wait, or shows the glyphs gained
      } else if (panel.WantsFrames() || glfwGetTime() < loop.active_until) {
        glfwWaitEventsTimeout(kFrameSeconds);
      } else {
        glfwWaitEvents();
      }
      if (queue->Drain() > 0) loop.Touch();
      // Between frames, nothing refers to the old fonts any more: a new
      // scale, or characters that texts need, build the atlas again.
      bool rebuilt = false;
      if (loop.pending_scale > 0 && loop.pending_scale != scale) {
        scale = loop.pending_scale;
        BuildStyle(scale);
        fonts.SetScale(scale);
        rebuilt = true;
      }
      loop.pending_scale = 0;
      if (fonts.Update()) rebuilt = true;
      if (rebuilt) {
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
        panel.FontsChanged();
        loop.Touch();
      }
    }
    queue->Close();
    file_dialog->CloseOpen();
    // A job still running is stopped: its transfer is aborted and the output
    // and the token stay as they were.
    jobs.Stop();
    loop.panel = nullptr;
  }
  taskbar.reset();

  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();
  glfwDestroyWindow(window);
  glfwTerminate();
  return {};
}

}  // namespace varnholt::gui
