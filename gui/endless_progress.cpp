#include "gui/endless_progress.h"

#include <algorithm>
#include <cmath>

namespace varnholt::gui {
namespace {
constexpr double kPeriodSeconds = 1.6;
constexpr float kSegment = 0.3f;  // the segment's width as a share of the track
}  // namespace

Sweep EndlessSweep(double seconds) {
  // The segment enters at the left and leaves at the right, then starts over.
  double phase = std::fmod(std::max(seconds, 0.0), kPeriodSeconds) / kPeriodSeconds;
  float head = static_cast<float>(phase) * (1.0f + kSegment);
  return {std::clamp(head - kSegment, 0.0f, 1.0f), std::clamp(head, 0.0f, 1.0f)};
}

void EndlessProgressBar(ImVec2 size, double seconds) {
  ImVec2 min = ImGui::GetCursorScreenPos();
  ImVec2 max(min.x + size.x, min.y + size.y);
  ImGui::Dummy(size);
  const ImGuiStyle& style = ImGui::GetStyle();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilled(min, max, ImGui::GetColorU32(ImGuiCol_FrameBg), style.FrameRounding);
  Sweep sweep = EndlessSweep(seconds);
  if (sweep.end > sweep.start) {
    ImVec2 from(min.x + size.x * sweep.start, min.y);
    ImVec2 to(min.x + size.x * sweep.end, max.y);
    draw->AddRectFilled(from, to, ImGui::GetColorU32(ImGuiCol_PlotHistogram), style.FrameRounding);
  }
}

}  // namespace varnholt::gui
