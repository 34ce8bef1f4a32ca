/*
 * Passes the huge page advice to madvise, for whole huge pages only.
 */
#include <sys/mman.h>

#include <cstdint>

#include "platform/memory.h"

namespace varnholt::platform {

void PreferHugePages(const void* data, std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  // Start rounds up, end down: 4 MiB from address 3 MiB leaves 4 to 6 MiB.
  const std::uintptr_t begin = (start + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = (start + bytes) & ~(kHugePage - 1);
  if (end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace varnholt::platform
