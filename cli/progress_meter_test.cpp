#include "cli/progress_meter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string_view>
#include <vector>

namespace varnholt::cli {
namespace {

using std::chrono::milliseconds;

TEST(ProgressMeterTest, LineSaysHowFarTheTraceHasCome) {
  struct Case {
    tracers::TraceCounts counts;
    milliseconds elapsed;
    const char* line;
  } cases[] = {
      {{1000000, 0, 0, 0},
       milliseconds(0),
       "sent 0/1,000,000 numbers | received 0/1,000,000 records | 0.0 MB | 0.0 MB/s | 0.0 records/s | 0:00"},
      {{1000000, 350000, 48200000, 120000},
       milliseconds(2500),
       "sent 350,000/1,000,000 numbers | received 120,000/1,000,000 records | 48.2 MB | 19.3 MB/s | 48,000 records/s | "
       "0:02"},
      // A slow answer: the megabytes stand still, the records a second do not.
      {{12, 12, 5000, 12},
       milliseconds(61500),
       "sent 12/12 numbers | received 12/12 records | 0.0 MB | 0.0 MB/s | 0.2 records/s | 1:01"},
      {{1000, 1000, 6000, 99},
       milliseconds(10000),
       "sent 1,000/1,000 numbers | received 99/1,000 records | 0.0 MB | "
       "0.0 MB/s | 9.9 records/s | 0:10"},
      {{1000, 1000, 6000, 100},
       milliseconds(10000),
       "sent 1,000/1,000 numbers | received 100/1,000 records | 0.0 MB | "
       "0.0 MB/s | 10 records/s | 0:10"},
  };
  for (const auto& c : cases) EXPECT_EQ(MeterLine(c.counts, c.elapsed), c.line);
}

// A narrower line drops the rate in megabytes first, then the megabytes,
// then the words, then the records a second (the words come back where they
// fit without it), then the words again, then the exact counts for shares
// of the list, then what was sent; below the shortest form, the line is cut.
// Never longer than it may be.
TEST(ProgressMeterTest, LineFitsTheWidth) {
  const tracers::TraceCounts counts{1000000, 1000000, 168300000, 421888};
  const std::string full =
      "sent 1,000,000/1,000,000 numbers | received 421,888/1,000,000 records | 168.3 MB | 56.1 MB/s | "
      "140,629 records/s | 0:03";
  const struct Case {
    std::size_t width;
    std::string line;
  } cases[] = {
      {std::string::npos, full},
      {199, full},  // 200 columns
      {full.size(), full},
      {full.size() - 1,
       "sent 1,000,000/1,000,000 numbers | received 421,888/1,000,000 records | 168.3 MB | 140,629 records/s | 0:03"},
      {106, "sent 1,000,000/1,000,000 numbers | received 421,888/1,000,000 records | 140,629 records/s | 0:03"},
      {95, "sent 1,000,000/1,000,000 | received 421,888/1,000,000 | 140,629 records/s | 0:03"},
      {79, "sent 1,000,000/1,000,000 numbers | received 421,888/1,000,000 records | 0:03"},  // 80 columns
      {75, "sent 1,000,000/1,000,000 | received 421,888/1,000,000 | 0:03"},
      {39, "sent 100% | received 42% | 0:03"},  // 40 columns
      {30, "received 42% | 0:03"},
      {18, "42% | 0:03"},
      {4, "42% "},
      {0, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MeterLine(counts, milliseconds(3000), c.width), c.line) << "width " << c.width;
  }
  // A list of 100,000 keeps its records a second at 80 columns.
  EXPECT_EQ(MeterLine({100000, 100000, 40000000, 42188}, milliseconds(3000), 79),
            "sent 100,000/100,000 | received 42,188/100,000 | 14,063 records/s | 0:03");
}

// A terminal as many are: a character written in its last column moves the
// cursor to the next line at once. It keeps every line it showed, so a meter
// that wraps leaves lines behind here as it does on a screen.
class ModelTerminal {
 public:
  explicit ModelTerminal(std::size_t columns) : columns_(columns) {}

  // Made narrower, it cuts what stood beyond the new last column (as xterm
  // does; others fold the line over, which no redraw can undo).
  void Resize(std::size_t columns) {
    columns_ = columns;
    for (std::string& line : lines_) line.resize(std::min(line.size(), columns));
    column_ = std::min(column_, columns - 1);
  }

  // Shows what the stream holds and empties it.
  void Show(std::ostringstream& stream) {
    for (char c : stream.str()) {
      if (c == '\r') {
        column_ = 0;
      } else if (c == '\n') {
        NewLine();
      } else {
        std::string& line = lines_.back();
        if (line.size() <= column_) line.resize(column_ + 1, ' ');
        line[column_] = c;
        if (++column_ == columns_) NewLine();
      }
    }
    stream.str("");
  }

  // Every line so far, without its trailing blanks; the last one is the cursor's.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines = lines_;
    for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
    return lines;
  }

 private:
  void NewLine() {
    lines_.emplace_back();
    column_ = 0;
  }

