#include "gui/window/panel_window.h"

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl2.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

#include "gui/desktop/desktop.h"
#include "gui/desktop/file_dialog.h"
#include "gui/fonts.h"
#include "gui/job/job_thread.h"
#include "gui/job/ui_queue.h"
#include "gui/panel.h"
#include "gui/window/input_queue.h"
#include "gui/window/window_icon.h"

namespace varnholt::gui {
namespace {

// How long the loop keeps drawing after the last input.
constexpr double kSettleSeconds = 0.5;
// How many frames the loop draws after the job's changes: a dialog appears
// in the first, takes its size in the second and its place in the third.
constexpr int kFramesAfterChange = 4;
// The frame rate while drawing continuously.
constexpr double kFrameSeconds = 1.0 / 60.0;
// How long after the moment the panel asked for a frame the loop wakes, so
// that the frame is drawn past that moment, not just before it.
constexpr double kWakeMargin = 0.002;

// What ImGui draws with: its OpenGL 3 backend (shaders) where the system
// makes an OpenGL 3 context, else its OpenGL 2 backend, the fixed pipeline,
// which OpenGL 1.1 (all that Windows has without a graphics driver) offers.
struct Renderer {
  int context_major;  // the context version asked for: 1 is any
  bool (*init)();
  void (*shutdown)();
  void (*new_frame)();
  void (*render)(ImDrawData* data);
  bool (*create_fonts_texture)();
  void (*destroy_fonts_texture)();
};

constexpr Renderer kRenderers[] = {
    {3, [] { return ImGui_ImplOpenGL3_Init("#version 130"); }, ImGui_ImplOpenGL3_Shutdown, ImGui_ImplOpenGL3_NewFrame,
     ImGui_ImplOpenGL3_RenderDrawData, ImGui_ImplOpenGL3_CreateFontsTexture, ImGui_ImplOpenGL3_DestroyFontsTexture},
    {1, ImGui_ImplOpenGL2_Init, ImGui_ImplOpenGL2_Shutdown, ImGui_ImplOpenGL2_NewFrame,
     ImGui_ImplOpenGL2_RenderDrawData, ImGui_ImplOpenGL2_CreateFontsTexture, ImGui_ImplOpenGL2_DestroyFontsTexture},
};

struct LoopState {
  double active_until = 0;
  const Renderer* renderer = nullptr;
  int frames_owed = 0;      // frames still to draw for the job's last changes
  Panel* panel = nullptr;   // once built
  float pending_scale = 0;  // a content scale not yet applied; 0 when none
  InputQueue input;         // key, character and mouse events not yet handed to ImGui
  // The mouse as the events handed on so far leave it.
  bool buttons[5] = {};
  ImVec2 mouse;
  bool mouse_moved = false;
  void Touch() { active_until = glfwGetTime() + kSettleSeconds; }
};

LoopState& LoopOf(GLFWwindow* window) { return *static_cast<LoopState*>(glfwGetWindowUserPointer(window)); }

// Installed before the ImGui backend, which chains to them, so that every event
// (the first click included) keeps the loop drawing long enough to show it.
void InstallActivityCallbacks(GLFWwindow* window) {
  glfwSetScrollCallback(window, [](GLFWwindow* w, double, double) { LoopOf(w).Touch(); });
  glfwSetCursorEnterCallback(window, [](GLFWwindow* w, int) { LoopOf(w).Touch(); });
  glfwSetWindowFocusCallback(window, [](GLFWwindow* w, int) { LoopOf(w).Touch(); });
  glfwSetWindowSizeCallback(window, [](GLFWwindow* w, int, int) { LoopOf(w).Touch(); });
  glfwSetWindowRefreshCallback(window, [](GLFWwindow* w) { LoopOf(w).Touch(); });
}

// Installed over the ImGui backend's own: keys, characters, mouse buttons and
// moves wait in the queue, which hands them on a frame's share at a time.
void InstallInputQueue(GLFWwindow* window) {
  glfwSetKeyCallback(window, [](GLFWwindow* w, int key, int scancode, int action, int mods) {
    LoopState& loop = LoopOf(w);
    loop.Touch();
    const InputEvent::Kind kind = action == GLFW_PRESS     ? InputEvent::Kind::kKeyPress
                                  : action == GLFW_RELEASE ? InputEvent::Kind::kKeyRelease
                                                           : InputEvent::Kind::kKeyRepeat;
    InputEvent event{kind, key, scancode, mods};
    event.modifier = key >= GLFW_KEY_LEFT_SHIFT && key <= GLFW_KEY_RIGHT_SUPER;
    loop.input.Push(event);
  });
  glfwSetCharCallback(window, [](GLFWwindow* w, unsigned int code_point) {
    LoopState& loop = LoopOf(w);
    loop.Touch();
    loop.input.Push(InputEvent{InputEvent::Kind::kCharacter, static_cast<int>(code_point)});
  });
  glfwSetMouseButtonCallback(window, [](GLFWwindow* w, int button, int action, int) {
    LoopState& loop = LoopOf(w);
    loop.Touch();
    loop.input.Push(
        InputEvent{action == GLFW_PRESS ? InputEvent::Kind::kButtonPress : InputEvent::Kind::kButtonRelease, button});
  });
  glfwSetCursorPosCallback(window, [](GLFWwindow* w, double x, double y) {
    LoopState& loop = LoopOf(w);
    loop.Touch();
    InputEvent move{InputEvent::Kind::kMove};
    move.x = static_cast<float>(x);
    move.y = static_cast<float>(y);
    loop.input.Push(move);
  });
}

// This frame's share of the queue: keys and characters through the ImGui
// backend; the mouse into the loop's state, which NewInputFrame gives ImGui.
void FeedInput(GLFWwindow* window, LoopState& loop) {
  loop.input.FeedFrame([window, &loop](const InputEvent& event) {
    switch (event.kind) {
      case InputEvent::Kind::kCharacter:
        ImGui_ImplGlfw_CharCallback(window, static_cast<unsigned int>(event.code));
        break;
      case InputEvent::Kind::kKeyPress:
        ImGui_ImplGlfw_KeyCallback(window, event.code, event.scancode, GLFW_PRESS, event.mods);
        break;
      case InputEvent::Kind::kKeyRelease:
        ImGui_ImplGlfw_KeyCallback(window, event.code, event.scancode, GLFW_RELEASE, event.mods);
        break;
      case InputEvent::Kind::kKeyRepeat:
        ImGui_ImplGlfw_KeyCallback(window, event.code, event.scancode, GLFW_REPEAT, event.mods);
        break;
      case InputEvent::Kind::kButtonPress:
      case InputEvent::Kind::kButtonRelease:
        if (event.code >= 0 && event.code < static_cast<int>(std::size(loop.buttons))) {
          loop.buttons[event.code] = event.kind == InputEvent::Kind::kButtonPress;
        }
        break;
      case InputEvent::Kind::kMove:
        loop.mouse = ImVec2(event.x, event.y);
        loop.mouse_moved = true;
        break;
    }
  });
}

// The backends' new frame, with the mouse as the queue has left it rather
// than as the backend finds it now: the backend decides only whether the
// mouse is the window's at all.
void NewInputFrame(LoopState& loop) {
  loop.renderer->new_frame();
  ImGui_ImplGlfw_NewFrame();
  ImGuiIO& io = ImGui::GetIO();
  for (std::size_t i = 0; i < std::size(loop.buttons); ++i) io.MouseDown[i] = loop.buttons[i];
  if (loop.mouse_moved && io.MousePos.x != -FLT_MAX) io.MousePos = loop.mouse;
  ImGui::NewFrame();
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

// Hands the queued input to ImGui, each change of a key or button in a frame
// of its own. The frames before the last only take input (nothing is drawn
// or shown), so that a burst of taps costs no screen frames.
void TakeInput(GLFWwindow* window, LoopState& loop, Panel& panel) {
  for (;;) {
    FeedInput(window, loop);
    if (!loop.input.Pending()) return;
    NewInputFrame(loop);
    panel.Draw();
    ImGui::EndFrame();
  }
}

void DrawFrame(GLFWwindow* window, LoopState& loop, Panel& panel) {
  NewInputFrame(loop);
  panel.Draw();
  ImGui::Render();
  int width = 0, height = 0;
  glfwGetFramebufferSize(window, &width, &height);
  glViewport(0, 0, width, height);
  const ImVec4 clear = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
  glClearColor(clear.x, clear.y, clear.z, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  loop.renderer->render(ImGui::GetDrawData());
  glfwSwapBuffers(window);
}

// The window, with the first context of the renderers' that the system makes
// and that renderer ready; nullptr when none. ImGui's context must exist.
GLFWwindow* CreatePanelWindow(LoopState& loop) {
  for (const Renderer& renderer : kRenderers) {
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, renderer.context_major);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);  // 600 by 450 device-independent units
    NameWindowForDesktop();
    GLFWwindow* window = glfwCreateWindow(600, 450, "Varnholt CLI - Панель управления", nullptr, nullptr);
    if (window == nullptr) continue;
    glfwMakeContextCurrent(window);
    if (renderer.init()) {
      loop.renderer = &renderer;
      return window;
    }
    glfwMakeContextCurrent(nullptr);
    glfwDestroyWindow(window);
  }
  return nullptr;
}

// ImGui's copy and paste through GLFW, within what the desktop can carry: a
// copy longer than it may hand over (gui/desktop/desktop.h: LongestSelection) leaves
// the clipboard as it was, and a paste longer than kLongestPaste pastes
// nothing. ImGui's user data for them is the window.
void InstallClipboard() {
  ImGuiIO& io = ImGui::GetIO();
  io.SetClipboardTextFn = [](void* window, const char* text) {
    if (std::strlen(text) > LongestSelection()) return;
    glfwSetClipboardString(static_cast<GLFWwindow*>(window), text);
  };
  io.GetClipboardTextFn = [](void* window) -> const char* {
    const char* text = glfwGetClipboardString(static_cast<GLFWwindow*>(window));
    if (text == nullptr || std::strlen(text) > kLongestPaste) return nullptr;
    return text;
  };
}

}  // namespace

ErrorOr<void> RunPanelWindow(TraceOperations operations, const AfterFrame& after_frame, std::stop_token close) {
  if (!glfwInit()) return NoWindow("Не удалось открыть окно: нет доступа к графической среде");
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;                              // nothing of the window is saved
  ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;  // Space presses the focused button
  LoopState loop;
  GLFWwindow* window = CreatePanelWindow(loop);
  if (window == nullptr) {
    ImGui::DestroyContext();
    glfwTerminate();
    return NoWindow("Не удалось открыть окно: OpenGL недоступен");
  }
  glfwSwapInterval(1);
  glfwSetWindowUserPointer(window, &loop);
  InstallActivityCallbacks(window);

  float scale = ContentScale(window);
  BuildStyle(scale);
  PanelFonts fonts(scale);
  ImGui_ImplGlfw_InitForOpenGL(window, true);
  InstallClipboard();
  InstallInputQueue(window);

  // Posting a change wakes the loop; glfwPostEmptyEvent may be called from any thread.
  auto queue = std::make_shared<UiQueue>([] { glfwPostEmptyEvent(); });
  std::unique_ptr<FileDialog> file_dialog = MakePlatformFileDialog(queue, DialogParentOf(window));
  std::unique_ptr<TaskbarProgress> taskbar = MakeTaskbarProgress(window);
  // Made before the panel and outliving it: each job is launched by the panel,
  // which hands itself over as the window the job tells.
  JobThread job_thread(operations, queue);
  {
    // A token file that is refused shows no token; the run button says why.
    auto token = operations.get_token();
    Panel panel(PanelDependencies{operations.store_token, file_dialog.get(),
                                  [&job_thread](TraceJobParams params, Panel& launching) {
                                    job_thread.Launch(std::move(params), launching);
                                  },
                                  [&job_thread] { job_thread.RequestStop(); }, taskbar.get(),
                                  [](std::string_view text) { SetPrimarySelection(text); }, LongestSelection()},
                fonts, token.IsError() ? std::string() : token.ReleaseValue());
    loop.panel = &panel;
    InstallPanelCallbacks(window);

    ImVec2 applied_minimum;
    bool has_icon = false;
    loop.Touch();
    // A stop request wakes the loop, which then closes as for the close
    // button; glfwPostEmptyEvent may be called from the thread that asks.
    std::stop_callback wake_on_close(close, [] { glfwPostEmptyEvent(); });
    while (!glfwWindowShouldClose(window) && !close.stop_requested()) {
      TakeInput(window, loop, panel);
      DrawFrame(window, loop, panel);
      if (!has_icon) {
        // Once the window shows the panel: its pictures cost the first frame time.
        SetWindowIcon(window);
        has_icon = true;
      }
      ApplyMinimumSize(window, panel.MinimumSize(), applied_minimum);
      if (after_frame && !after_frame(panel)) break;
      if (fonts.Needed()) {
        glfwPollEvents();  // the next frame shows the glyphs gained
      } else if (panel.WantsFrames() || glfwGetTime() < loop.active_until || loop.frames_owed > 0) {
        if (loop.frames_owed > 0) --loop.frames_owed;
        glfwWaitEventsTimeout(kFrameSeconds);
      } else if (const std::optional<double> wake = panel.WakeAt()) {
        // One frame when the look changes by itself (the clock under the
        // bar), none between: ImGui's time is that of the frame just drawn.
        glfwWaitEventsTimeout(std::max(*wake - ImGui::GetTime(), 0.0) + kWakeMargin);
      } else {
        glfwWaitEvents();
      }
      // The job's changes (counts a few times a second, a status, a dialog)
      // settle in a few frames; input keeps the loop drawing for longer.
      if (queue->Drain() > 0) loop.frames_owed = kFramesAfterChange;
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
        loop.renderer->destroy_fonts_texture();
        loop.renderer->create_fonts_texture();
        panel.FontsChanged();
        loop.Touch();
      }
    }
    queue->Close();
    file_dialog->CloseOpen();
    // A job still running is stopped: its transfer is aborted, the output
    // and the token stay as they were, and what arrived is kept beside the
    // output (with the window gone, nobody is told).
    job_thread.Stop();
    loop.panel = nullptr;
  }
  taskbar.reset();

  loop.renderer->shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();
  glfwDestroyWindow(window);
  glfwTerminate();
  return {};
}

}  // namespace varnholt::gui
