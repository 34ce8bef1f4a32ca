#include "tracers/transport/byte_hand_off.h"

#include <algorithm>
#include <cstring>

#include "platform/atomic_wait.h"

namespace varnholt::tracers {

ByteHandOff::ByteHandOff() : storage_(platform::NewFreshBuffer(kBlocks * kBlockSize)) {}

bool ByteHandOff::Append(std::string_view bytes) {
  while (!bytes.empty()) {
    if (!filling_) {
      // Wait for a block that the decoding side has given back.
      const std::uint32_t published = published_.load(std::memory_order_relaxed) & ~kFlag;
      for (;;) {
        const std::uint32_t released = released_.load(std::memory_order_acquire);
        if (released & kFlag) return false;
        if (published - released < kBlocks) break;
        platform::WaitWhileEqual(released_, released);
      }
      filling_ = true;
      filled_ = 0;
    }
    if (released_.load(std::memory_order_relaxed) & kFlag) return false;
    const std::size_t taken = std::min(bytes.size(), kBlockSize - filled_);
    std::memcpy(Block(published_.load(std::memory_order_relaxed)) + filled_, bytes.data(), taken);
    filled_ += taken;
    bytes.remove_prefix(taken);
    if (filled_ == kBlockSize) Flush();
  }
  return true;
}

void ByteHandOff::Flush() {
  if (!filling_ || filled_ == 0) return;
  const std::uint32_t published = published_.load(std::memory_order_relaxed);
  sizes_[published % kBlocks] = filled_;
  filling_ = false;
  published_.fetch_add(1, std::memory_order_release);
  platform::WakeAll(published_);
}

void ByteHandOff::Close() {
  Flush();
  published_.fetch_or(kFlag, std::memory_order_release);
  platform::WakeAll(published_);
}

std::string_view ByteHandOff::Next() {
  const std::uint32_t released = released_.load(std::memory_order_relaxed) & ~kFlag;
  for (;;) {
    const std::uint32_t published = published_.load(std::memory_order_acquire);
    if ((published & ~kFlag) != released) return {Block(released), sizes_[released % kBlocks]};
    if (published & kFlag) return {};
    platform::WaitWhileEqual(published_, published);
  }
}

void ByteHandOff::Release() {
  released_.fetch_add(1, std::memory_order_release);
  platform::WakeAll(released_);
}

void ByteHandOff::GiveUp() {
  released_.fetch_or(kFlag, std::memory_order_release);
  platform::WakeAll(released_);
}

}  // namespace varnholt::tracers
