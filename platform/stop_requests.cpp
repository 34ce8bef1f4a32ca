// What stop requests do alike on every platform; how they are caught is in
// stop_requests_posix.cpp and stop_requests_windows.cpp.
#include "platform/stop_requests.h"

#include "platform/atomic_wait.h"

namespace varnholt::platform {

StopRequests& StopRequests::Catch() {
  static StopRequests requests;
  return requests;
}

bool StopRequests::Request(int status) {
  int none = 0;
  if (!status_.compare_exchange_strong(none, status, std::memory_order_acq_rel)) return false;
  source_.request_stop();
  return true;
}

void StopRequests::Done() {
  done_.store(1, std::memory_order_release);
  WakeAll(done_);
}

void StopRequests::WaitUntilDone(std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (auto now = std::chrono::steady_clock::now(); done_.load(std::memory_order_acquire) == 0 && now < deadline;
       now = std::chrono::steady_clock::now()) {
    WaitWhileEqualFor(done_, 0, deadline - now);
  }
}

}  // namespace varnholt::platform
