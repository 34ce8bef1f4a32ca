// Keyboard and mouse events held back until a frame can see them.
//
// Dear ImGui 1.86 reads keys and mouse buttons as a state sampled once per
// frame: a key pressed and released between two frames was never down for
// it, and a key released and pressed again was never up, so on a loaded
// machine quick taps are lost. The window therefore queues every key,
// character, mouse button and mouse move event and hands them on frame by
// frame, in the order they came: each frame takes the events up to the first
// one that would change a key or button already changed in that frame (and,
// after a button changed, up to the next move, so that a click lands where
// it was made). Every press and every release thus lands in a frame of its
// own, and a click waits behind the keys typed before it. A modifier key
// (Ctrl, Shift, Alt, Super) that changes after another key or a button was
// pressed in a frame waits for the next one, so that the press is seen with
// the modifiers that were down when it was made: xdotool's Ctrl+C lets go of
// Ctrl before C. UI thread only.
#pragma once

#include <deque>
#include <functional>

namespace varnholt::gui {

struct InputEvent {
  enum class Kind { kKeyPress, kKeyRelease, kKeyRepeat, kCharacter, kButtonPress, kButtonRelease, kMove };
  Kind kind = Kind::kKeyPress;
  int code = 0;  // the window system's key code, a character's code point or a mouse button
  int scancode = 0;
  int mods = 0;
  float x = 0, y = 0;     // where the mouse moved to
  bool modifier = false;  // the key is Ctrl, Shift, Alt or Super
};

class InputQueue {
 public:
  void Push(const InputEvent& event) { events_.push_back(event); }
  // Before a frame: hands this frame's share of the events to apply, oldest
  // first, and keeps the rest for later frames.
  void FeedFrame(const std::function<void(const InputEvent&)>& apply);
  // Whether events wait for later frames.
  bool Pending() const { return !events_.empty(); }

 private:
  std::deque<InputEvent> events_;
};

}  // namespace varnholt::gui
