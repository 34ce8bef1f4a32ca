// Test support for what is drawn with Dear ImGui and no display: the keys a
// test's ImGuiIO maps ImGui's named keys to, and a user's taps and clicks as
// ImGuiIO sees them between frames. The test draws its own frames; these
// set the input around them. Tests only; UI thread.
#pragma once

#include <functional>

#include <imgui.h>

namespace varnholt::gui::test_input {

// Key indices that SetUpIo maps ImGui's named keys to.
inline constexpr int kEnter = 1;
inline constexpr int kKeyA = 2;
inline constexpr int kBackspace = 3;
inline constexpr int kTab = 4;
inline constexpr int kSpace = 5;
inline constexpr int kEscape = 6;
inline constexpr int kKeyC = 7;
inline constexpr int kControl = 8;  // held, a test sets io.KeyCtrl as the GLFW backend does
inline constexpr int kDown = 9;
inline constexpr int kUp = 10;
inline constexpr int kKeyV = 11;

// The current context's ImGuiIO for a test: a display of size, nothing
// saved, the keys above, keyboard navigation on as the window sets it.
inline void SetUpIo(ImVec2 size) {
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = size;
  io.KeyMap[ImGuiKey_Enter] = kEnter;
  io.KeyMap[ImGuiKey_A] = kKeyA;
  io.KeyMap[ImGuiKey_Backspace] = kBackspace;
  io.KeyMap[ImGuiKey_Tab] = kTab;
  io.KeyMap[ImGuiKey_Space] = kSpace;
  io.KeyMap[ImGuiKey_Escape] = kEscape;
  io.KeyMap[ImGuiKey_C] = kKeyC;
  io.KeyMap[ImGuiKey_DownArrow] = kDown;
  io.KeyMap[ImGuiKey_UpArrow] = kUp;
  io.KeyMap[ImGuiKey_V] = kKeyV;
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
}

// ImGui's own font, built, for tests that need no other.
inline void BuildDefaultFont() {
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
}

// Draws the given number of the test's frames.
using Frames = std::function<void(int count)>;

// A key tapped alone, or with Shift or Ctrl held: down for a frame, then up
// for two.
inline void PressKey(const Frames& frames, int key, bool shift = false, bool ctrl = false) {
  ImGuiIO& io = ImGui::GetIO();
  io.KeyShift = shift;
  io.KeyCtrl = ctrl;
  io.KeysDown[key] = true;
  frames(1);
  io.KeysDown[key] = false;
  io.KeyShift = false;
  io.KeyCtrl = false;
  frames(2);
}

// A click at point: the mouse there for a frame, down for one, up for two.
inline void ClickAt(const Frames& frames, ImVec2 point) {
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = point;
  frames(1);
  io.MouseDown[0] = true;
  frames(1);
  io.MouseDown[0] = false;
  frames(2);
}

}  // namespace varnholt::gui::test_input
