#include "platform/atomic_wait.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <ctime>

namespace varnholt::platform {
namespace {

// The futex compares the plain 32-bit word behind the atomic.
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

// The system compares again under its own lock, so a change made between the
// caller's check and the sleep ends the sleep at once.
void Wait(const std::atomic<std::uint32_t>& value, std::uint32_t seen, const timespec* limit) {
  syscall(SYS_futex, &value, FUTEX_WAIT_PRIVATE, seen, limit, nullptr, 0);
  std::atomic_thread_fence(std::memory_order_acquire);
}

}  // namespace

void WaitWhileEqual(const std::atomic<std::uint32_t>& value, std::uint32_t seen) {
  if (value.load(std::memory_order_acquire) != seen) return;
  Wait(value, seen, nullptr);
}

void WaitWhileEqualFor(const std::atomic<std::uint32_t>& value, std::uint32_t seen, std::chrono::nanoseconds limit) {
  if (value.load(std::memory_order_acquire) != seen || limit.count() <= 0) return;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit);
  const timespec relative{static_cast<time_t>(seconds.count()), static_cast<long>((limit - seconds).count())};
  Wait(value, seen, &relative);
}

void WakeAll(std::atomic<std::uint32_t>& value) {
  syscall(SYS_futex, &value, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

}  // namespace varnholt::platform
