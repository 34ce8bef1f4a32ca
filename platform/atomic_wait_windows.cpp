#include "platform/atomic_wait.h"

#include <windows.h>

#include <algorithm>

namespace varnholt::platform {

// WaitOnAddress compares the plain 32-bit word behind the atomic.
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

void WaitWhileEqual(const std::atomic<std::uint32_t>& value, std::uint32_t seen) {
  // The system compares again under its own lock, so a change made between
  // this check and the sleep ends the sleep at once.
  if (value.load(std::memory_order_acquire) != seen) return;
  WaitOnAddress(const_cast<std::atomic<std::uint32_t>*>(&value), &seen, sizeof seen, INFINITE);
  std::atomic_thread_fence(std::memory_order_acquire);
}

void WaitWhileEqualFor(const std::atomic<std::uint32_t>& value, std::uint32_t seen, std::chrono::nanoseconds limit) {
  if (value.load(std::memory_order_acquire) != seen || limit.count() <= 0) return;
  // Whole milliseconds, rounded up: a wait is never shorter than asked.
  const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(limit).count();
  WaitOnAddress(const_cast<std::atomic<std::uint32_t>*>(&value), &seen, sizeof seen,
                static_cast<DWORD>(std::min<long long>(milliseconds, INFINITE - 1)));
  std::atomic_thread_fence(std::memory_order_acquire);
}

void WakeAll(std::atomic<std::uint32_t>& value) { WakeByAddressAll(&value); }

}  // namespace varnholt::platform
