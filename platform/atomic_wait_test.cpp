#include "platform/atomic_wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace varnholt::platform {
namespace {

// Two threads hand a turn back and forth, sleeping at once instead of
// spinning, so every hand-off depends on its wake-up. A lost wake-up hangs
// the test (and the test run's time limit reports it).
TEST(AtomicWaitTest, NoWakeUpIsLostAcrossManyHandOffs) {
  constexpr std::uint32_t kTurns = 20000;
  std::atomic<std::uint32_t> turn{0};
  auto player = [&turn](std::uint32_t parity) {
    for (std::uint32_t mine = parity; mine < kTurns; mine += 2) {
      for (std::uint32_t now = turn.load(); now != mine; now = turn.load()) WaitWhileEqual(turn, now);
      turn.store(mine + 1, std::memory_order_release);
      WakeAll(turn);
    }
  };
  std::thread odd(player, 1u);
  player(0);
  odd.join();
  EXPECT_EQ(turn.load(), kTurns);
}

TEST(AtomicWaitTest, ReturnsAtOnceWhenTheValueAlreadyDiffers) {
  std::atomic<std::uint32_t> value{7};
  WaitWhileEqual(value, 6);
  WakeAll(value);  // nobody waits: nothing happens
  EXPECT_EQ(value.load(), 7u);
}

TEST(AtomicWaitTest, ALimitedWaitEndsAtItsLimitOrAtAWakeUp) {
  std::atomic<std::uint32_t> value{0};
  const auto started = std::chrono::steady_clock::now();
  WaitWhileEqualFor(value, 0, std::chrono::milliseconds(30));
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(10));  // not at once

  // A wake-up ends a wait that would otherwise sleep for an hour.
  std::thread changer([&value] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    value.store(1, std::memory_order_release);
    WakeAll(value);
  });
  while (value.load() == 0) WaitWhileEqualFor(value, 0, std::chrono::hours(1));
  changer.join();
  EXPECT_EQ(value.load(), 1u);
}

}  // namespace
}  // namespace varnholt::platform
