// The panel's window as GLFW and the X server see it, on a real display
// (ctest runs this under xvfb-run): the callbacks the window installs are
// called as GLFW calls them, between frames on the UI thread.
#include "gui/window/panel_window.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "gui/panel.h"
#include "testing/temp_dir.h"

// Last: Xlib's macros (None, Status, ...) would clash with the names above.
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>
#include <X11/Xutil.h>

namespace varnholt::gui {
namespace {

TraceOperations NoTrace() {
  return TraceOperations{
      .is_token_file = [](std::string_view) { return false; },
      .get_token = [] { return std::string(); },
      .store_token = [](std::string_view) -> ErrorOr<void> { return {}; },
      .read_numbers = [](std::string_view) -> ErrorOr<table::NumberList> { return Error("unused"); },
      .trace_phone = [](const table::NumberList&, record::RecordSink&,
                        const tracers::TraceWatch&) -> ErrorOr<std::uint64_t> { return Error("unused"); },
  };
}

class PanelWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
    // A context version the system does not make is what the window falls
    // back from; any other error is a failure.
    glfwSetErrorCallback([](int code, const char* description) {
      if (code != GLFW_VERSION_UNAVAILABLE) ADD_FAILURE() << "GLFW error " << code << ": " << description;
    });
  }
  void TearDown() override { glfwSetErrorCallback(nullptr); }

  // Runs the window; step is called after each frame with the frame's number
  // (from 1) and returns false to close the window.
  void Run(const std::function<bool(GLFWwindow*, Panel&, int frame)>& step) {
    int frame = 0;
    auto ran = RunPanelWindow(NoTrace(), [&](Panel& panel) {
      if (++frame > 100 || !step(glfwGetCurrentContext(), panel, frame)) return false;
      glfwPostEmptyEvent();  // the next frame comes at once
      return true;
    });
    ASSERT_FALSE(ran.IsError()) << ran.GetError().Text();
    EXPECT_LE(frame, 100) << "the steps never finished";
  }
};

// ctest runs these tests twice: on the display's own OpenGL, and with Mesa
// told to offer nothing newer than OpenGL 2.1 (MESA_GL_VERSION_OVERRIDE), where
// the window must fall back to ImGui's OpenGL 2 renderer; the other tests
// then show that everything the window does works with that one too.
TEST_F(PanelWindowTest, DrawsWithOpenGL3WhereTheSystemMakesItElseWithOpenGL2) {
  const char* limit = std::getenv("MESA_GL_VERSION_OVERRIDE");
  const bool limited = limit != nullptr && limit[0] < '3';
  Run([&](GLFWwindow* window, Panel&, int) {
    const int major = glfwGetWindowAttrib(window, GLFW_CONTEXT_VERSION_MAJOR);
    if (limited) {
      EXPECT_LT(major, 3) << "Mesa offers OpenGL 2.1 only";
    }
    EXPECT_STREQ(ImGui::GetIO().BackendRendererName, major >= 3 ? "imgui_impl_opengl3" : "imgui_impl_opengl2");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return false;
  });
}

// What docks and task bars match to the desktop entry's StartupWMClass.
TEST_F(PanelWindowTest, TheWindowIsOfTheProgramsClass) {
  std::string name, class_name;
  Run([&](GLFWwindow* window, Panel&, int) {
    XClassHint hint{};
    if (XGetClassHint(glfwGetX11Display(), glfwGetX11Window(window), &hint) != 0) {
      name = hint.res_name;
      class_name = hint.res_class;
      XFree(hint.res_name);
      XFree(hint.res_class);
    }
    return false;
  });
  EXPECT_EQ(name, "varnholt");
  EXPECT_EQ(class_name, "varnholt");
}

TEST_F(PanelWindowTest, AFileDroppedOnTheWindowBecomesTheInputPath) {
  testing::TempDir dir;
  const std::string first = dir.Write("номера.csv", "1;\n");
  const std::string second = dir.Write("second.txt", "2\n");
  std::filesystem::create_directory(dir.Path() / "folder");
  const std::string folder = dir.File("folder");
  std::vector<std::string> paths_seen;
  Run([&](GLFWwindow* window, Panel& panel, int) {
    // The callback GLFW calls when files are dropped, as the window installed it.
    GLFWdropfun drop = glfwSetDropCallback(window, nullptr);
    glfwSetDropCallback(window, drop);
    EXPECT_NE(drop, nullptr);
    if (drop == nullptr) return false;
    auto dropped = [&](std::vector<std::string> paths) {
      std::vector<const char*> raw;
      for (const std::string& path : paths) raw.push_back(path.c_str());
      drop(window, static_cast<int>(raw.size()), raw.data());
      paths_seen.push_back(panel.InputPath());
    };
    dropped({folder});
    dropped({first, second});
    dropped({first});
    panel.setBusy(true);
    dropped({second});
    panel.setBusy(false);
    dropped({second, folder});
    return false;
  });
  const std::vector<std::string> expected = {"", "", first, first, first};
  EXPECT_EQ(paths_seen, expected);
}

