/*
 * Applies events from the front until one conflicts with what this call already applied; that
 * record starts empty each call, so a non-empty queue always yields at least one event and
 * TakeInput's loop advances.
 */
#include "gui/window/input_queue.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace varnholt::gui {

void InputQueue::FeedFrame(const std::function<void(const InputEvent&)>& apply) {
  // The keys and buttons changed in this frame (a button's code negated);
  // a handful at most.
  std::vector<int> changed;
  bool button_changed = false;
  bool pressed = false;  // a key other than a modifier, or a button
  while (!events_.empty()) {
    const InputEvent& event = events_.front();
    switch (event.kind) {
      case InputEvent::Kind::kKeyPress:
      case InputEvent::Kind::kKeyRelease:
      case InputEvent::Kind::kButtonPress:
      case InputEvent::Kind::kButtonRelease: {
        const bool button =
            event.kind == InputEvent::Kind::kButtonPress || event.kind == InputEvent::Kind::kButtonRelease;
        // Plain negation would leave button 0 equal to key code 0; here button 0 becomes -1 and
        // button 2 becomes -3.
        const int id = button ? -1 - event.code : event.code;
        if (std::find(changed.begin(), changed.end(), id) != changed.end()) return;
        // With Ctrl held from an earlier frame, C down then Ctrl up stops here, leaving Ctrl's
        // release at the front for the next call.
        if (event.modifier && pressed) return;
        changed.push_back(id);
        button_changed = button_changed || button;
        pressed = pressed || (!event.modifier && (event.kind == InputEvent::Kind::kKeyPress ||
                                                  event.kind == InputEvent::Kind::kButtonPress));
        break;
      }
      case InputEvent::Kind::kMove:
        if (button_changed) return;
        break;
      case InputEvent::Kind::kKeyRepeat:
      case InputEvent::Kind::kCharacter: break;
    }
    // The event is a reference into the deque, so it is popped only after use.
    apply(event);
    events_.pop_front();
  }
}

}  // namespace varnholt::gui
