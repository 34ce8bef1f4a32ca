// The window's icon: its pictures as the program carries them, and on a real
// X display (ctest runs this under xvfb-run) the property that window
// managers and task switchers read.
#include "gui/window/window_icon.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <vector>

// Last: Xlib's macros (None, Status, ...) would clash with the names above.
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>
#include <X11/Xatom.h>

namespace varnholt::gui {
namespace {

unsigned char Alpha(const IconPicture& picture, int x, int y) {
  return picture.rgba[(static_cast<std::size_t>(y) * picture.size + x) * 4 + 3];
}

// Every size decodes whole: the rounded tile leaves the corners clear and
// covers the middle.
TEST(WindowIconTest, PicturesDecodeAtEachSize) {
  const std::vector<IconPicture> pictures = WindowIconPictures();
  std::vector<int> sizes;
  for (const IconPicture& picture : pictures) sizes.push_back(picture.size);
  EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 64, 128}));
  for (const IconPicture& picture : pictures) {
    const int last = picture.size - 1;
    ASSERT_EQ(picture.rgba.size(), static_cast<std::size_t>(picture.size) * picture.size * 4);
    for (auto [x, y] : {std::pair{0, 0}, {last, 0}, {0, last}, {last, last}}) {
      EXPECT_EQ(Alpha(picture, x, y), 0) << picture.size << " pixels, corner " << x << "," << y;
    }
    EXPECT_EQ(Alpha(picture, picture.size / 2, picture.size / 2), 255) << picture.size << " pixels";
  }
}

// _NET_WM_ICON holds each picture after its width and height, one ARGB value
// per pixel, each in a long.
TEST(WindowIconTest, TheWindowCarriesEveryPicture) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  ASSERT_TRUE(glfwInit());
  glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  GLFWwindow* window = glfwCreateWindow(200, 100, "icon", nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  SetWindowIcon(window);

  Display* display = glfwGetX11Display();
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  ASSERT_EQ(XGetWindowProperty(display, glfwGetX11Window(window), XInternAtom(display, "_NET_WM_ICON", False), 0,
                               LONG_MAX, False, XA_CARDINAL, &type, &format, &count, &after, &data),
            Success);
  ASSERT_NE(data, nullptr) << "no _NET_WM_ICON";
  const auto* values = reinterpret_cast<const unsigned long*>(data);
  std::vector<IconPicture> shown;
  for (unsigned long at = 0; at + 2 <= count;) {
    IconPicture picture;
    picture.size = static_cast<int>(values[at]);
    EXPECT_EQ(values[at + 1], values[at]) << "a picture that is not square";
    at += 2;
    for (int i = 0; i < picture.size * picture.size && at < count; ++i, ++at) {
      const unsigned long argb = values[at];
      picture.rgba.insert(picture.rgba.end(),
                          {static_cast<unsigned char>(argb >> 16), static_cast<unsigned char>(argb >> 8),
                           static_cast<unsigned char>(argb), static_cast<unsigned char>(argb >> 24)});
    }
    shown.push_back(std::move(picture));
  }
  XFree(data);
  glfwDestroyWindow(window);
  glfwTerminate();

  const std::vector<IconPicture> pictures = WindowIconPictures();
  ASSERT_EQ(shown.size(), pictures.size());
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    EXPECT_EQ(shown[i].size, pictures[i].size);
    EXPECT_TRUE(shown[i].rgba == pictures[i].rgba) << pictures[i].size << " pixels differ";
  }
}

}  // namespace
}  // namespace varnholt::gui
