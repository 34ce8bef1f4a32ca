// What stop requests do alike on every platform; how they are caught is in
// stop_requests_posix.cpp and stop_requests_windows.cpp.
#include "platform/stop_requests.h"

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

}  // namespace varnholt::platform
