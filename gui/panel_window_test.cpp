// The panel's window as GLFW and the X server see it, on a real display
// (ctest runs this under xvfb-run): the callbacks the window installs are
// called as GLFW calls them, between frames on the UI thread.
#include "gui/panel_window.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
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
      .trace_phone = [](const table::NumberList&, tracers::RecordSink&,
                        const tracers::TraceWatch&) -> ErrorOr<std::uint64_t> { return Error("unused"); },
  };
}

class PanelWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
    glfwSetErrorCallback(
        [](int code, const char* description) { ADD_FAILURE() << "GLFW error " << code << ": " << description; });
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

}  // namespace
}  // namespace varnholt::gui
