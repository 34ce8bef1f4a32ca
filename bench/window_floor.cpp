// The floor under the control panel's first frame: a GLFW window of the same
// size with the same OpenGL 3 context (any context where there is none),
// cleared and shown, and nothing of the panel. bench/gui_bench.sh starts it
// beside panel_demo; what the panel takes beyond it is the panel's own.
//
//   window_floor --started-at NS     prints "first frame after X ms", from NS
//                                    (`date +%s%N` of the launcher) to the swap
#include <GLFW/glfw3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  long long started_at = 0;
  if (argc == 3 && std::strcmp(argv[1], "--started-at") == 0) started_at = std::atoll(argv[2]);
  if (!glfwInit()) return 1;
  GLFWwindow* window = nullptr;
  for (int major : {3, 1}) {
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, major);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
    window = glfwCreateWindow(600, 450, "window floor", nullptr, nullptr);
    if (window != nullptr) break;
  }
  if (window == nullptr) return 1;
  glfwMakeContextCurrent(window);
  glClearColor(0.2f, 0.2f, 0.2f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glfwSwapBuffers(window);
  const auto now =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch());
  if (started_at > 0) std::printf("first frame after %.1f ms\n", static_cast<double>(now.count() - started_at) / 1e6);
  glfwDestroyWindow(window);
  glfwTerminate();
  return 0;
}
