/*
 * Runs runTraceJob on a std::jthread and turns each change it makes to the window into a task on
 * the UI queue. The thread's closure holds shares of the operations and the queue and its own
 * params, while the panel goes in as a bare pointer. A running job is reached through its stop
 * token, and joining tells that it has ended.
 */
#include "gui/job/job_thread.h"

#include <thread>
#include <utility>

#include "gui/job/ui_queue.h"
#include "gui/panel.h"

namespace varnholt::gui {
namespace {

// The job's view of the window: every change becomes one posted task.
class QueuedView final : public TraceJobView {
 public:
  QueuedView(UiQueue& queue, Panel& panel) : queue_(queue), panel_(&panel) {}

  void SetStatus(std::string text) override {
    // Captures the pointer rather than this: the view lives on the job thread's stack and may be
    // gone when the task runs.
    queue_.Post([panel = panel_, text = std::move(text)]() mutable { panel->SetStatus(std::move(text)); });
  }
  void ShowError(std::string message) override {
    queue_.Post([panel = panel_, message = std::move(message)]() mutable { panel->ShowError(std::move(message)); });
  }
  void ShowInformation(std::string title, std::string message) override {
    queue_.Post([panel = panel_, title = std::move(title), message = std::move(message)]() mutable {
      panel->ShowInformation(std::move(title), std::move(message));
    });
  }
  void setBusy(bool busy) override {
    queue_.Post([panel = panel_, busy] { panel->setBusy(busy); });
  }
  void ShowProgress(const tracers::TraceCounts& counts) override {
    queue_.Post([panel = panel_, counts] { panel->SetProgress(counts); });
  }

 private:
  UiQueue& queue_;
  Panel* panel_;
};

}  // namespace

JobThread::JobThread(TraceOperations operations, std::shared_ptr<UiQueue> queue)
    : operations_(std::make_shared<const TraceOperations>(std::move(operations))), queue_(std::move(queue)) {}

void JobThread::Launch(TraceJobParams params, Panel& panel) {
  // The previous job has posted its last change already; its thread is done or nearly.
  Join();
  // Without the Join above, the new job would start first and run beside the old one until the
  // assignment stopped and joined that.
  job_ = std::jthread(
      [operations = operations_, queue = queue_, panel = &panel, params = std::move(params)](std::stop_token stop) {
        QueuedView view(*queue, *panel);
        runTraceJob(params, *operations, view, stop);
      });
}

void JobThread::Join() {
  if (job_.joinable()) job_.join();
}

void JobThread::RequestStop() {
  if (job_.joinable()) job_.request_stop();
}

void JobThread::Stop() {
  RequestStop();
  Join();
}

}  // namespace varnholt::gui
