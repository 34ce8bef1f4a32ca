#include "gui/key_queue.h"

#include <algorithm>
#include <vector>

namespace varnholt::gui {

void KeyQueue::FeedFrame(const std::function<void(const KeyEvent&)>& apply) {
  std::vector<int> changed;  // the keys pressed or released in this frame; a handful at most
  while (!events_.empty()) {
    const KeyEvent& event = events_.front();
    if (event.kind == KeyEvent::Kind::kPress || event.kind == KeyEvent::Kind::kRelease) {
      if (std::find(changed.begin(), changed.end(), event.key) != changed.end()) return;
      changed.push_back(event.key);
    }
    apply(event);
    events_.pop_front();
  }
}

}  // namespace varnholt::gui