// A stop request on close (the program's, when it catches SIGTERM, SIGHUP,
// SIGQUIT or Ctrl+C) closes the window as its close button does, even while
// the loop sleeps with nothing to draw: the running job is stopped and the
// records that arrived are kept beside the output.
TEST_F(PanelWindowTest, AStopRequestClosesTheWindowAndTheJobKeepsWhatArrived) {
  testing::TempDir dir;
  const std::string input = dir.Write("numbers.txt", "1\n2\n3\n4\n");
  const std::filesystem::path was = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());  // the panel's output.csv is relative
  std::promise<void> records_in;
  TraceOperations operations = NoTrace();
  operations.get_token = [] { return std::string("demo:token"); };
  operations.read_numbers = [](std::string_view) -> ErrorOr<table::NumberList> {
    return table::NumberList{"1", "2", "3", "4"};
  };
  operations.trace_phone = [&records_in](const table::NumberList&, record::RecordSink& sink,
                                         const tracers::TraceWatch& watch) -> ErrorOr<std::uint64_t> {
    for (int i = 0; i < 3; ++i) sink.Take(record::PhoneTraceResponse{});
    records_in.set_value();
    while (!watch.stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return Error("ошибка чтения ответа: stopped");
  };
  std::stop_source close;
  std::jthread asker([&close, arrived = records_in.get_future()] {
    arrived.wait_for(std::chrono::seconds(20));                   // the job, or the test's patience
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the loop asleep by now
    close.request_stop();
  });
  int frame = 0;
  // A window that does not close on the request is closed by the test, later
  // (the busy look's clock draws a frame every second).
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  bool gave_up = false;
  auto ran = RunPanelWindow(
      operations,
      [&](Panel& panel) {
        if (++frame == 1) panel.DropFiles({input});
        if (frame == 2) panel.startTrace();
        gave_up = std::chrono::steady_clock::now() > give_up;
        return !gave_up;
      },
      close.get_token());
  std::filesystem::current_path(was);
  ASSERT_FALSE(ran.IsError()) << ran.GetError().Text();
  EXPECT_FALSE(gave_up) << "the window stayed open after the stop request";
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "output.csv"));
  const std::string kept = dir.Read("output.partial.csv");
  EXPECT_EQ(std::count(kept.begin(), kept.end(), '\n'), 4) << kept;  // the header and 3 rows
}

TEST_F(PanelWindowTest, ANewContentScaleRebuildsFontsAndSizesBetweenFrames) {
  float font_size = 0;
  ImVec2 minimum;
  Run([&](GLFWwindow* window, Panel& panel, int frame) {
    ImGuiIO& io = ImGui::GetIO();
    if (frame == 1) {
      font_size = io.FontDefault->FontSize;
      minimum = panel.MinimumSize();
      GLFWwindowcontentscalefun rescale = glfwSetWindowContentScaleCallback(window, nullptr);
      glfwSetWindowContentScaleCallback(window, rescale);
      EXPECT_NE(rescale, nullptr);
      if (rescale == nullptr) return false;
      float x = 1, y = 1;
      glfwGetWindowContentScale(window, &x, &y);
      rescale(window, 2 * x, 2 * y);
      EXPECT_EQ(io.FontDefault->FontSize, font_size) << "nothing changes inside a frame's callbacks";
      return true;
    }
    // The frame after: new fonts in a new texture, sizes to match.
    EXPECT_NEAR(io.FontDefault->FontSize, 2 * font_size, 0.01);
    EXPECT_TRUE(io.Fonts->IsBuilt());
    EXPECT_NE(io.Fonts->TexID, nullptr);
    EXPECT_GT(panel.MinimumSize().x, 1.5f * minimum.x);
    EXPECT_GT(panel.MinimumSize().y, 1.5f * minimum.y);
    return false;
  });
  EXPECT_GT(font_size, 0);
}

