#include "tracers/transport/request_body.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace varnholt::tracers::transport {

RequestBody::RequestBody(std::span<const std::string> numbers, std::function<void(std::uint64_t numbers)> taken)
    : numbers_(numbers), taken_(std::move(taken)) {}

ErrorOr<std::size_t> RequestBody::Read(char* buffer, std::size_t size) {
  const std::size_t first = next_;
  std::size_t filled = 0;
  while (filled < size && next_ < numbers_.size()) {
    const std::string& number = numbers_[next_];
    // A line longer than what is left of the buffer goes out over several
    // reads: handed_ marks where the next one resumes.
    const std::size_t piece = std::min(number.size() - handed_, size - filled);
    std::memcpy(buffer + filled, number.data() + handed_, piece);
    filled += piece;
    handed_ += piece;
    if (filled == size) break;
    buffer[filled++] = '\n';
    handed_ = 0;
    ++next_;
  }
  if (next_ != first && taken_) taken_(next_ - first);
  return filled;
}

}  // namespace varnholt::tracers::transport
