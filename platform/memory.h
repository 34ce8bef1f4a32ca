// Advice to the system about memory the program is about to fill.
//
// A long list is written into fresh memory, and on a virtual machine the first
// touch of each 4 KiB page costs more than what is written into it. Where the
// system offers it, whole 2 MiB stretches of such memory are backed by huge
// pages, one fault each. Only advice: the memory is the same, and nothing
// depends on the system taking it. Any thread.
#pragma once

#include <cstddef>
#include <memory>

namespace varnholt::platform {

void PreferHugePages(const void* data, std::size_t bytes);

// The size of a huge page where the system has them; advice about memory
// counts only for whole ones, on their boundaries.
inline constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Where a fresh buffer starts: on a huge page's boundary where the system
// may back it with huge pages (not on Windows: see PreferHugePages).
#ifdef _WIN32
inline constexpr std::size_t kFreshBufferAlignment = alignof(std::max_align_t);
#else
inline constexpr std::size_t kFreshBufferAlignment = kHugePage;
#endif

struct FreshBufferDelete {
  void operator()(char* data) const noexcept;
};
using FreshBuffer = std::unique_ptr<char[], FreshBufferDelete>;

// A buffer of the given size for memory about to be filled, starting at
// kFreshBufferAlignment and advised as above: a buffer of whole huge pages is
// touched in one fault each. Throws std::bad_alloc, as new does.
FreshBuffer NewFreshBuffer(std::size_t bytes);

}  // namespace varnholt::platform