TEST_F(PanelWindowTest, TheWindowManagerIsToldTheMinimumSizeAndAWindowBelowItGrows) {
  auto expect_limits = [](GLFWwindow* window, ImVec2 minimum) {
    XSizeHints hints{};
    long supplied = 0;
    EXPECT_NE(XGetWMNormalHints(glfwGetX11Display(), glfwGetX11Window(window), &hints, &supplied), 0);
    EXPECT_TRUE(hints.flags & PMinSize);
    EXPECT_EQ(hints.min_width, static_cast<int>(std::ceil(minimum.x)));
    EXPECT_EQ(hints.min_height, static_cast<int>(std::ceil(minimum.y)));
    int width = 0, height = 0;
    glfwGetWindowSize(window, &width, &height);
    EXPECT_GE(static_cast<float>(width), minimum.x);
    EXPECT_GE(static_cast<float>(height), minimum.y);
  };
  ImVec2 first_minimum;
  Run([&](GLFWwindow* window, Panel& panel, int frame) {
    if (frame == 1) {
      first_minimum = panel.MinimumSize();
      EXPECT_GT(first_minimum.x, 0);
      expect_limits(window, first_minimum);
      // Then, at a size that suits this scale, the scale doubles: the old
      // size is now below the minimum.
      glfwSetWindowSize(window, static_cast<int>(first_minimum.x), static_cast<int>(first_minimum.y));
      GLFWwindowcontentscalefun rescale = glfwSetWindowContentScaleCallback(window, nullptr);
      glfwSetWindowContentScaleCallback(window, rescale);
      float x = 1, y = 1;
      glfwGetWindowContentScale(window, &x, &y);
      if (rescale != nullptr) rescale(window, 2 * x, 2 * y);
      return true;
    }
    if (frame < 3) return true;
    EXPECT_GT(panel.MinimumSize().x, first_minimum.x);
    expect_limits(window, panel.MinimumSize());
    return false;
  });
}

// What another program reads of a selection (xclip: of PRIMARY as a middle
// click would paste it, of the clipboard as a paste would); the window's own
// loop must answer meanwhile.
std::future<std::string> ReadSelection(std::string selection, std::string target) {
  return std::async(std::launch::async, [selection = std::move(selection), target = std::move(target)] {
    const std::string command = "timeout 10 xclip -o -selection " + selection + " -t " + target + " 2>&1";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buffer[4096];
      for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
      pclose(pipe);
    }
    return out;
  });
}

