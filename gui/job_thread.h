// Runs trace jobs on background threads whose window changes go through the
// UI queue to the panel.
//
// Each job gets a thread of its own, detached: closing the window never waits
// for a job. The posted changes refer to the panel, which is safe because the
// queue applies them only on the UI thread and drops them once it is closed,
// before the panel goes away. Running() tells the window loop whether a job is
// still inside the trace chain when the window closes.
#pragma once

#include <atomic>
#include <memory>

#include "gui/trace_job.h"

namespace varnholt::gui {

class Panel;
class UiQueue;

class JobThreads {
 public:
  JobThreads(TraceOperations operations, std::shared_ptr<UiQueue> queue);

  // UI thread. Starts runTraceJob on a new thread; panel must stay alive until
  // the queue is closed.
  void Launch(TraceJobParams params, Panel& panel);

  // How many jobs have not yet returned; any thread.
  int Running() const { return running_->load(); }

 private:
  std::shared_ptr<const TraceOperations> operations_;
  std::shared_ptr<UiQueue> queue_;
  std::shared_ptr<std::atomic<int>> running_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace varnholt::gui
