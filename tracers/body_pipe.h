// The in-memory pipe that carries the request body from its writer thread to
// the HTTP client.
//
// The pipe has no buffer of its own: Write hands its bytes to the reader and
// returns only once the reader has taken all of them, or fails as soon as the
// reading side is closed (the waiting write and every later one). Read takes
// bytes of the one write that is waiting, at most as many as asked for; after
// CloseWrite it reports the end of the data. Exactly one writer thread and one
// reader thread; each side's calls come from its own thread. Hand-offs spin
// briefly before sleeping, because the writer and the reader take turns for
// every number and a sleep per turn would cost more than the copy.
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
  static constexpr std::uint32_t kOffered = 1;      // a write is waiting
  static constexpr std::uint32_t kWriteClosed = 2;
  static constexpr std::uint32_t kReadClosed = 4;

  std::uint32_t AwaitChange(std::uint32_t seen);

  std::atomic<std::uint32_t> state_{0};
  // The waiting write's bytes not yet taken; owned by the writer while
  // kOffered is clear and by the reader while it is set.
  const char* data_ = nullptr;
  std::size_t remaining_ = 0;
};

}  // namespace varnholt::tracers
