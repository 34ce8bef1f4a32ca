// The request body: every number of the list followed by a line feed, read
// out by the transfer itself.
//
// RequestBody is the body as the HTTP client reads it: each Read fills the
// client's whole buffer from the list (less only at the end of the body), so
// the body is never assembled in memory and needs no thread of its own. A
// number counts as taken once its line feed has been handed out: taken gets
// the count of numbers each Read completed, so what it never counted is what
// the client never took. One thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "error/error.h"
#include "stream/byte_source.h"

namespace varnholt::tracers::transport {

class RequestBody final : public ByteSource {
 public:
  // numbers must outlive the body; taken may be empty.
  RequestBody(std::span<const std::string> numbers, std::function<void(std::uint64_t numbers)> taken);

  ErrorOr<std::size_t> Read(char* buffer, std::size_t size) override;

 private:
  std::span<const std::string> numbers_;
  std::function<void(std::uint64_t)> taken_;
  std::size_t next_ = 0;    // the number whose line is being handed out
  std::size_t handed_ = 0;  // bytes of that line handed out already
};

}  // namespace varnholt::tracers::transport
