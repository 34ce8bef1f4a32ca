// A bounded hand-off of received bytes from the thread that receives them to
// the thread that decodes them, so that the two work at the same time.
//
// The receiving side copies bytes into one of kBlocks blocks of kBlockSize
// bytes and passes each on when it is full; it waits when every block is
// still with the decoding side, so memory never grows past the blocks however
// fast bytes come. It fills the block given back last: while the decoding
// side keeps up, a few blocks go round, still in the caches, and the memory
// of the others is never touched. The decoding side takes the blocks in
// order and gives each back when done with it. Bytes that have waited
// kPartialAfter in a block that is not full yet are taken as they are: a slow
// answer is decoded as it trickles in, while a fast one costs a turn of the
// two threads per block only. That needs nothing of the receiving side, which
// may be asleep in the network's wait. Exactly one thread on each side; no
// locks, each side waits on the other's counter.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/memory.h"

namespace varnholt::tracers::transport {

class ByteHandOff {
 public:
  static constexpr std::size_t kBlockSize = std::size_t{1} << 20;
  // 16 MiB: about 30 ms of a fast transfer. Where every core is busy (the
  // decoder sharing one with the server, on a small machine), the decoding
  // thread is off its core for several milliseconds at a time; with room for
  // only a few of them the receiving side then stood waiting, and the
  // transfer with it, for a tenth of the whole run.
  static constexpr std::uint32_t kBlocks = 16;
  static constexpr std::chrono::milliseconds kPartialAfter{20};

  ByteHandOff();
  ByteHandOff(const ByteHandOff&) = delete;
  ByteHandOff& operator=(const ByteHandOff&) = delete;

  // ---- receiving side ----

  // Copies bytes in; false once the decoding side has given up (the bytes
  // are dropped then).
  bool Append(std::string_view bytes);
  // The end of the bytes: the decoding side sees it after all that came before.
  void Close();

  // ---- decoding side ----

  // Waits for the next bytes: the rest of a full block, or what has waited
  // kPartialAfter in the block being filled. Valid until Release; empty at
  // the end.
  std::string_view Next();
  void Release();
  // Takes no more blocks: Append stops waiting and drops what comes.
  void GiveUp();

 private:
  // The counters' top bit: closed (published_) and given up (released_).
  static constexpr std::uint32_t kFlag = 0x80000000u;

  char* Block(std::uint32_t place) { return storage_.get() + place * kBlockSize; }
  // The block that holds the bytes passed on as number `passed`.
  char* BlockOf(std::uint32_t passed) { return Block(places_[passed % kBlocks]); }
  // Passes on the block being filled, if it holds anything.
  void PassOn();

  // Fresh memory, filled at once: in huge pages where the system has them.
  platform::FreshBuffer storage_;
  // By the number of a block passed on, modulo kBlocks: its bytes and where
  // they are. Written before the block is passed on, or (places_) before its
  // first byte is marked.
  std::array<std::size_t, kBlocks> sizes_{};
  std::array<std::uint32_t, kBlocks> places_{};
  std::atomic<std::uint32_t> published_{0};  // blocks passed on, and the closed flag
  std::atomic<std::uint32_t> released_{0};   // blocks given back, and the given-up flag
  // The block being filled, as (its number << 32) | the bytes in it; bytes
  // below that mark are written for good.
  std::atomic<std::uint64_t> filling_mark_{0};
  // Receiving side only.
  bool filling_ = false;  // a block is taken and being filled
  std::size_t filled_ = 0;
  // The free blocks, the one given back last on top; and how many of the
  // given-back ones are on it.
  std::array<std::uint32_t, kBlocks> free_{};
  std::uint32_t free_count_ = 0;
  std::uint32_t reclaimed_ = 0;
  // Decoding side only.
  std::size_t taken_ = 0;  // bytes of the current block handed out already
  bool whole_ = false;     // the bytes handed out end the current block
};

}  // namespace varnholt::tracers::transport
