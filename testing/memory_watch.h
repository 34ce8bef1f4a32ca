// How much memory code under test takes, seen through the test binary's own
// global operator new and delete (testing/memory_watch.cpp replaces them):
// they count the live bytes, remember the peak, and can refuse to go beyond a
// budget the way an exhausted machine does. Link it only into a test binary
// of its own. Any thread; one watch at a time.
#pragma once

#include <cstddef>
#include <limits>

namespace varnholt::testing {

constexpr std::size_t kNoBudget = std::numeric_limits<std::size_t>::max();

// Watches the allocations made while it lives; with a budget, those beyond it fail.
class MemoryWatch {
 public:
  explicit MemoryWatch(std::size_t budget = kNoBudget);
  ~MemoryWatch();
  MemoryWatch(const MemoryWatch&) = delete;
  MemoryWatch& operator=(const MemoryWatch&) = delete;

  // The most bytes held at once beyond those held when the watch began.
  std::size_t PeakGrowth() const;

 private:
  std::size_t start_;
};

}  // namespace varnholt::testing
