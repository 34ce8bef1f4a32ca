// The fresh allocator, seen through this binary's own global operator new and
// delete (testing/memory_watch.h).
#include "platform/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "testing/memory_watch.h"

namespace varnholt::platform {
namespace {

// A list grown one entry at a time passes from the heap to fresh buffers and
// keeps every entry on the way; once large, it starts where a huge page can
// back it, and the memory watch that the readers' memory tests rely on sees it.
TEST(FreshAllocatorTest, AListGrownPastAHugePageStartsOnOneAndIsCounted) {
  constexpr int kEntries = 100000;  // 3 MiB of strings
  testing::MemoryWatch watch;
  {
    std::vector<std::string, FreshAllocator<std::string>> list;
    for (int i = 0; i < kEntries; ++i) list.push_back(std::to_string(i));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(list.data()) % kFreshBufferAlignment, 0u);
    for (int i = 0; i < kEntries; i += 997) EXPECT_EQ(list[i], std::to_string(i));
    EXPECT_EQ(list.back(), std::to_string(kEntries - 1));
  }
  EXPECT_GE(watch.PeakGrowth(), kEntries * sizeof(std::string));
}

}  // namespace
}  // namespace varnholt::platform
