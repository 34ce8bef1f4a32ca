/*
 * Allocates aligned storage and advises the system before anything is written to it, since the
 * first touch decides the page size.
 */
#include "platform/memory.h"

#include <new>

namespace varnholt::platform {

FreshBuffer NewFreshBuffer(std::size_t bytes) {
  FreshBuffer buffer(static_cast<char*>(::operator new[](bytes, std::align_val_t{kFreshBufferAlignment})));
  PreferHugePages(buffer.get(), bytes);
  return buffer;
}

// Must pass the same alignment as the allocation.
void FreshBufferDelete::operator()(char* data) const noexcept {
  ::operator delete[](data, std::align_val_t{kFreshBufferAlignment});
}

}  // namespace varnholt::platform
