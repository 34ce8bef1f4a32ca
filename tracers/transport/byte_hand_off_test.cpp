#include "tracers/transport/byte_hand_off.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>

namespace varnholt::tracers::transport {
namespace {

std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  std::mt19937 random(7);
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// Whatever the pieces, pauses and speeds, the decoding side gets every byte
// once, in order, and then the end.
TEST(ByteHandOffTest, EveryByteArrivesOnceInOrder) {
  const std::string sent = Pattern(9 * ByteHandOff::kBlockSize + 12345);
  for (unsigned seed : {1u, 2u, 3u}) {
    ByteHandOff hand_off;
    std::thread receiver([&] {
      std::mt19937 random(seed);
      std::size_t at = 0;
      while (at < sent.size()) {
        // Pieces from one byte to more than two blocks, now and then after a
        // pause in which the decoding side takes what has come.
        const std::size_t piece = std::min<std::size_t>(
            sent.size() - at, random() % 4 == 0 ? random() % (3 * ByteHandOff::kBlockSize) : 1 + random() % 20000);
        EXPECT_TRUE(hand_off.Append(std::string_view(sent).substr(at, piece)));
        at += piece;
        if (random() % 64 == 0) std::this_thread::sleep_for(ByteHandOff::kPartialAfter * 3 / 2);
      }
      hand_off.Close();
    });
    std::string got;
    for (std::string_view block; !(block = hand_off.Next()).empty(); hand_off.Release()) {
      EXPECT_LE(block.size(), ByteHandOff::kBlockSize);
      got.append(block);
      if (got.size() % 3 == 0) std::this_thread::yield();
    }
    receiver.join();
    EXPECT_TRUE(got == sent) << "seed " << seed << ": got " << got.size() << " of " << sent.size();
  }
}

// A receiver that has filled every block waits; when the decoding side gives
// up, it stops waiting and is told so.
TEST(ByteHandOffTest, GivingUpReleasesAWaitingReceiver) {
  ByteHandOff hand_off;
  bool accepted = true;
  std::thread receiver([&] {
    const std::string block(ByteHandOff::kBlockSize, 'x');
    for (std::uint32_t i = 0; i <= ByteHandOff::kBlocks && accepted; ++i) accepted = hand_off.Append(block);
  });
  EXPECT_EQ(hand_off.Next().size(), ByteHandOff::kBlockSize);
  hand_off.GiveUp();
  receiver.join();
  EXPECT_FALSE(accepted);
  EXPECT_FALSE(hand_off.Append("more"));
}

// While the decoding side keeps up, the receiving side fills the block given
// back last again, still in the caches, and leaves the others untouched.
TEST(ByteHandOffTest, ADecoderThatKeepsUpGetsTheSameBlockBack) {
  ByteHandOff hand_off;
  const std::string block(ByteHandOff::kBlockSize, 'x');
  ASSERT_TRUE(hand_off.Append(block));
  const char* first = hand_off.Next().data();
  hand_off.Release();
  for (std::uint32_t i = 0; i < 2 * ByteHandOff::kBlocks; ++i) {
    ASSERT_TRUE(hand_off.Append(block));
    EXPECT_EQ(hand_off.Next().data(), first) << "block " << i;
    hand_off.Release();
  }
}

// A slow answer: bytes that wait in a block that is not full are decoded
// without the receiving side doing anything more, and the rest of that block
// follows once it is full, nothing given twice.
TEST(ByteHandOffTest, BytesThatWaitAreTakenBeforeTheBlockIsFull) {
  ByteHandOff hand_off;
  ASSERT_TRUE(hand_off.Append("[{\"a\":1}"));
  EXPECT_EQ(hand_off.Next(), "[{\"a\":1}");
  hand_off.Release();
  ASSERT_TRUE(hand_off.Append(",{"));
  EXPECT_EQ(hand_off.Next(), ",{");
  hand_off.Release();
  const std::string rest(ByteHandOff::kBlockSize - 8 - 2, 'x');
  ASSERT_TRUE(hand_off.Append(rest + "tail"));
  EXPECT_TRUE(hand_off.Next() == rest);
  hand_off.Release();
  hand_off.Close();
  EXPECT_EQ(hand_off.Next(), "tail");
  hand_off.Release();
  EXPECT_TRUE(hand_off.Next().empty());
}

TEST(ByteHandOffTest, ClosedWithoutBytesIsTheEnd) {
  ByteHandOff hand_off;
  hand_off.Close();
  EXPECT_TRUE(hand_off.Next().empty());
}

}  // namespace
}  // namespace varnholt::tracers::transport
