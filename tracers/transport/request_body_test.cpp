#include "tracers/transport/request_body.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace varnholt::tracers::transport {
namespace {

struct Drained {
  std::string body;
  std::vector<std::uint64_t> taken;  // the count each read reported
  std::vector<std::size_t> reads;    // bytes of each read
};

// Reads the whole body in reads of at most `piece` bytes, as the HTTP client does.
Drained Drain(const std::vector<std::string>& numbers, std::size_t piece) {
  Drained seen;
  RequestBody body(numbers, [&](std::uint64_t n) { seen.taken.push_back(n); });
  std::vector<char> buffer(piece);
  for (;;) {
    auto got = body.Read(buffer.data(), buffer.size());
    EXPECT_FALSE(got.IsError());
    if (got.IsError() || got.Value() == 0) break;
    seen.reads.push_back(got.Value());
    seen.body.append(buffer.data(), got.Value());
  }
  return seen;
}

// Every number and its line feed, in order, whatever the size of the reads:
// each read is full but the last, and a number counts only once its line
// feed is out (a line cut at a read's edge counts with the read that ends it).
TEST(RequestBodyTest, LinesInOrderInFullReads) {
  const std::string long_number(5000, '7');
  struct Case {
    const char* name;
    std::vector<std::string> numbers;
    std::size_t piece;
    std::string body;
    std::vector<std::uint64_t> taken;
  } cases[] = {
      {"empty list", {}, 16, "", {}},
      {"empty numbers", {"", "", ""}, 16, "\n\n\n", {3}},
      {"one byte a read", {"ab", "", "c"}, 1, "ab\n\nc\n", {1, 1, 1}},
      {"a line split at the edge", {"12", "345", "6", "78"}, 8, "12\n345\n6\n78\n", {2, 2}},
      {"line feed just past the edge", {"1234567", "8"}, 7, "1234567\n8\n", {2}},
      {"line feed inside a number", {"a\nb", "c"}, 4096, "a\nb\nc\n", {2}},
      {"a number longer than a read", {"1", long_number, "2"}, 1000, "1\n" + long_number + "\n2\n", {1, 2}},
  };
  for (const auto& c : cases) {
    const Drained seen = Drain(c.numbers, c.piece);
    EXPECT_EQ(seen.body, c.body) << c.name;
    EXPECT_EQ(seen.taken, c.taken) << c.name;
    for (std::size_t i = 0; i + 1 < seen.reads.size(); ++i)
      EXPECT_EQ(seen.reads[i], c.piece) << c.name << " read " << i;
  }
}

}  // namespace
}  // namespace varnholt::tracers::transport
