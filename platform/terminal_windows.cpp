#include <windows.h>

#include "platform/terminal.h"

namespace varnholt::platform {

int StandardErrorColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return 0;
  // The visible window, not the screen buffer behind it: a buffer wider than
  // its window scrolls sideways, and a line that long would be cut from view.
  // Lines wrap at the buffer's width, which is never less than the window's.
  return info.srWindow.Right - info.srWindow.Left + 1;
}

}  // namespace varnholt::platform
