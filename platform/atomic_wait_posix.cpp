#include "platform/atomic_wait.h"

namespace varnholt::platform {

void WaitWhileEqual(const std::atomic<std::uint32_t>& value, std::uint32_t seen) {
  value.wait(seen, std::memory_order_acquire);
}

void WakeAll(std::atomic<std::uint32_t>& value) { value.notify_all(); }

}  // namespace varnholt::platform
