#include "platform/thread_priority.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace varnholt::platform {
namespace {

int NicenessOf(pid_t thread) {
  errno = 0;
  return getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
}

// The thread that gives way gets less of a busy core; the others, the rest of
// the process included, keep theirs.
TEST(ThreadPriorityTest, OnlyTheCallingThreadGivesWay) {
  const int before = NicenessOf(gettid());
  int own = 0;
  pid_t other = 0;
  std::thread([&] {
    other = gettid();
    GiveWayToOtherThreads();
    own = NicenessOf(other);
  }).join();
  EXPECT_EQ(own, std::min(before + 5, 19));
  EXPECT_EQ(NicenessOf(gettid()), before);
  std::thread([&] { EXPECT_EQ(NicenessOf(gettid()), before); }).join();
}

}  // namespace
}  // namespace varnholt::platform
