// Hand-written: a counting allocator is the one way to see a test's peak
// memory from inside, whatever the code under test allocates.
#include "testing/memory_watch.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

std::atomic<std::size_t> live_bytes{0};
std::atomic<std::size_t> peak_bytes{0};
std::atomic<std::size_t> budget_bytes{varnholt::testing::kNoBudget};

// Each block starts with its size, so that delete knows how much it frees.
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* Allocate(std::size_t size) {
  std::size_t live = live_bytes.fetch_add(size) + size;
  if (live > budget_bytes.load()) {
    live_bytes.fetch_sub(size);
    throw std::bad_alloc();
  }
  std::size_t peak = peak_bytes.load();
  while (live > peak && !peak_bytes.compare_exchange_weak(peak, live)) {
  }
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

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* pointer) noexcept { Release(pointer); }
void operator delete[](void* pointer) noexcept { Release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { Release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { Release(pointer); }

namespace varnholt::testing {

MemoryWatch::MemoryWatch(std::size_t budget) : start_(live_bytes.load()) {
  peak_bytes.store(start_);
  if (budget != kNoBudget) budget_bytes.store(start_ + budget);
}

MemoryWatch::~MemoryWatch() { budget_bytes.store(kNoBudget); }

std::size_t MemoryWatch::PeakGrowth() const { return peak_bytes.load() - start_; }

}  // namespace varnholt::testing