  std::size_t columns_;
  std::size_t column_ = 0;
  std::vector<std::string> lines_{1};
};

// A clock for the meter that moves on by step each time it is read: the
// meter reads it once when made and once for each drawing.
std::function<ProgressMeter::Clock::time_point()> SteppingClock(milliseconds step) {
  return [step, now = ProgressMeter::Clock::time_point()]() mutable { return now += step; };
}

// A whole run of a million numbers on terminals of 40, 80 and 200 columns:
// redrawn dozens of times, the meter leaves exactly one line, the fullest
// form that fits without reaching the last column.
TEST(ProgressMeterTest, ARunLeavesOneLineThatFitsTheTerminal) {
  const struct Case {
    int columns;
    std::string last_line;  // 5.2 seconds after the start
  } cases[] = {
      {40, "sent 100% | received 100% | 0:05"},
      {80, "sent 1,000,000/1,000,000 numbers | received 1,000,000/1,000,000 records | 0:05"},
      // Exactly as wide as that line: it would fill the last column.
      {78, "sent 1,000,000/1,000,000 | received 1,000,000/1,000,000 | 0:05"},
      {83, "sent 1,000,000/1,000,000 | received 1,000,000/1,000,000 | 192,308 records/s | 0:05"},
      {200,
       "sent 1,000,000/1,000,000 numbers | received 1,000,000/1,000,000 records | 400.0 MB | 76.9 MB/s | "
       "192,308 records/s | 0:05"},
  };
  for (const auto& c : cases) {
    std::ostringstream stream;
    ModelTerminal terminal(c.columns);
    ProgressMeter meter(
        stream, [&] { return c.columns; }, SteppingClock(milliseconds(100)));
    for (std::uint64_t step = 0; step <= 50; ++step) {
      const std::uint64_t sent = std::min<std::uint64_t>(step * 40000, 1000000);
      const std::uint64_t records = step * 20000;
      meter.Update({1000000, sent, records * 400, records});
      terminal.Show(stream);
    }
    meter.Finish({1000000, 1000000, 400000000, 1000000});
    terminal.Show(stream);
    const std::vector<std::string> lines = terminal.Lines();
    ASSERT_EQ(lines.size(), 2u) << c.columns << " columns: " << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0], c.last_line);
    EXPECT_EQ(lines[1], "");
  }
}

// The width is asked before every drawing: a terminal made narrower gets a
// shorter line at once, whose blanks do not reach the new last column either,
// and a wider one the fuller line again.
TEST(ProgressMeterTest, FollowsTheTerminalsNewWidth) {
  const tracers::TraceCounts counts{1000000, 1000000, 168300000, 421888};
  int columns = 200;
  std::ostringstream stream;
  ModelTerminal terminal(columns);
  // Every drawing a second after the start.
  ProgressMeter meter(
      stream, [&] { return columns; },
      [now = ProgressMeter::Clock::time_point()]() mutable {
        const auto read = now;
        now = ProgressMeter::Clock::time_point(std::chrono::seconds(1));
        return read;
      });
  meter.Update(counts);
  terminal.Show(stream);
  for (int width : {80, 40, 120, 40}) {
    columns = width;
    terminal.Resize(width);
    meter.Update(counts);
    terminal.Show(stream);
    // What stood in the last column before stays: the meter never reaches it.
    std::string shown = terminal.Lines().back().substr(0, width - 1);
    shown.erase(shown.find_last_not_of(' ') + 1);
    EXPECT_EQ(shown, MeterLine(counts, milliseconds(1000), width - 1)) << width << " columns";
  }
  EXPECT_EQ(terminal.Lines().size(), 1u) << ::testing::PrintToString(terminal.Lines());
}

// Redrawn in place and ended once, so the messages that follow start on a
// line of their own; nothing at all when nothing was drawn. (A terminal that
// does not say its width gets the whole line.)
TEST(ProgressMeterTest, RedrawsInPlaceAndEndsTheLineOnce) {
  const auto unsized = [] { return 0; };
  std::ostringstream terminal;
  {
    ProgressMeter meter(terminal, unsized);
    meter.Finish({3, 0, 0, 0});
  }
  EXPECT_EQ(terminal.str(), "");

  ProgressMeter meter(terminal, unsized);
  meter.Update({1000000, 1000000, 0, 0});
  meter.Update({3, 3, 0, 3});
  meter.Finish({3, 3, 0, 3});
  const std::string shown = terminal.str();
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 1);
  EXPECT_EQ(shown.back(), '\n');
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '\r'), 3);
  EXPECT_TRUE(shown.starts_with("\rsent 1,000,000/1,000,000 numbers | received 0/1,000,000 records | 0.0 MB | "));
  // The shorter second line blanks the rest of the first.
  const std::string first = shown.substr(1, shown.find('\r', 1) - 1);
  const std::string second = shown.substr(first.size() + 2, shown.find('\r', first.size() + 2) - first.size() - 2);
  EXPECT_EQ(first.size(), second.size());
  EXPECT_TRUE(second.starts_with("sent 3/3 numbers | received 3/3 records")) << second;
}

}  // namespace
}  // namespace varnholt::cli
