#include "gui/job/ui_queue.h"

#include <utility>

namespace varnholt::gui {

UiQueue::UiQueue(std::function<void()> wake) : wake_(std::move(wake)) {}

bool UiQueue::Post(Change change) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  pending_.push_back(std::move(change));
  // Waking under the lock means Close() waits for a wake in flight, so none
  // reaches the window system after it has been shut down.
  if (wake_) wake_();
  return true;
}

std::size_t UiQueue::Drain() {
  std::size_t ran = 0;
  for (;;) {
    Change next;
    {
      std::lock_guard lock(mutex_);
      if (closed_ || pending_.empty()) return ran;
      next = std::move(pending_.front());
      pending_.pop_front();
    }
    next();
    ++ran;
  }
}

void UiQueue::Close() {
  std::deque<Change> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(pending_);
  }
  // The dropped changes are destroyed here, outside the lock.
}

}  // namespace varnholt::gui
