/*
 * Tests the queue through its public calls, with the test's own thread standing in for the UI
 * thread. Changes record their effects in local variables, which the tests read after draining to
 * see what ran, where and in which order.
 */
#include "gui/job/ui_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace varnholt::gui {
namespace {

TEST(UiQueueTest, ChangesFromAnotherThreadRunOnlyInDrainOnTheDrainingThreadInOrder) {
  std::atomic<int> wakes = 0;
  UiQueue queue([&wakes] { ++wakes; });
  std::vector<int> applied;
  std::vector<std::thread::id> applied_on;

  std::thread poster([&] {
    for (int i = 0; i < 100; ++i) {
      ASSERT_TRUE(queue.Post([&, i] {
        applied.push_back(i);
        applied_on.push_back(std::this_thread::get_id());
      }));
    }
  });
  // Joining first makes the wake count final and lets the plain vectors be read here without a
  // lock.
  poster.join();
  EXPECT_TRUE(applied.empty()) << "nothing may run before the UI thread drains";
  EXPECT_EQ(wakes.load(), 100);

  EXPECT_EQ(queue.Drain(), 100u);
  ASSERT_EQ(applied.size(), 100u);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(applied[i], i);
    EXPECT_EQ(applied_on[i], std::this_thread::get_id());
  }
  EXPECT_EQ(queue.Drain(), 0u);
}

TEST(UiQueueTest, AChangePostedWhileDrainingRunsAfterThoseBeforeIt) {
  UiQueue queue;
  std::vector<int> applied;
  ASSERT_TRUE(queue.Post([&] {
    applied.push_back(1);
    // By now 2 is already queued, so 3 lands behind it. This nested post can take the mutex only
    // because Drain releases it before running a change.
    ASSERT_TRUE(queue.Post([&] { applied.push_back(3); }));
  }));
  ASSERT_TRUE(queue.Post([&] { applied.push_back(2); }));
  EXPECT_EQ(queue.Drain(), 3u);
  EXPECT_EQ(applied, (std::vector<int>{1, 2, 3}));
}

TEST(UiQueueTest, AfterCloseNothingPendingOrLaterEverRuns) {
  // A plain int is enough, as wake runs on the posting thread, here the test's own.
  int wakes = 0;
  UiQueue queue([&wakes] { ++wakes; });
  bool ran = false;
  ASSERT_TRUE(queue.Post([&] { ran = true; }));
  queue.Close();
  EXPECT_FALSE(queue.Post([&] { ran = true; }));
  EXPECT_EQ(wakes, 1) << "a refused change wakes nobody";
  EXPECT_EQ(queue.Drain(), 0u);
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace varnholt::gui
