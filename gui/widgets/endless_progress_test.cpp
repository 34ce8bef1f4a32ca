/*
 * Samples EndlessSweep over time, with no ImGui context or drawing.
 */
#include "gui/widgets/endless_progress.h"

#include <gtest/gtest.h>

namespace varnholt::gui {
namespace {

TEST(EndlessProgressTest, TheSegmentSweepsLeftToRightStaysOnTheTrackAndStartsOver) {
  float previous_end = -1;
  bool wrapped = false;
  // Covers two periods of 1.6 seconds, so the end must fall from 1 to near 0 along the way.
  for (double t = 0; t < 3.2; t += 0.05) {
    Sweep sweep = EndlessSweep(t);
    EXPECT_GE(sweep.start, 0.0f);
    EXPECT_LE(sweep.end, 1.0f);
    EXPECT_LE(sweep.start, sweep.end);
    if (sweep.end < previous_end) wrapped = true;
    previous_end = sweep.end;
  }
  EXPECT_TRUE(wrapped) << "the sweep never started over";
  // The start is still clamped to 0 at 0.3 and about 0.43 at 0.9.
  EXPECT_NE(EndlessSweep(0.3).start, EndlessSweep(0.9).start) << "the bar does not move with time";
}

}  // namespace
}  // namespace varnholt::gui
