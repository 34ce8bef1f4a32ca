// A bounded hand-off of received bytes from the thread that receives them to
// the thread that decodes them, so that the two work at the same time.
//
// The receiving side copies bytes into one of kBlocks blocks of kBlockSize
// bytes and passes each on when it is full (or when Flush asks); it waits when
// every block is still with the decoding side, so memory never grows past the
// blocks however fast bytes come. The decoding side takes the blocks in order
// and gives each back when done with it. Exactly one thread on each side; no
// locks, each side waits on the other's counter.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/memory.h"

namespace varnholt::tracers {

class ByteHandOff {
 public:
  static constexpr std::size_t kBlockSize = std::size_t{1} << 20;
  static constexpr std::uint32_t kBlocks = 4;

  ByteHandOff();
  ByteHandOff(const ByteHandOff&) = delete;
  ByteHandOff& operator=(const ByteHandOff&) = delete;

  // ---- receiving side ----

  // Copies bytes in; false once the decoding side has given up (the bytes
  // are dropped then).
  bool Append(std::string_view bytes);
  // Passes on the block being filled, if it holds anything.
  void Flush();
  // The end of the bytes: the decoding side sees it after all that came before.
  void Close();

  // ---- decoding side ----

  // Waits for the next block and gives its bytes, valid until Release; empty
  // at the end.
  std::string_view Next();
  void Release();
  // Takes no more blocks: Append stops waiting and drops what comes.
  void GiveUp();

 private:
  // The counters' top bit: closed (published_) and given up (released_).
  static constexpr std::uint32_t kFlag = 0x80000000u;

  char* Block(std::uint32_t index) { return storage_.get() + (index % kBlocks) * kBlockSize; }

  // Fresh memory, filled at once: in huge pages where the system has them.
  platform::FreshBuffer storage_;
  std::array<std::size_t, kBlocks> sizes_{};
  std::atomic<std::uint32_t> published_{0};  // blocks passed on, and the closed flag
  std::atomic<std::uint32_t> released_{0};   // blocks given back, and the given-up flag
  // Receiving side only.
  bool filling_ = false;  // a block is taken and being filled
  std::size_t filled_ = 0;
};

}  // namespace varnholt::tracers
