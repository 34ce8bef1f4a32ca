/*
 * Checks how a text list is split into entries and how each kind of failure is worded. The parser
 * tests run ParseTxt over in-memory streams, where "n.txt" is just the name put into messages; the
 * file tests go through txtget and so cover opening and the path in the error as well. Length
 * cases sit on both sides of the limit of 65536 bytes a line, line feed included.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "table/readers.h"
#include "testing/byte_sources.h"
#include "testing/system_reasons.h"
#include "testing/temp_dir.h"

namespace varnholt::table {
namespace {

// The result must not depend on where a read ends. One byte at a time parts every "\r\n" pair and
// the byte order mark, 4096 spreads the longest lines over at least 16 reads, and the largest
// size_t leaves the cut to the reader's own buffer.
constexpr std::size_t kChunks[] = {1, 3, 4096, static_cast<std::size_t>(-1)};

std::string Bytes(std::size_t count) { return std::string(count, '5'); }

// The longest cases fill the limit exactly: 65535 digits and a line feed, or 65534 digits and
// "\r\n", make 65536 bytes. A last line has no line feed to count, so it may hold 65535 bytes at
// most.
TEST(TxtTest, EveryLineIsAnEntry) {
  struct Case {
    const char* name;
    std::string input;
    NumberList entries;
  } cases[] = {
      {"empty file", "", {}},
      {"one line with a line feed", "a\n", {"a"}},
      {"last line without a line feed", "a\nb", {"a", "b"}},
      {"empty lines kept, crlf dropped", "a\r\n\r\nb\r\n", {"a", "", "b"}},
      {"only line feeds", "\n\n", {"", ""}},
      {"final carriage return dropped", "a\r", {"a"}},
      {"lone final carriage return is an empty line", "a\n\r", {"a", ""}},
      {"only one carriage return dropped", "a\r\r\n", {"a\r"}},
      {"inner carriage return kept", "a\rb\n", {"a\rb"}},
      {"spaces and tabs kept", " \t+7 900 \t\n", {" \t+7 900 \t"}},
      {"bom kept",
       "\xEF\xBB\xBF"
       "111\n",
       {"\xEF\xBB\xBF"
        "111"}},
      {"semicolons are data", "1;2;3\n\"4\"", {"1;2;3", "\"4\""}},
      {"longest line with a line feed", Bytes(65535) + "\nz", {Bytes(65535), "z"}},
      {"longest line with crlf", Bytes(65534) + "\r\n", {Bytes(65534)}},
      {"longest last line", "a\n" + Bytes(65535), {"a", Bytes(65535)}},
  };
  for (const auto& c : cases) {
    for (std::size_t chunk : kChunks) {
      testing::MemorySource source(c.input, chunk);
      auto list = ParseTxt(source, "n.txt");
      ASSERT_FALSE(list.IsError()) << c.name << ": " << list.GetError().Text();
      EXPECT_EQ(list.Value(), c.entries) << c.name << ", chunk " << chunk;
    }
  }
}

// The carriage return counts towards the length although it never reaches the entry: 65535 digits
// and "\r\n" make 65537 bytes. Good lines before the long one are not returned, they only set the
// line number in the message.
TEST(TxtTest, TooLongLineFailsTheWholeRead) {
  struct Case {
    const char* name;
    std::string input;
    std::string error;
  } cases[] = {
      {"line feed beyond the limit", "a\nb\n" + Bytes(65536) + "\nc\n",
       "read n.txt: line 3 is longer than 65536 bytes"},
      {"crlf beyond the limit", Bytes(65535) + "\r\n", "read n.txt: line 1 is longer than 65536 bytes"},
      {"last line at the limit", "a\n" + Bytes(65536), "read n.txt: line 2 is longer than 65536 bytes"},
      {"far beyond the limit", Bytes(1 << 20), "read n.txt: line 1 is longer than 65536 bytes"},
  };
  for (const auto& c : cases) {
    for (std::size_t chunk : kChunks) {
      testing::MemorySource source(c.input, chunk);
      auto list = ParseTxt(source, "n.txt");
      ASSERT_TRUE(list.IsError()) << c.name << ", chunk " << chunk;
      EXPECT_EQ(list.GetError().Text(), c.error) << c.name << ", chunk " << chunk;
    }
  }
}

TEST(TxtTest, ReadFailureNamesTheLineAndKeepsTheCause) {
  testing::FailingSource source("111\n222\n33", "read n.txt: Input/output error");
  auto list = ParseTxt(source, "n.txt");
  ASSERT_TRUE(list.IsError());
  EXPECT_EQ(list.GetError().Text(), "line 3: read n.txt: Input/output error");
  ASSERT_NE(list.GetError().Cause(), nullptr);
  EXPECT_EQ(list.GetError().Cause()->Text(), "read n.txt: Input/output error");
}

TEST(TxtTest, FileErrorsNameTheFile) {
  testing::TempDir dir;
  std::string missing = dir.File("missing.txt");
  auto list = txtget(missing);
  ASSERT_TRUE(list.IsError());
  EXPECT_EQ(list.GetError().Text(), "open " + missing + ": " + testing::MissingFileReason());

  std::string folder = dir.File("folder.txt");
  std::filesystem::create_directory(folder);
  list = txtget(folder);
  ASSERT_TRUE(list.IsError());
#ifdef _WIN32  // Windows refuses to open a directory at all
  EXPECT_EQ(list.GetError().Text(), "open " + folder + ": " + testing::DirectoryReason());
#else
  EXPECT_EQ(list.GetError().Text(), "line 1: read " + folder + ": Is a directory");
#endif

  std::string big = dir.Write("big.txt", "1\n" + Bytes(70000) + "\n3\n");
  list = txtget(big);
  ASSERT_TRUE(list.IsError());
  EXPECT_EQ(list.GetError().Text(), "read " + big + ": line 2 is longer than 65536 bytes");
}

TEST(TxtTest, ReadsACrlfFileExactly) {
  auto list = txtget(testing::SourcePath("table/testdata/crlf.txt"));
  ASSERT_FALSE(list.IsError()) << list.GetError().Text();
  // One carriage return is dropped from each line, so the one left on the last entry shows that
  // the fixture holds two there.
  EXPECT_EQ(list.Value(), (NumberList{"\xEF\xBB\xBF+79001234567", "", " 8 800 ", "\"x\";y\r"}));
}

}  // namespace
}  // namespace varnholt::table
