// How much memory the readers take, seen through this binary's own global
// operator new and delete (testing/memory_watch.h).
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "table/line_count.h"
#include "table/readers.h"
#include "table/table.h"
#include "testing/byte_sources.h"
#include "testing/memory_watch.h"
#include "testing/temp_dir.h"

namespace varnholt::table {
namespace {

// Leaves ample room above the one block and one record a reader may hold: 131072 + 65536 is 196608
// of 1048576 bytes.
constexpr std::size_t kMiB = 1024 * 1024;

using testing::MemoryWatch;

// A long stream that is never held anywhere: the prefix, then the filler
// over and over until total bytes have gone out.
class RepeatSource final : public ByteSource {
 public:
  RepeatSource(std::string prefix, std::string filler, std::size_t total)
      : prefix_(std::move(prefix)), filler_(std::move(filler)), total_(total) {}

  // Fills the buffer as far as it can, so a count of 0 comes only once total_ bytes have gone out,
  // and marks the end of the stream.
  ErrorOr<std::size_t> Read(char* buffer, std::size_t size) override {
    std::size_t count = 0;
    while (count < size && produced_ < total_) {
      // The filler index starts at 0 right after the prefix: with a prefix of 3 bytes, byte 3 is
      // filler_[0]. The filler must not be empty, or the remainder would divide by zero.
      buffer[count++] =
          produced_ < prefix_.size() ? prefix_[produced_] : filler_[(produced_ - prefix_.size()) % filler_.size()];
      ++produced_;
    }
    return count;
  }

  // Shows how far a reader pulled the stream, which its result alone doesn't tell.
  std::size_t Produced() const { return produced_; }

