#include "tracers/transport/byte_hand_off.h"

#include <algorithm>
#include <cstring>

#include "platform/atomic_wait.h"

namespace varnholt::tracers::transport {

ByteHandOff::ByteHandOff() : storage_(platform::NewFreshBuffer(kBlocks * kBlockSize)) {
  // Block 0 on top, so that a short answer touches the start of the memory only.
  for (std::uint32_t place = 0; place < kBlocks; ++place) free_[place] = kBlocks - 1 - place;
  free_count_ = kBlocks;
}

bool ByteHandOff::Append(std::string_view bytes) {
  while (!bytes.empty()) {
    if (!filling_) {
      // Wait for a block that the decoding side has given back.
      const std::uint32_t published = published_.load(std::memory_order_relaxed) & ~kFlag;
      std::uint32_t released;
      for (;;) {
        released = released_.load(std::memory_order_acquire);
        if (released & kFlag) return false;
        if (published - released < kBlocks) break;
        platform::WaitWhileEqual(released_, released);
      }
      // Blocks come back in the order they were passed on.
      for (; reclaimed_ != released; ++reclaimed_) free_[free_count_++] = places_[reclaimed_ % kBlocks];
      places_[published % kBlocks] = free_[--free_count_];
      filling_ = true;
      filled_ = 0;
    }
    if (released_.load(std::memory_order_relaxed) & kFlag) return false;
    const std::size_t taken = std::min(bytes.size(), kBlockSize - filled_);
    const std::uint32_t block = published_.load(std::memory_order_relaxed) & ~kFlag;
    std::memcpy(BlockOf(block) + filled_, bytes.data(), taken);
    filled_ += taken;
    filling_mark_.store(std::uint64_t{block} << 32 | filled_, std::memory_order_release);
    bytes.remove_prefix(taken);
    if (filled_ == kBlockSize) PassOn();
  }
  return true;
}

void ByteHandOff::PassOn() {
  if (!filling_ || filled_ == 0) return;
  const std::uint32_t published = published_.load(std::memory_order_relaxed);
  sizes_[published % kBlocks] = filled_;
  filling_ = false;
  published_.fetch_add(1, std::memory_order_release);
  platform::WakeAll(published_);
}

void ByteHandOff::Close() {
  PassOn();
  published_.fetch_or(kFlag, std::memory_order_release);
  platform::WakeAll(published_);
}

std::string_view ByteHandOff::Next() {
  const std::uint32_t current = released_.load(std::memory_order_relaxed) & ~kFlag;
  std::chrono::steady_clock::time_point partial_at{};
  for (;;) {
    const std::uint32_t published = published_.load(std::memory_order_acquire);
    if ((published & ~kFlag) != current) {
      const std::size_t size = sizes_[current % kBlocks];
      if (taken_ < size) {
        whole_ = true;
        return {BlockOf(current) + taken_, size - taken_};
      }
      // Every byte of the block went out before it was passed on.
      whole_ = true;
      Release();
      return Next();
    }
    if (published & kFlag) return {};
    const auto now = std::chrono::steady_clock::now();
    if (partial_at == std::chrono::steady_clock::time_point{}) {
      partial_at = now + kPartialAfter;
    } else if (now >= partial_at) {
      // The block being filled is the current one once it holds a byte.
      const std::uint64_t mark = filling_mark_.load(std::memory_order_acquire);
      const auto filled = static_cast<std::size_t>(mark & 0xFFFFFFFFu);
      if ((mark >> 32) == current && filled > taken_) {
        const std::string_view bytes(BlockOf(current) + taken_, filled - taken_);
        taken_ = filled;
        whole_ = false;
        return bytes;
      }
      partial_at = now + kPartialAfter;
    }
    platform::WaitWhileEqualFor(published_, published, partial_at - now);
  }
}

void ByteHandOff::Release() {
  // Bytes taken from a block being filled stay where they are until the
  // whole block has been handed out.
  if (!whole_) return;
  whole_ = false;
  taken_ = 0;
  released_.fetch_add(1, std::memory_order_release);
  platform::WakeAll(released_);
}

void ByteHandOff::GiveUp() {
  released_.fetch_or(kFlag, std::memory_order_release);
  platform::WakeAll(released_);
}

}  // namespace varnholt::tracers::transport
