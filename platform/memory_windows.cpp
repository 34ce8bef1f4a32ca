#include "platform/memory.h"

namespace varnholt::platform {

// Large pages on Windows need a privilege that ordinary users lack.
void PreferHugePages(const void*, std::size_t) {}

}  // namespace varnholt::platform
