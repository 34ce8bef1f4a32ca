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
#include "gui/panel.h"
#include "gui/ui_queue.h"
#include "gui/window_icon.h"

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
  void Touch() { active_until = glfwGetTime() + kSettleSeconds; }
};

LoopState& LoopOf(GLFWwindow* window) { return *static_cast<LoopState*>(glfwGetWindowUserPointer(window)); }

// Installed before the ImGui backend, which chains to them, so that every event
// (the first click included) keeps the loop drawing long enough to show it.
void InstallActivityCallbacks(GLFWwindow* window) {
  glfwSetCursorPosCallback(window, [](GLFWwindow* w, double, double) { LoopOf(w).Touch(); });
  glfwSetMouseButtonCallback(window, [](GLFWwindow* w, int, int, int) { LoopOf(w).Touch(); });
  glfwSetScrollCallback(window, [](GLFWwindow* w, double, double) { LoopOf(w).Touch(); });
  glfwSetKeyCallback(window, [](GLFWwindow* w, int, int, int, int) { LoopOf(w).Touch(); });
  glfwSetCharCallback(window, [](GLFWwindow* w, unsigned int) { LoopOf(w).Touch(); });
  glfwSetCursorEnterCallback(window, [](GLFWwindow* w, int) { LoopOf(w).Touch(); });
  glfwSetWindowFocusCallback(window, [](GLFWwindow* w, int) { LoopOf(w).Touch(); });
  glfwSetWindowSizeCallback(window, [](GLFWwindow* w, int, int) { LoopOf(w).Touch(); });
  glfwSetWindowRefreshCallback(window, [](GLFWwindow* w) { LoopOf(w).Touch(); });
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

// The style and fonts for a content scale, from scratch.
Fonts BuildStyleAndFonts(float scale) {
  ImGui::GetStyle() = ImGuiStyle();
  ApplyPanelStyle(scale);
  ImGui::GetIO().Fonts->Clear();
  return LoadFonts(scale);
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
  SetWindowIcon(window);
  glfwMakeContextCurrent(window);
  glfwSwapInterval(1);

  LoopState loop;
  glfwSetWindowUserPointer(window, &loop);
  InstallActivityCallbacks(window);

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;  // nothing of the window is saved
  float scale = ContentScale(window);
  Fonts fonts = BuildStyleAndFonts(scale);
  ImGui_ImplGlfw_InitForOpenGL(window, true);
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
                                  taskbar.get()},
                fonts, scale, operations.get_token());
    built = &panel;
    loop.panel = &panel;
    InstallPanelCallbacks(window);

    ImVec2 applied_minimum;
    loop.Touch();
    while (!glfwWindowShouldClose(window)) {
      DrawFrame(window, panel);
      ApplyMinimumSize(window, panel.MinimumSize(), applied_minimum);
      if (after_frame && !after_frame(panel)) break;
      if (panel.WantsFrames() || glfwGetTime() < loop.active_until) {
        glfwWaitEventsTimeout(kFrameSeconds);
      } else {
        glfwWaitEvents();
      }
      if (queue->Drain() > 0) loop.Touch();
      if (loop.pending_scale > 0 && loop.pending_scale != scale) {
        // Between frames: nothing refers to the old fonts any more.
        scale = loop.pending_scale;
        fonts = BuildStyleAndFonts(scale);
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
        panel.Rescale(fonts, scale);
      }
      loop.pending_scale = 0;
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
