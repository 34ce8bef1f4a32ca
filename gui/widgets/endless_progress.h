// An endless (indeterminate) progress bar for Dear ImGui, which has none of its
// own: a segment that sweeps across a track, its position a function of time
// alone, so it moves exactly as long as frames are drawn. UI thread only.
#pragma once

#include <imgui.h>

namespace varnholt::gui {

// Draws the bar as one item of the given size at the cursor; seconds is the
// animation clock (ImGui::GetTime()).
void EndlessProgressBar(ImVec2 size, double seconds);

// Where the moving segment lies at a moment, as fractions of the track's
// width (0..1, start <= end).
struct Sweep {
  float start;
  float end;
};
Sweep EndlessSweep(double seconds);

}  // namespace varnholt::gui