 private:
  std::string prefix_;
  std::string filler_;
  // Counts the prefix too.
  std::size_t total_;
  std::size_t produced_ = 0;
};

enum class Reader { kTxt, kCsv, kCountLines, kCountNonBlankLines };

// The reader's result as one comparable text.
std::string Outcome(Reader reader, ByteSource& source, std::size_t expected = 0) {
  ErrorOr<NumberList> list = NumberList{};
  // The counting cases return at once because CountLines gives a plain number and has no error to
  // look at; the parsers leave theirs in list.
  switch (reader) {
    case Reader::kTxt: list = ParseTxt(source, "n.txt", expected); break;
    case Reader::kCsv: list = ParseCsv(source, "n.csv", expected); break;
    case Reader::kCountLines: return "lines: " + std::to_string(CountLines(source, false));
    case Reader::kCountNonBlankLines: return "lines: " + std::to_string(CountLines(source, true));
  }
  if (list.IsError()) return list.GetError().Text();
  return "entries: " + std::to_string(list.Value().size());
}

// An overlong line ends a count without making it 0. The prefix of the non-blank case holds three
// lines, but one is a lone carriage return and one is empty, so 1 is left.
TEST(MemoryTest, ARunawayLineOrRecordStopsTheReadWithinABoundOfMemory) {
  struct Case {
    const char* name;
    Reader reader;
    std::string prefix;
    std::string filler;
    std::string outcome;
  } cases[] = {
      {"txt: endless first line", Reader::kTxt, "", "5", "read n.txt: line 1 is longer than 65536 bytes"},
      {"txt: endless third line", Reader::kTxt, "1\r\n\n", "5", "read n.txt: line 3 is longer than 65536 bytes"},
      {"csv: endless unquoted field", Reader::kCsv, "", "7", "read n.csv: record on line 1 is longer than 65536 bytes"},
      {"csv: endless quoted first field of short lines", Reader::kCsv, "a;b\n\n\"", "12;45\r\n",
       "read n.csv: record on line 3 is longer than 65536 bytes"},
      {"csv: endless quoted later field of line ends", Reader::kCsv, "a;\"", "\n",
       "read n.csv: record on line 1 is longer than 65536 bytes"},
      {"count: stops at the endless line", Reader::kCountLines, "1\n\n", "5", "lines: 2"},
      {"count of non-blank lines: stops at the endless line", Reader::kCountNonBlankLines, "1\n\r\n\n", "5",
       "lines: 1"},
  };
  for (const auto& c : cases) {
    // The stream has an end, 64 MiB away, so a reader that ignored the limit would fail the checks
    // below instead of running forever. It is built before the watch starts, which keeps its own
    // strings out of the growth.
    RepeatSource source(c.prefix, c.filler, 64 * kMiB);
    std::string outcome;
    std::size_t growth;
    {
      // The inner block ends the watch before the expectations, which may allocate for their
      // messages.
      MemoryWatch watch;
      outcome = Outcome(c.reader, source);
      growth = watch.PeakGrowth();
    }
    EXPECT_EQ(outcome, c.outcome) << c.name;
    EXPECT_LT(growth, kMiB) << c.name;
    // Stopping in time is a matter of bytes read as well as memory: a reader that skipped through
    // the long line without storing it would pass the growth check and fail this one.
    EXPECT_LT(source.Produced(), kMiB) << c.name << ": read on past the limit";
  }
}

// Through table::Get, a regular file is read twice: a count, then the list. Neither
// may hold the long line.
TEST(MemoryTest, ALongFirstLineInAFileFailsBothPassesWithinABoundOfMemory) {
  testing::TempDir dir;
  // 8388608 bytes, 128 times the limit. The line and the files are made before the watch, so only
  // the read is measured.
  const std::string line(8 * kMiB, '7');
  struct Case {
    std::string path;
    std::string error;
  } cases[] = {
      {dir.Write("long.txt", line + "\n1\n"), "line 1 is longer than 65536 bytes"},
      {dir.Write("long.csv", line + ";x\n1;y\n"), "record on line 1 is longer than 65536 bytes"},
  };
  for (const auto& c : cases) {
    ErrorOr<NumberList> list = NumberList{};
    std::size_t growth;
    {
      MemoryWatch watch;
      // The count stops at the long line without reporting it, having counted 0 lines; the error
      // comes from the parser on the second pass.
      list = table::Get(c.path);
      growth = watch.PeakGrowth();
    }
    ASSERT_TRUE(list.IsError()) << c.path;
    EXPECT_EQ(list.GetError().Text(), "read " + c.path + ": " + c.error);
    EXPECT_LT(growth, kMiB) << c.path;
  }
}

// Each number has 12 characters, as 1'000'000 + i keeps seven digits up to 1'199'999. The 200'000
// entries thus hold 2'400'000 bytes of text alone, more than twice kMiB, and the list cannot be
// finished.
TEST(MemoryTest, RunningOutOfMemoryFailsTheReadWithTheLinesReadSoFar) {
  std::string txt;
  std::string csv;
  for (int i = 0; i < 200'000; ++i) {
    txt += "+7900" + std::to_string(1'000'000 + i) + "\n";
    csv += "+7900" + std::to_string(1'000'000 + i) + ";x\n";
  }
  struct Case {
    const char* name;
    Reader reader;
    // A reference, so the cases share the two large texts instead of copying them; txt and csv
    // must outlive the table.
    const std::string& input;
    std::size_t expected;
  } cases[] = {
      {"txt, growing", Reader::kTxt, txt, 0},
      {"txt, room for every line asked first", Reader::kTxt, txt, 200'000},
      {"csv, growing", Reader::kCsv, csv, 0},
      {"csv, room for every line asked first", Reader::kCsv, csv, 200'000},
  };
  // Built ahead of the watch, because compiling a pattern allocates.
  const std::regex message("read n\\.(txt|csv): out of memory after ([0-9]+) lines");
  for (const auto& c : cases) {
    testing::MemorySource source(c.input);
    std::string outcome;
    {
      MemoryWatch watch(kMiB);
      outcome = Outcome(c.reader, source, c.expected);
    }
    std::smatch match;
    // Must be an ASSERT: the group read below exists only after a match. The match also points
    // into outcome, which has to stay unchanged until then.
    ASSERT_TRUE(std::regex_match(outcome, match, message)) << c.name << ": " << outcome;
    std::size_t lines = std::stoul(match[2]);
    // A million bytes hold some tens of thousands of entries: the count is where the read stood.
    EXPECT_GT(lines, 1'000u) << c.name;
    // Fewer lines than the input has, so the read broke off before its end. The lower bound above
    // rules out a read that gave up when its first request for room was refused.
    EXPECT_LT(lines, 200'000u) << c.name;
  }
}

// The two sizes reach different handlers in ReserveHint: a million entries ask for more than may
// be had and raise bad_alloc, while the largest size_t is beyond what a list can hold and raises
// length_error. Either way the three real entries still fit.
TEST(MemoryTest, RoomThatCannotBeHadIsOnlyAHint) {
  struct Case {
    const char* name;
    Reader reader;
    std::string input;
    std::size_t expected;
  } cases[] = {
      {"txt, more than memory holds", Reader::kTxt, "1\n2\n3\n", 1'000'000},
      {"csv, more than memory holds", Reader::kCsv, "1;a\n2;b\n3;c\n", 1'000'000},
      {"txt, more than a list can hold", Reader::kTxt, "1\n2\n3\n", std::numeric_limits<std::size_t>::max()},
      {"csv, more than a list can hold", Reader::kCsv, "1;a\n2;b\n3;c\n", std::numeric_limits<std::size_t>::max()},
  };
  for (const auto& c : cases) {
    testing::MemorySource source(c.input);
    std::string outcome;
    {
      MemoryWatch watch(kMiB);
      outcome = Outcome(c.reader, source, c.expected);
    }
    EXPECT_EQ(outcome, "entries: 3") << c.name;
  }
}

}  // namespace
}  // namespace varnholt::table
