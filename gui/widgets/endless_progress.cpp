#include "gui/widgets/endless_progress.h"

#include <imgui_internal.h>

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
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const ImVec2 max(min.x + size.x, min.y + size.y);
  ImGui::Dummy(size);
  // Drawn as ImGui::ProgressBar draws its track and fill, so that the bar
  // looks the same when it turns into that one.
  const ImGuiStyle& style = ImGui::GetStyle();
  ImGui::RenderFrame(min, max, ImGui::GetColorU32(ImGuiCol_FrameBg), true, style.FrameRounding);
  const Sweep sweep = EndlessSweep(seconds);
  if (sweep.end > sweep.start) {
    const float border = style.FrameBorderSize;
    ImGui::RenderRectFilledRangeH(
        ImGui::GetWindowDrawList(), ImRect(min.x + border, min.y + border, max.x - border, max.y - border),
        ImGui::GetColorU32(ImGuiCol_PlotHistogram), sweep.start, sweep.end, style.FrameRounding);
  }
}

}  // namespace varnholt::gui
