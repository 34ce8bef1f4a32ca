#include "gui/window/window_icon.h"

namespace varnholt::gui {

// The window class's icon is the program's icon resource, GLFW_ICON, in every
// size the system asks for; an icon set on the window would take its place.
void SetWindowIcon(GLFWwindow*) {}

}  // namespace varnholt::gui
