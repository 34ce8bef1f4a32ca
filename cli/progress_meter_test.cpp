#include "cli/progress_meter.h"

#include <gtest/gtest.h>

#include <sstream>

namespace varnholt::cli {
namespace {

TEST(ProgressMeterTest, LineSaysHowFarTheTraceHasCome) {
  using std::chrono::milliseconds;
  struct Case {
    tracers::TraceCounts counts;
    milliseconds elapsed;
    const char* line;
  } cases[] = {
      {{1000000, 0, 0, 0}, milliseconds(0), "sent 0/1,000,000 numbers | received 0/1,000,000 records | 0.0 MB | 0.0 MB/s | 0:00"},
      {{1000000, 350000, 48200000, 120000}, milliseconds(2500),
       "sent 350,000/1,000,000 numbers | received 120,000/1,000,000 records | 48.2 MB | 19.3 MB/s | 0:02"},
      {{12, 12, 5000, 12}, milliseconds(61500), "sent 12/12 numbers | received 12/12 records | 0.0 MB | 0.0 MB/s | 1:01"},
  };
  for (const auto& c : cases) EXPECT_EQ(MeterLine(c.counts, c.elapsed), c.line);
}

// Redrawn in place and ended once, so the messages that follow start on a
// line of their own; nothing at all when nothing was drawn.
TEST(ProgressMeterTest, RedrawsInPlaceAndEndsTheLineOnce) {
  std::ostringstream terminal;
  {
    ProgressMeter meter(terminal);
    meter.Finish({3, 0, 0, 0});
  }
  EXPECT_EQ(terminal.str(), "");

  ProgressMeter meter(terminal);
  meter.Update({1000000, 1000000, 0, 0});
  meter.Update({3, 3, 0, 3});
  meter.Finish({3, 3, 0, 3});
  const std::string shown = terminal.str();
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 1);
  EXPECT_EQ(shown.back(), '\n');
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '\r'), 3);
  // The shorter second line blanks the rest of the first.
  const std::string first = shown.substr(1, shown.find('\r', 1) - 1);
  const std::string second = shown.substr(first.size() + 2, shown.find('\r', first.size() + 2) - first.size() - 2);
  EXPECT_EQ(first.size(), second.size());
  EXPECT_TRUE(second.starts_with("sent 3/3 numbers | received 3/3 records")) << second;
}

}  // namespace
}  // namespace varnholt::cli
