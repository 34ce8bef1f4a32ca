// The trace job's thread: runs one job at a time in the background, its
// window changes going through the UI queue to the panel.
//
// At most one job runs at a time (the panel hides its run button meanwhile),
// so one thread is held; the next job's start joins the last one's thread.
// The posted changes refer to the panel, which is safe because the queue
// applies them only on the UI thread and drops them once it is closed, before
// the panel goes away. The stop button asks a running job to stop
// (RequestStop) and returns at once: the job ends by itself and says so
// through the queue. When the window closes, Stop() asks the same and waits
// for the job, so that nothing of the program is torn down under it. UI
// thread only.
#pragma once

#include <memory>
#include <thread>

#include "gui/job/trace_job.h"

namespace varnholt::gui {

class Panel;
class UiQueue;

class JobThread {
 public:
  JobThread(TraceOperations operations, std::shared_ptr<UiQueue> queue);
  ~JobThread() { Stop(); }
  JobThread(const JobThread&) = delete;
  JobThread& operator=(const JobThread&) = delete;

  // Starts runTraceJob on a new thread; panel must stay alive until the queue
  // is closed.
  void Launch(TraceJobParams params, Panel& panel);

  // Waits until the running job, if any, has ended.
  void Join();
  // Asks the running job, if any, to stop; does not wait for it.
  void RequestStop();
  // Stops the running job, if any, and waits until it has ended.
  void Stop();

 private:
  std::shared_ptr<const TraceOperations> operations_;
  std::shared_ptr<UiQueue> queue_;
  std::jthread job_;
};

}  // namespace varnholt::gui
