/*
 * Moves bytes between two threads by passing ownership of one caller-supplied buffer back and
 * forth through the flag bits of a single atomic word. Both kinds of read go through Lend, which
 * sets kLent and waits; Write copies into the buffer and clears kLent. The closing calls set bits
 * that are not cleared again, so a side that is waiting or comes later sees them.
 */
#include "tracers/transport/body_pipe.h"

#include <algorithm>
#include <cstring>

#include "platform/atomic_wait.h"
#include "platform/spin.h"

namespace varnholt::tracers {
namespace {

constexpr int kSpins = 200;

}  // namespace

// Waits until state_ differs from seen and returns the new value. A short spin
// first: the other side usually answers within a microsecond or two.
std::uint32_t BodyPipe::AwaitChange(std::uint32_t seen) {
  for (int i = 0; i < kSpins; ++i) {
    std::uint32_t now = state_.load(std::memory_order_acquire);
    if (now != seen) return now;
    platform::SpinPause();
  }
  for (;;) {
    // Being woken proves nothing by itself; only a reload that differs from seen ends the wait.
    platform::WaitWhileEqual(state_, seen);
    std::uint32_t now = state_.load(std::memory_order_acquire);
    if (now != seen) return now;
  }
}

ErrorOr<void> BodyPipe::Write(std::string_view bytes) {
  std::uint32_t state = state_.load(std::memory_order_acquire);
  if (state & (kReadClosed | kWriteClosed)) return Error(std::string(kClosedPipeText));
  // Empty bytes skip the loop, so on an open pipe they succeed without waiting for a reader.
  while (!bytes.empty()) {
    while (!(state & kLent)) {
      if (state & kReadClosed) return Error(std::string(kClosedPipeText));
      state = AwaitChange(state);
    }
    const std::size_t taken = std::min(bytes.size(), size_ - filled_);
    std::memcpy(lent_ + filled_, bytes.data(), taken);
    filled_ += taken;
    bytes.remove_prefix(taken);
    if (!fill_ || filled_ == size_) {
      // Clearing kLent publishes the copied bytes and filled_ to the reader, so it must come after
      // both.
      state = state_.fetch_and(~kLent, std::memory_order_acq_rel) & ~kLent;
      platform::WakeAll(state_);
    }
  }
  return {};
}

ErrorOr<void> BodyPipe::CloseWrite() {
  state_.fetch_or(kWriteClosed, std::memory_order_acq_rel);
  platform::WakeAll(state_);
  return {};
}

ErrorOr<std::size_t> BodyPipe::Lend(char* buffer, std::size_t size, bool fill) {
  std::uint32_t state = state_.load(std::memory_order_acquire);
  if (state & kReadClosed) return Error(std::string(kClosedPipeText));
  // Nothing is pending once kWriteClosed is set, because a successful Write has had all its bytes
  // copied.
  if (size == 0 || (state & kWriteClosed)) return std::size_t{0};
  // The plain fields must be set before kLent, whose release makes them visible to the writer.
  lent_ = buffer;
  size_ = size;
  filled_ = 0;
  fill_ = fill;
  state = state_.fetch_or(kLent, std::memory_order_acq_rel) | kLent;
  platform::WakeAll(state_);
  while (state & kLent) {
    if (state & kWriteClosed) {
      // The writer is through: what it put in the buffer is the last of the data.
      state_.fetch_and(~kLent, std::memory_order_acq_rel);
      break;
    }
    state = AwaitChange(state);
  }
  return filled_;
}

ErrorOr<std::size_t> BodyPipe::Read(char* buffer, std::size_t size) { return Lend(buffer, size, false); }

ErrorOr<std::size_t> BodyPipe::ReadFull(char* buffer, std::size_t size) { return Lend(buffer, size, true); }

void BodyPipe::CloseRead() {
  state_.fetch_or(kReadClosed, std::memory_order_acq_rel);
  platform::WakeAll(state_);
}

}  // namespace varnholt::tracers
