// Advice to the system about memory the program is about to fill.
//
// A long list is written into fresh memory, and on a virtual machine the first
// touch of each 4 KiB page costs more than what is written into it. Where the
// system offers it, whole 2 MiB stretches of such memory are backed by huge
// pages, one fault each. Only advice: the memory is the same, and nothing
// depends on the system taking it. Any thread.
#pragma once

#include <cstddef>

namespace varnholt::platform {

void PreferHugePages(const void* data, std::size_t bytes);

}  // namespace varnholt::platform