// Text selected in a dialog (here with Ctrl+A, as the keyboard gives it)
// becomes the X server's PRIMARY selection, served by the window's own event
// loop in UTF-8; a selection too large for one request is not offered, and
// the window lives on.
TEST_F(PanelWindowTest, ASelectionInADialogIsWhatAMiddleClickPastes) {
  if (std::system("command -v xclip >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xclip";
  const std::string message = "Ґанок € 中: выделено";
  const std::string huge(20 << 20, 'x');  // more than one request of the X server may carry
  std::future<std::string> pasted, targets;
  int step = 0, since = 0;  // what the window is at, and from which frame
  Run([&](GLFWwindow* window, Panel& panel, int frame) {
    auto select_all = [window] {
      GLFWkeyfun key = glfwSetKeyCallback(window, nullptr);
      glfwSetKeyCallback(window, key);
      key(window, GLFW_KEY_LEFT_CONTROL, 0, GLFW_PRESS, GLFW_MOD_CONTROL);
      key(window, GLFW_KEY_A, 0, GLFW_PRESS, GLFW_MOD_CONTROL);
      key(window, GLFW_KEY_A, 0, GLFW_RELEASE, GLFW_MOD_CONTROL);
      key(window, GLFW_KEY_LEFT_CONTROL, 0, GLFW_RELEASE, 0);
    };
    auto ready = [](const std::future<std::string>& future) {
      return future.wait_for(std::chrono::milliseconds(30)) == std::future_status::ready;
    };
    auto next = [&] {
      ++step;
      since = frame;
      return true;
    };
    switch (step) {
      case 0: panel.ShowError(message); return next();
      case 1:
        if (panel.WantsFrames() || frame < since + 2) return true;
        select_all();
        return next();
      case 2:
        if (frame < since + 5) return true;  // the keys, a frame each
        pasted = ReadSelection("primary", "UTF8_STRING");
        targets = ReadSelection("primary", "TARGETS");
        return next();
      case 3: {
        if (!ready(pasted) || !ready(targets)) return true;
        EXPECT_EQ(pasted.get(), message);
        const std::string offered = targets.get();
        EXPECT_NE(offered.find("UTF8_STRING"), std::string::npos) << offered;
        EXPECT_NE(offered.find("\nSTRING"), std::string::npos) << offered;
        panel.ShowError(huge);  // behind the first
        GLFWkeyfun key = glfwSetKeyCallback(window, nullptr);
        glfwSetKeyCallback(window, key);
        key(window, GLFW_KEY_ESCAPE, 0, GLFW_PRESS, 0);
        key(window, GLFW_KEY_ESCAPE, 0, GLFW_RELEASE, 0);
        return next();
      }
      case 4:
        if (panel.CurrentDialog() == nullptr || panel.CurrentDialog()->message != huge || panel.WantsFrames()) {
          return true;
        }
        select_all();
        return next();
      case 5:
        if (frame < since + 5) return true;
        pasted = ReadSelection("primary", "UTF8_STRING");
        return next();
      case 6:
        if (!ready(pasted)) return true;
        EXPECT_EQ(pasted.get(), message) << "the earlier selection stays";
        return false;
    }
    return false;
  });
  EXPECT_EQ(step, 6);
}

// Makes text the clipboard's as another program would (xclip, which serves it
// from the background) and waits until the X server names that program its
// owner.
void ServeClipboard(const std::string& text) {
  testing::TempDir dir;
  const std::string file = dir.File("clipboard.txt");
  std::FILE* out = std::fopen(file.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), out), text.size());
  ASSERT_EQ(std::fclose(out), 0);
  const std::string command = "xclip -selection clipboard -i '" + file +
                              "' && timeout 10 sh -c 'until [ \"$(xclip -o -selection clipboard | wc -c)\" -eq " +
                              std::to_string(text.size()) + " ]; do sleep 0.05; done'";
  ASSERT_EQ(std::system(command.c_str()), 0);
}

// Copy and paste carry what the desktop can: a paste from another program is
// taken unless it is longer than any field holds (then it pastes nothing); a
// copy reaches other programs, served by the window's own loop, unless it is
// too large for one request of the X server, when the clipboard keeps the
// earlier copy and the window lives on (served, the server's BadLength would
// end it).
TEST_F(PanelWindowTest, TheClipboardCarriesWhatTheDesktopCan) {
  if (std::system("command -v xclip >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xclip";
  const std::string copied = "Ґанок € 中: скопировано";
  const std::string huge(20 << 20, 'x');  // more than one request of the X server may carry
  std::future<std::string> pasted;
  int step = 0;
  Run([&](GLFWwindow*, Panel&, int) {
    const ImGuiIO& io = ImGui::GetIO();
    auto ready = [](const std::future<std::string>& future) {
      return future.wait_for(std::chrono::milliseconds(30)) == std::future_status::ready;
    };
    switch (step) {
      case 0: {
        ServeClipboard("out 😀.csv");
        const char* text = io.GetClipboardTextFn(io.ClipboardUserData);
        EXPECT_STREQ(text, "out 😀.csv");
        ServeClipboard(std::string(kLongestPaste, 'a'));
        text = io.GetClipboardTextFn(io.ClipboardUserData);
        EXPECT_EQ(text == nullptr ? 0 : std::strlen(text), kLongestPaste) << "the longest paste is taken whole";
        ServeClipboard(std::string(kLongestPaste + 1, 'a'));
        EXPECT_EQ(io.GetClipboardTextFn(io.ClipboardUserData), nullptr);
        ImGui::SetClipboardText(copied.c_str());
        pasted = ReadSelection("clipboard", "UTF8_STRING");
        ++step;
        return true;
      }
      case 1:
        if (!ready(pasted)) return true;
        EXPECT_EQ(pasted.get(), copied);
        ImGui::SetClipboardText(huge.c_str());
        pasted = ReadSelection("clipboard", "UTF8_STRING");
        ++step;
        return true;
      case 2:
        if (!ready(pasted)) return true;
        EXPECT_EQ(pasted.get(), copied) << "the earlier copy stays";
        ++step;
        return false;
    }
    return false;
  });
  EXPECT_EQ(step, 3);
}

}  // namespace
}  // namespace varnholt::gui
