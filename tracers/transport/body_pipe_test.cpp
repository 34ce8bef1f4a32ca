/*
 * Checks the pipe's promises about order, write boundaries, blocking and closing. Where both sides
 * are at work, a second thread writes while the test's own thread reads, and the writer is joined
 * before its results are checked and before the locals it captured by reference go away. Several
 * tests pick a buffer size that does not match the writes, so that a hand-off ends in the middle
 * of one.
 */
#include "tracers/transport/body_pipe.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace varnholt::tracers {
namespace {

// Everything the reading side saw, read in pieces of at most `piece` bytes.
std::string ReadAll(BodyPipe& pipe, std::size_t piece) {
  std::string seen;
  std::vector<char> buffer(piece);
  for (;;) {
    auto got = pipe.Read(buffer.data(), buffer.size());
    EXPECT_FALSE(got.IsError());
    // Returning on an error too keeps a broken pipe from looping here forever.
    if (got.IsError() || got.Value() == 0) return seen;
    seen.append(buffer.data(), got.Value());
  }
}

// Compares only the joined bytes, not where each read ended. With pieces of 3, the 13 bytes of the
// first write take five reads (3, 3, 3, 3, 1), since a read does not go on into the next write.
TEST(BodyPipeTest, ReaderGetsEveryWriteInOrderThenTheEnd) {
  struct Case {
    const char* name;
    std::vector<std::string> writes;
    std::size_t piece;
  } cases[] = {
      {"nothing written", {}, 16},
      {"pieces smaller than a write", {"+79161234567\n", "\n", "x\n"}, 3},
      {"pieces larger than a write", {"+79161234567\n", "\n", "x\n"}, 4096},
      {"one byte at a time", {"ab\n", "cd\n"}, 1},
  };
  for (const auto& c : cases) {
    BodyPipe pipe;
    std::string expected;
    for (const auto& w : c.writes) expected += w;
    std::thread writer([&] {
      for (const auto& w : c.writes) EXPECT_FALSE(pipe.Write(w).IsError()) << c.name;
      EXPECT_FALSE(pipe.CloseWrite().IsError()) << c.name;
    });
    EXPECT_EQ(ReadAll(pipe, c.piece), expected) << c.name;
    writer.join();
  }
}

TEST(BodyPipeTest, ReadReturnsBytesOfOneWriteOnly) {
  BodyPipe pipe;
  std::thread writer([&] {
    ASSERT_FALSE(pipe.Write("abc").IsError());
    ASSERT_FALSE(pipe.Write("de").IsError());
    ASSERT_FALSE(pipe.CloseWrite().IsError());
  });
  // Has room for both writes, so a first read of only 3 bytes shows that Read stops at the end of
  // a write.
  char buffer[64];
  auto first = pipe.Read(buffer, sizeof buffer);
  ASSERT_FALSE(first.IsError());
  EXPECT_EQ(std::string(buffer, first.Value()), "abc");
  auto second = pipe.Read(buffer, sizeof buffer);
  ASSERT_FALSE(second.IsError());
  EXPECT_EQ(std::string(buffer, second.Value()), "de");
  writer.join();
}

TEST(BodyPipeTest, ReadFullGathersConsecutiveWritesUntilFullOrEnd) {
  BodyPipe pipe;
  std::thread writer([&] {
    for (const char* w : {"12\n", "345\n", "6\n", "78\n"}) ASSERT_FALSE(pipe.Write(w).IsError());
    ASSERT_FALSE(pipe.CloseWrite().IsError());
  });
  // The first two writes fill 7 of the 8 bytes, and the third gives its "6" and keeps its newline
  // for the next call. That call gathers 4 bytes and comes back short because the writing side
  // closes.
  char buffer[8];
  auto full = pipe.ReadFull(buffer, sizeof buffer);
  ASSERT_FALSE(full.IsError());
  EXPECT_EQ(std::string(buffer, full.Value()), "12\n345\n6");  // splits a write at the edge
  auto rest = pipe.ReadFull(buffer, sizeof buffer);
  ASSERT_FALSE(rest.IsError());
  EXPECT_EQ(std::string(buffer, rest.Value()), "\n78\n");
  auto end = pipe.ReadFull(buffer, sizeof buffer);
  ASSERT_FALSE(end.IsError());
  EXPECT_EQ(end.Value(), 0u);
  writer.join();
}

TEST(BodyPipeTest, WriteWaitsUntilTheReaderTookEverything) {
  BodyPipe pipe;
  std::atomic<bool> returned{false};
  std::thread writer([&] {
    ASSERT_FALSE(pipe.Write("abcdef").IsError());
    returned = true;
  });
  char buffer[4];
  ASSERT_EQ(pipe.Read(buffer, 4).Value(), 4u);
  // Gives a write that returns too early time to set the flag. The pause can only let such a
  // mistake slip by, not fail a correct pipe, because "ef" is still untaken.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(returned) << "write returned with bytes still untaken";
  ASSERT_EQ(pipe.Read(buffer, 4).Value(), 2u);
  writer.join();
  // Checked after the join, since the last read may return before the writer thread gets to set
  // the flag.
  EXPECT_TRUE(returned);
}

// The first write fails although one of its bytes was delivered, and the other two fail without a
// reader ever lending a buffer, which makes three failures. Closing the writing side still
// succeeds afterwards.
TEST(BodyPipeTest, ClosingTheReadingSideFailsTheWaitingAndEveryLaterWrite) {
  BodyPipe pipe;
  std::vector<std::string> failures;
  std::thread writer([&] {
    for (const char* w : {"1\n", "2\n", "3\n"}) {
      auto written = pipe.Write(w);
      if (written.IsError()) failures.push_back(written.GetError().Text());
    }
    EXPECT_FALSE(pipe.CloseWrite().IsError());
  });
  char buffer[1];
  ASSERT_EQ(pipe.Read(buffer, 1).Value(), 1u);  // "1\n" is now half taken
  pipe.CloseRead();
  writer.join();
  EXPECT_EQ(failures, std::vector<std::string>(3, std::string(kClosedPipeText)));
  // Both sides are closed by now, and Lend looks at kReadClosed first, so this is an error and not
  // a 0 for the end of the data.
  auto read = pipe.Read(buffer, 1);
  ASSERT_TRUE(read.IsError());
  EXPECT_EQ(read.GetError().Text(), kClosedPipeText);
}

// One thread can play both sides here because no call gets as far as waiting: Write and Read both
// return on seeing kWriteClosed.
TEST(BodyPipeTest, WritesAfterCloseWriteFail) {
  BodyPipe pipe;
  ASSERT_FALSE(pipe.CloseWrite().IsError());
  EXPECT_FALSE(pipe.CloseWrite().IsError());
  auto written = pipe.Write("1\n");
  ASSERT_TRUE(written.IsError());
  EXPECT_EQ(written.GetError().Text(), kClosedPipeText);
  char buffer[1];
  EXPECT_EQ(pipe.Read(buffer, 1).Value(), 0u);
}

TEST(BodyPipeTest, ManyHandOffsArriveWholeAndInOrder) {
  BodyPipe pipe;
  constexpr int kCount = 200000;
  std::thread writer([&] {
    std::string line;
    for (int i = 0; i < kCount; ++i) {
      line = std::to_string(i) + "\n";
      ASSERT_FALSE(pipe.Write(line).IsError());
    }
    ASSERT_FALSE(pipe.CloseWrite().IsError());
  });
  std::string expected;
  for (int i = 0; i < kCount; ++i) expected += std::to_string(i) + "\n";
  std::string seen;
  // The lines are 2 to 7 bytes long, so buffer edges often cut a number in two. The 1,288,890
  // bytes in total make 1288 full buffers, one of 890 bytes and then the 0 that ends the loop.
  std::vector<char> buffer(1000);
  for (;;) {
    auto got = pipe.ReadFull(buffer.data(), buffer.size());
    ASSERT_FALSE(got.IsError());
    if (got.Value() == 0) break;
    seen.append(buffer.data(), got.Value());
  }
  writer.join();
  EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace varnholt::tracers
