/*
 * Checks where LineReader cuts a stream and why it stops. Scan turns a complete run into one
 * string, so a single comparison covers the texts, the line feed marks and the reason for
 * stopping. The table is run at each read size in kChunks, as a cut must not move with the reads.
 */
#include "table/line_reader.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/byte_sources.h"

namespace varnholt::table {
namespace {

// Every way the stream may be cut into reads: byte by byte up to all at once.
constexpr std::size_t kChunks[] = {1, 2, 3, 7, 4096, static_cast<std::size_t>(-1)};

// Lines as text, "|" marking a line feed, then "!" when the scan stopped early.
std::string Scan(ByteSource& source, std::size_t max_text) {
  LineReader reader(source, max_text);
  std::string out;
  Line line;
  while (reader.Next(line)) {
    out += '[';
    out += line.text;
    out += line.ended ? "|]" : "]";
  }
  // Next also returns false at a plain end of the stream; then neither mark is added.
  if (reader.TooLong()) out += "!long";
  if (reader.ReadError()) out += "!" + reader.ReadError()->Text();
  return out;
}

// The limit counts the bytes before the line feed: 3 admits abc with or without one and refuses
// abcd either way. The 300000-byte line outgrows the first block of 131072 bytes and makes the
// buffer double twice, to 524288.
TEST(LineReaderTest, CutsAtLineFeedsWhereverTheReadsEnd) {
  struct Case {
    const char* name;
    std::string input;
    std::size_t max_text;
    std::string lines;
  } cases[] = {
      {"empty", "", 0, ""},
      {"one ended line", "ab\n", 0, "[ab|]"},
      {"last line unended", "ab\ncd", 0, "[ab|][cd]"},
      {"empty lines", "\n\n", 0, "[|][|]"},
      {"carriage returns are data", "a\r\n\r", 0, "[a\r|][\r]"},
      {"at the limit", "abc\nabc", 3, "[abc|][abc]"},
      {"over the limit with a line feed", "ab\nabcd\n", 3, "[ab|]!long"},
      {"over the limit at the end", "abcd", 3, "!long"},
      {"a line longer than the block", std::string(300000, 'x') + "\ny", 0, "[" + std::string(300000, 'x') + "|][y]"},
  };
  for (const auto& c : cases) {
    for (std::size_t chunk : kChunks) {
      testing::MemorySource source(c.input, chunk);
      EXPECT_EQ(Scan(source, c.max_text), c.lines) << c.name << ", chunk " << chunk;
    }
  }
}

// The bytes cd are already buffered when the read fails. They are not handed out as a last line,
// since more of that line may have followed.
TEST(LineReaderTest, StopsAtAReadFailureWithoutGuessingTheUnendedLine) {
  testing::FailingSource source("ab\ncd", "read x: Input/output error");
  EXPECT_EQ(Scan(source, 0), "[ab|]!read x: Input/output error");
}

}  // namespace
}  // namespace varnholt::table
