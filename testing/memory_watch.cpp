// Hand-written: a counting allocator is the one way to see a test's peak
// memory from inside, whatever the code under test allocates.
#include "testing/memory_watch.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Sum of the sizes asked for and not yet freed; headers and alignment padding are left out.
std::atomic<std::size_t> live_bytes{0};
std::atomic<std::size_t> peak_bytes{0};
// A ceiling for live_bytes as a whole, not for its growth. At kNoBudget, the largest size_t, no
// total can exceed it.
std::atomic<std::size_t> budget_bytes{varnholt::testing::kNoBudget};

// Each block starts with its size, so that delete knows how much it frees.
constexpr std::size_t kHeader = alignof(std::max_align_t);

// Counts size bytes in, or throws as an exhausted machine would.
void Count(std::size_t size) {
  // fetch_add returns the old total, so size is added again to get the new one. Claiming before
  // checking lets threads that allocate at the same time see each other's bytes; a refused claim
  // is taken back below.
  std::size_t live = live_bytes.fetch_add(size) + size;
  if (live > budget_bytes.load()) {
    live_bytes.fetch_sub(size);
    throw std::bad_alloc();
  }
  // A failed exchange reloads peak, so the loop ends as soon as this thread's total is stored or
  // another thread has stored one at least as high.
  std::size_t peak = peak_bytes.load();
  while (live > peak && !peak_bytes.compare_exchange_weak(peak, live)) {
  }
}

void* Allocate(std::size_t size) {
  Count(size);
  // The header is as long as the strictest ordinary alignment, so the address behind it is aligned
  // as well as malloc's own. With a header of 16, a request for 100 bytes takes 116 and returns
  // block + 16.
  void* block = std::malloc(size + kHeader);
  if (block == nullptr) {
    live_bytes.fetch_sub(size);
    throw std::bad_alloc();
  }
  std::memcpy(block, &size, sizeof size);
  return static_cast<char*>(block) + kHeader;
}

void Release(void* pointer) noexcept {
  if (pointer == nullptr) return;
  char* block = static_cast<char*>(pointer) - kHeader;
  std::size_t size;
  std::memcpy(&size, block, sizeof size);
  live_bytes.fetch_sub(size);
  std::free(block);
}

// An over-aligned block keeps its size and the address malloc gave just
// before it.
constexpr std::size_t kAlignedHeader = sizeof(std::size_t) + sizeof(void*);

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
  Count(size);
  const auto align = static_cast<std::size_t>(alignment);
  char* raw = static_cast<char*>(std::malloc(size + align + kAlignedHeader));
  if (raw == nullptr) {
    live_bytes.fetch_sub(size);
    throw std::bad_alloc();
  }
  const auto start = reinterpret_cast<std::uintptr_t>(raw) + kAlignedHeader;
  // Rounds up to the next multiple of align, a power of two, leaving room for the header in front.
  // With 8-byte sizes and pointers, raw at 1040 and align 64, start is 1056 and block 1088; the
  // size then lies at 1072 and raw at 1080.
  char* block = raw + ((start + align - 1) & ~(align - 1)) - reinterpret_cast<std::uintptr_t>(raw);
  std::memcpy(block - kAlignedHeader, &size, sizeof size);
  std::memcpy(block - sizeof raw, &raw, sizeof raw);
  return block;
}

void ReleaseAligned(void* pointer) noexcept {
  if (pointer == nullptr) return;
  char* block = static_cast<char*>(pointer);
  std::size_t size;
  char* raw;
  std::memcpy(&size, block - kAlignedHeader, sizeof size);
  std::memcpy(&raw, block - sizeof raw, sizeof raw);
  live_bytes.fetch_sub(size);
  std::free(raw);
}

}  // namespace

// Sized and unsized deletes share one path because the size is read from the block. The aligned
// forms need their own pair, as their header is laid out differently. The library's nothrow forms
// call these, so they are counted too.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* pointer) noexcept { Release(pointer); }
void operator delete[](void* pointer) noexcept { Release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { Release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { Release(pointer); }
void* operator new(std::size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
void operator delete(void* pointer, std::align_val_t) noexcept { ReleaseAligned(pointer); }
void operator delete[](void* pointer, std::align_val_t) noexcept { ReleaseAligned(pointer); }
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept { ReleaseAligned(pointer); }
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept { ReleaseAligned(pointer); }

namespace varnholt::testing {

// The budget is counted from what is live now: with 1000 bytes live, a budget of 500 sets the
// ceiling at 1500. Resetting the peak forgets earlier highs and keeps it from lying below start_,
// so PeakGrowth cannot wrap.
MemoryWatch::MemoryWatch(std::size_t budget) : start_(live_bytes.load()) {
  peak_bytes.store(start_);
  if (budget != kNoBudget) budget_bytes.store(start_ + budget);
}

MemoryWatch::~MemoryWatch() { budget_bytes.store(kNoBudget); }

std::size_t MemoryWatch::PeakGrowth() const { return peak_bytes.load() - start_; }

}  // namespace varnholt::testing
