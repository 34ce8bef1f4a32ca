// The program's icon on its window, which the title bar, the task switcher
// and the taskbar or dock show.
//
// On Windows the window already has it: the program carries its icon as a
// resource named GLFW_ICON (platform/varnholt_windows.rc), which GLFW gives
// the window class, so SetWindowIcon does nothing there. Elsewhere the icon's
// pictures travel inside the program as PNG files in several sizes, from
// which the desktop picks the one it draws. Main thread only, after the
// window is made (GLFW's rule for its windows).
#pragma once

#include <vector>

struct GLFWwindow;

namespace varnholt::gui {

void SetWindowIcon(GLFWwindow* window);

// One picture of the icon: rows from the top, 8-bit red, green, blue and
// alpha per pixel, not premultiplied.
struct IconPicture {
  int size = 0;  // width and height in pixels
  std::vector<unsigned char> rgba;
};

// The pictures SetWindowIcon gives the window, decoded, from the smallest.
// Not on Windows, which has none to decode. Any thread.
std::vector<IconPicture> WindowIconPictures();

}  // namespace varnholt::gui
