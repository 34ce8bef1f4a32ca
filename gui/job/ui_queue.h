// The hand-off queue between background work and the window.
//
// Widgets may be touched only on the UI thread. Any thread posts a change with
// Post(); the UI thread applies the changes with Drain(), one after another in
// the order in which they were posted, and the wake callback (the window loop's
// glfwPostEmptyEvent) gets a sleeping loop to drain promptly. After Close(), on
// the UI thread when the window goes away, posts are dropped: a change can never
// reach a widget that no longer exists.
//
// The program keeps no locks of its own apart from what this queue needs: the
// one mutex below, held while a change is added (and the loop woken) or taken
// out, never while a change runs.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace varnholt::gui {

class UiQueue {
 public:
  using Change = std::function<void()>;

  // wake runs on the posting thread after each accepted post, before Post
  // returns and never after Close(); it must be callable from any thread and
  // must not post. May be empty.
  explicit UiQueue(std::function<void()> wake = {});

  // Any thread. Returns false when the queue is closed and the change dropped.
  bool Post(Change change);

  // UI thread only. Applies every change posted so far, and those that the
  // applied changes post in turn; returns how many ran.
  std::size_t Drain();

  // UI thread only. Drops what is pending and refuses later posts.
  void Close();

 private:
  std::function<void()> wake_;
  std::mutex mutex_;
  std::deque<Change> pending_;  // guarded by mutex_
  bool closed_ = false;         // guarded by mutex_
};

}  // namespace varnholt::gui
