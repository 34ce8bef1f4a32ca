#include "gui/window/window_icon.h"

#include <GLFW/glfw3.h>
#include <png.h>

#include <cstddef>

namespace varnholt::gui {
namespace embedded {
extern const unsigned char kIcon16[];
extern const std::size_t kIcon16Size;
extern const unsigned char kIcon24[];
extern const std::size_t kIcon24Size;
extern const unsigned char kIcon32[];
extern const std::size_t kIcon32Size;
extern const unsigned char kIcon48[];
extern const std::size_t kIcon48Size;
extern const unsigned char kIcon64[];
extern const std::size_t kIcon64Size;
extern const unsigned char kIcon128[];
extern const std::size_t kIcon128Size;
}  // namespace embedded

namespace {

struct EmbeddedPicture {
  const unsigned char* png;
  const std::size_t& bytes;
};

// Up to the size a task switcher draws; the 256-pixel picture is the icon
// theme's alone.
const EmbeddedPicture kPictures[] = {
    {embedded::kIcon16, embedded::kIcon16Size}, {embedded::kIcon24, embedded::kIcon24Size},
    {embedded::kIcon32, embedded::kIcon32Size}, {embedded::kIcon48, embedded::kIcon48Size},
    {embedded::kIcon64, embedded::kIcon64Size}, {embedded::kIcon128, embedded::kIcon128Size},
};

// The pictures were made with the program and decode unless the build broke
// them; one that does not is left out, and the window keeps the others.
bool Decode(const EmbeddedPicture& picture, IconPicture& decoded) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, picture.png, picture.bytes)) return false;
  image.format = PNG_FORMAT_RGBA;
  if (image.width != image.height) {
    png_image_free(&image);
    return false;
  }
  decoded.size = static_cast<int>(image.width);
  decoded.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, decoded.rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  return true;
}

}  // namespace

std::vector<IconPicture> WindowIconPictures() {
  std::vector<IconPicture> pictures;
  for (const EmbeddedPicture& picture : kPictures) {
    IconPicture decoded;
    if (Decode(picture, decoded)) pictures.push_back(std::move(decoded));
  }
  return pictures;
}

void SetWindowIcon(GLFWwindow* window) {
  std::vector<IconPicture> pictures = WindowIconPictures();
  std::vector<GLFWimage> images;
  for (IconPicture& picture : pictures) images.push_back(GLFWimage{picture.size, picture.size, picture.rgba.data()});
  // GLFW copies the pixels before it returns.
  if (!images.empty()) glfwSetWindowIcon(window, static_cast<int>(images.size()), images.data());
}

}  // namespace varnholt::gui
