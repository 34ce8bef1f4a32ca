// Sleeping until a 32-bit atomic changes, and waking whoever sleeps on it.
//
// std::atomic::wait as the C++ library defines it, except that on Windows it
// is the system's WaitOnAddress: the wait of mingw-w64's GCC 12 library can
// miss a wake-up for good (its notify does not take the lock that its wait
// sleeps under), which would hang a hand-off between two threads. Any thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace varnholt::platform {

// Returns once value has been seen to differ from seen; may also return
// early, so callers load the value again and decide.
void WaitWhileEqual(const std::atomic<std::uint32_t>& value, std::uint32_t seen);

// Wakes every thread waiting on value; call after changing it.
void WakeAll(std::atomic<std::uint32_t>& value);

}  // namespace varnholt::platform
