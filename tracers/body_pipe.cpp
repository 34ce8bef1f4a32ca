/*
 * Moves bytes between two threads with one atomic state word and no lock. Write points data_ and
 * remaining_ at the caller's bytes and sets kOffered; Read copies from there and clears the flag
 * once nothing is left, which releases the writer. Closing either side sets its flag and wakes a
 * thread sleeping on that word.
 */
#include "tracers/body_pipe.h"

#include <cstring>
#include <thread>

namespace varnholt::tracers {
namespace {

constexpr int kSpins = 200;

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace

// Waits until state_ differs from seen and returns the new value. A short spin
// first: the other side usually answers within a microsecond or two.
std::uint32_t BodyPipe::AwaitChange(std::uint32_t seen) {
  for (int i = 0; i < kSpins; ++i) {
    std::uint32_t now = state_.load(std::memory_order_acquire);
    if (now != seen) return now;
    CpuRelax();
  }
  for (;;) {
    state_.wait(seen, std::memory_order_acquire);
    std::uint32_t now = state_.load(std::memory_order_acquire);
    if (now != seen) return now;
  }
}

ErrorOr<void> BodyPipe::Write(std::string_view bytes) {
  std::uint32_t state = state_.load(std::memory_order_acquire);
  if (state & (kReadClosed | kWriteClosed)) return Error(std::string(kClosedPipeText));
  if (bytes.empty()) return {};
  // Plain stores are enough: the reader touches these fields only after an acquire load sees
  // kOffered, which the exchange below publishes.
  data_ = bytes.data();
  remaining_ = bytes.size();
  // Publish the offer unless the reader closed its side meanwhile.
  while (!state_.compare_exchange_weak(state, state | kOffered, std::memory_order_acq_rel,
                                       std::memory_order_acquire)) {
    if (state & kReadClosed) return Error(std::string(kClosedPipeText));
  }
  state_.notify_all();
  state |= kOffered;
  for (;;) {
    state = AwaitChange(state);
    // Tested before kReadClosed, so a write whose bytes were all taken succeeds even if the reader
    // closed right afterwards.
    if (!(state & kOffered)) return {};
    if (state & kReadClosed) return Error(std::string(kClosedPipeText));
  }
}

ErrorOr<void> BodyPipe::CloseWrite() {
  state_.fetch_or(kWriteClosed, std::memory_order_acq_rel);
  state_.notify_all();
  return {};
}

ErrorOr<std::size_t> BodyPipe::Read(char* buffer, std::size_t size) {
  std::uint32_t state = state_.load(std::memory_order_acquire);
  for (;;) {
    if (state & kReadClosed) return Error(std::string(kClosedPipeText));
    if (state & kOffered) break;
    if (state & kWriteClosed) return std::size_t{0};
    state = AwaitChange(state);
  }
  if (size == 0) return std::size_t{0};
  std::size_t taken = remaining_ < size ? remaining_ : size;
  std::memcpy(buffer, data_, taken);
  data_ += taken;
  remaining_ -= taken;
  // After a partial read kOffered stays set: of 10 bytes offered, a Read of 4 leaves 6 for the
  // next call and the writer still blocked.
  if (remaining_ == 0) {
    state_.fetch_and(~kOffered, std::memory_order_acq_rel);
    state_.notify_all();
  }
  return taken;
}

ErrorOr<std::size_t> BodyPipe::ReadFull(char* buffer, std::size_t size) {
  std::size_t filled = 0;
  while (filled < size) {
    std::size_t got = TRY(Read(buffer + filled, size - filled));
    // The size asked for is above zero here, so 0 can only mean the end of the data.
    if (got == 0) break;
    filled += got;
  }
  return filled;
}

void BodyPipe::CloseRead() {
  state_.fetch_or(kReadClosed, std::memory_order_acq_rel);
  state_.notify_all();
}

}  // namespace varnholt::tracers
