// Advice to the system about memory the program is about to fill.
//
// A long list is written into fresh memory, and on a virtual machine the first
// touch of each 4 KiB page costs more than what is written into it. Where the
// system offers it, whole 2 MiB stretches of such memory are backed by huge
// pages, one fault each. Only advice: the memory is the same, and nothing
// depends on the system taking it. Any thread.
#pragma once

#include <cstddef>
#include <limits>
#include <memory>
#include <new>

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

// An allocator for a container that grows to megabytes and is filled at once
// (the number list): a block of a huge page or more is a fresh buffer of whole
// huge pages, so that filling it takes a fault per 2 MiB, not one per 4 KiB;
// a smaller one comes from the heap as usual. Stateless: any two are equal.
template <typename T>
struct FreshAllocator {
  using value_type = T;
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

  FreshAllocator() = default;
  template <typename U>
  FreshAllocator(const FreshAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > (std::numeric_limits<std::size_t>::max() - kHugePage) / sizeof(T)) throw std::bad_array_new_length();
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kHugePage) return static_cast<T*>(::operator new(bytes));
    // Rounded up, so that the last bytes lie in a whole huge page too.
    return reinterpret_cast<T*>(NewFreshBuffer((bytes + kHugePage - 1) & ~(kHugePage - 1)).release());
  }
  void deallocate(T* data, std::size_t n) noexcept {
    if (n * sizeof(T) < kHugePage) {
      ::operator delete(data);
    } else {
      FreshBufferDelete()(reinterpret_cast<char*>(data));
    }
  }
  friend bool operator==(const FreshAllocator&, const FreshAllocator&) { return true; }
};

}  // namespace varnholt::platform
