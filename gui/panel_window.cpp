#include "gui/panel_window.h"

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "gui/file_dialog.h"
#include "gui/fonts.h"
#include "gui/job_thread.h"
#include "gui/panel.h"
#include "gui/ui_queue.h"

namespace varnholt::gui {
namespace {

// How long the loop keeps drawing after the last input or posted change.
constexpr double kSettleSeconds = 0.5;
// The frame rate while drawing continuously.
constexpr double kFrameSeconds = 1.0 / 60.0;

struct LoopState {
  double activeUntil = 0;
  void Touch() { activeUntil = glfwGetTime() + kSettleSeconds; }
};

LoopState& loopState(GLFWwindow* window) { return *static_cast<LoopState*>(glfwGetWindowUserPointer(window)); }

// Installed before the ImGui backend, which chains to them, so that every event
// (the first click included) keeps the loop drawing long enough to show it.
void installActivityCallbacks(GLFWwindow* window) {
  glfwSetCursorPosCallback(window, [](GLFWwindow* w, double, double) { loopState(w).Touch(); });
  glfwSetMouseButtonCallback(window, [](GLFWwindow* w, int, int, int) { loopState(w).Touch(); });
  glfwSetScrollCallback(window, [](GLFWwindow* w, double, double) { loopState(w).Touch(); });
  glfwSetKeyCallback(window, [](GLFWwindow* w, int, int, int, int) { loopState(w).Touch(); });
  glfwSetCharCallback(window, [](GLFWwindow* w, unsigned int) { loopState(w).Touch(); });
  glfwSetCursorEnterCallback(window, [](GLFWwindow* w, int) { loopState(w).Touch(); });
  glfwSetWindowFocusCallback(window, [](GLFWwindow* w, int) { loopState(w).Touch(); });
  glfwSetWindowSizeCallback(window, [](GLFWwindow* w, int, int) { loopState(w).Touch(); });
  glfwSetWindowRefreshCallback(window, [](GLFWwindow* w) { loopState(w).Touch(); });
}

float contentScale() {
  float x = 1, y = 1;
  if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) glfwGetMonitorContentScale(monitor, &x, &y);
  return x > 0 ? x : 1;
}

void drawFrame(GLFWwindow* window, Panel& panel) {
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

void RunPanelWindow(TraceOperations operations, const PanelWindowOptions& options) {
  if (!glfwInit()) {
    std::fputs("Не удалось открыть окно: нет доступа к графической среде\n", stdout);
    return;
  }
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);  // 600 by 450 device-independent units
  GLFWwindow* window = glfwCreateWindow(600, 450, "Varnholt CLI - Панель управления", nullptr, nullptr);
  if (window == nullptr) {
    std::fputs("Не удалось открыть окно: OpenGL 3 недоступен\n", stdout);
    glfwTerminate();
    return;
  }
  glfwMakeContextCurrent(window);
  glfwSwapInterval(1);

  LoopState loop;
  glfwSetWindowUserPointer(window, &loop);
  installActivityCallbacks(window);

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;  // nothing of the window is saved
  const float scale = contentScale();
  ApplyPanelStyle(scale);
  const Fonts fonts = LoadFonts(scale);
  ImGui_ImplGlfw_InitForOpenGL(window, true);
  ImGui_ImplOpenGL3_Init("#version 130");

  // Posting a change wakes the loop; glfwPostEmptyEvent may be called from any thread.
  auto queue = std::make_shared<UiQueue>([] { glfwPostEmptyEvent(); });
  std::unique_ptr<FileDialog> fileDialog = MakePlatformFileDialog(queue);
  const auto getToken = operations.getToken;
  JobThreads jobs(operations, queue);
  {
    Panel* built = nullptr;  // the launcher needs the panel it belongs to
    Panel panel(PanelDependencies{operations.storeToken, fileDialog.get(),
                                  [&jobs, &built](TraceJobParams params) { jobs.Launch(std::move(params), *built); }},
                fonts, scale, getToken());
    built = &panel;
    if (options.prepare) options.prepare(panel);

    loop.Touch();
    while (!glfwWindowShouldClose(window)) {
      drawFrame(window, panel);
      if (options.closeAfterFirstFrame) break;
      if (panel.Busy() || glfwGetTime() < loop.activeUntil) {
        glfwWaitEventsTimeout(kFrameSeconds);
      } else {
        glfwWaitEvents();
      }
      if (queue->Drain() > 0) loop.Touch();
    }
    queue->Close();
    fileDialog->CloseOpen();
    // A job still running is stopped: its transfer is aborted and the output
    // and the token stay as they were.
    jobs.Stop();
  }

  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();
  glfwDestroyWindow(window);
  glfwTerminate();
}

}  // namespace varnholt::gui
