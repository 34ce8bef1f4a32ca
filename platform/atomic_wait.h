// Sleeping until a 32-bit atomic changes, and waking whoever sleeps on it.
//
// Written by hand on the system's own primitive (Linux's futex, Windows's
// WaitOnAddress) because std::atomic::wait has no time limit, and because the
// wait of mingw-w64's GCC 12 library can miss a wake-up for good (its notify
// does not take the lock that its wait sleeps under), which would hang a
// hand-off between two threads. Any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace varnholt::platform {

// Returns once value has been seen to differ from seen; may also return
// early, so callers load the value again and decide.
void WaitWhileEqual(const std::atomic<std::uint32_t>& value, std::uint32_t seen);

// The same, returning after limit at the latest.
void WaitWhileEqualFor(const std::atomic<std::uint32_t>& value, std::uint32_t seen, std::chrono::nanoseconds limit);

// Wakes every thread waiting on value; call after changing it.
void WakeAll(std::atomic<std::uint32_t>& value);

}  // namespace varnholt::platform
