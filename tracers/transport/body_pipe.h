// The in-memory pipe that carries the request body from its writer thread to
// the HTTP client.
//
// The pipe has no buffer of its own: Write hands its bytes to the reader and
// returns only once the reader has taken all of them, or fails as soon as the
// reading side is closed (the waiting write and every later one). Read takes
// bytes of the one write that is waiting, at most as many as asked for; after
// CloseWrite it reports the end of the data. Exactly one writer thread and one
// reader thread; each side's calls come from its own thread.
//
// A waiting read lends its buffer to the writer, and a write copies its bytes
// straight into it. So ReadFull, which takes consecutive writes until its
// buffer is full, costs one turn of the two threads per buffer, not one per
// write: with a number per write and both threads sharing a busy core, a turn
// per number (a sleep and a wake-up each) would cost far more than the copy.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "error/error.h"

namespace varnholt::tracers {

inline constexpr std::string_view kClosedPipeText = "io: read/write on closed pipe";

class BodyPipe {
 public:
  BodyPipe() = default;
  BodyPipe(const BodyPipe&) = delete;
  BodyPipe& operator=(const BodyPipe&) = delete;

  // Writing side.
  ErrorOr<void> Write(std::string_view bytes);
  // The reader sees the end of the data after everything already written.
  // Later writes fail; closing again does nothing.
  ErrorOr<void> CloseWrite();

  // Reading side. Blocks until a write is waiting or the writing side is
  // closed; returns the number of bytes copied, 0 at the end of the data.
  // Fails once the reading side is closed.
  ErrorOr<std::size_t> Read(char* buffer, std::size_t size);
  // Fills buffer from consecutive writes until it is full or the data ends;
  // returns the number of bytes copied (less than size only at the end).
  ErrorOr<std::size_t> ReadFull(char* buffer, std::size_t size);
  // The waiting write and every later one fail at once.
  void CloseRead();

 private:
  static constexpr std::uint32_t kLent = 1;  // a read's buffer waits for bytes
  static constexpr std::uint32_t kWriteClosed = 2;
  static constexpr std::uint32_t kReadClosed = 4;

  std::uint32_t AwaitChange(std::uint32_t seen);
  // Lends buffer to the writer until it is done with it (after one write's
  // bytes, or once full when fill is set) or the writing side closes.
  ErrorOr<std::size_t> Lend(char* buffer, std::size_t size, bool fill);

  std::atomic<std::uint32_t> state_{0};
  // The lent buffer; owned by the writer while kLent is set and by the reader
  // while it is clear.
  char* lent_ = nullptr;
  std::size_t size_ = 0;
  std::size_t filled_ = 0;
  bool fill_ = false;  // keep the buffer until it is full (ReadFull)
};

}  // namespace varnholt::tracers
