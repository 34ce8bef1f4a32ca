// Keyboard events held back until a frame can see them.
//
// Dear ImGui 1.86 reads keys as a state sampled once per frame: a key pressed
// and released between two frames was never down for it, and a key released
// and pressed again was never up, so on a loaded machine quick taps are lost.
// The window therefore queues every key and character event and hands them
// on frame by frame: each frame gets the events in the order they came, up to
// the first one that would change a key already changed in that frame, so
// that every press and every release lands in a frame of its own. Characters
// stay in order with the keys around them. UI thread only.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>

namespace varnholt::gui {

struct KeyEvent {
  enum class Kind { kPress, kRelease, kRepeat, kCharacter };
  Kind kind = Kind::kPress;
  int key = 0;  // the window system's key code; for a character, its code point
  int scancode = 0;
  int mods = 0;
};

class KeyQueue {
 public:
  void Push(const KeyEvent& event) { events_.push_back(event); }
  // Before a frame: hands this frame's share of the events to apply, oldest
  // first, and keeps the rest for later frames.
  void FeedFrame(const std::function<void(const KeyEvent&)>& apply);
  // Whether events wait for later frames.
  bool Pending() const { return !events_.empty(); }

 private:
  std::deque<KeyEvent> events_;
};

}  // namespace varnholt::gui
