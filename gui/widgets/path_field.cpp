/*
 * Draws one line of text in a frame and cuts it at the front when it is too wide. PathField
 * reserves the rectangle, has FittingTail choose the part that fits between the paddings, and
 * hands that part back through shown. Widths come from the font current at the call.
 */
#include "gui/widgets/path_field.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>

namespace varnholt::gui {
namespace {

constexpr std::string_view kEllipsis = "\xe2\x80\xa6";  // U+2026

// Unrounded, so that the advances FittingTail adds up character by character do not gather
// rounding errors.
float Width(std::string_view text) {
  return ImGui::GetFont()->CalcTextSizeA(ImGui::GetFontSize(), FLT_MAX, 0, text.data(), text.data() + text.size()).x;
}

}  // namespace

std::string FittingTail(std::string_view text, float width) {
  if (Width(text) <= width) return std::string(text);
  const float room = width - Width(kEllipsis);
  // Whole characters from the end, while they fit.
  std::size_t start = text.size();
  float used = 0;
  while (start > 0) {
    // Steps back over UTF-8 continuation bytes (10xxxxxx) to the character's first byte, so no
    // character is split.
    std::size_t previous = start - 1;
    while (previous > 0 && (static_cast<unsigned char>(text[previous]) & 0xC0) == 0x80) --previous;
    const float advance = Width(text.substr(previous, start - previous));
    // With room 40 and characters 7 wide, five are kept (35), as a sixth would make 42. The test
    // on start lets the last character in even when room is too small or negative.
    if (used + advance > room && start < text.size()) break;
    used += advance;
    start = previous;
  }
  return std::string(kEllipsis) + std::string(text.substr(start));
}

bool PathField(const char* id, const std::string& path, const char* hint, float width, std::string& shown) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImVec2 position = window->DC.CursorPos;
  const ImRect frame(position, ImVec2(position.x + width, position.y + ImGui::GetFrameHeight()));
  ImGui::ItemSize(frame, style.FramePadding.y);
  // Cleared before the early return, so a field that is clipped away leaves no text from an
  // earlier frame.
  shown.clear();
  if (!ImGui::ItemAdd(frame, window->GetID(id))) return false;
  // As an InputText draws its frame.
  ImGui::RenderFrame(frame.Min, frame.Max, ImGui::GetColorU32(ImGuiCol_FrameBg), true, style.FrameRounding);
  const ImVec2 text_min(frame.Min.x + style.FramePadding.x, frame.Min.y + style.FramePadding.y);
  const ImVec2 text_max(frame.Max.x - style.FramePadding.x, frame.Max.y - style.FramePadding.y);
  if (path.empty()) {
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    ImGui::RenderTextClipped(text_min, text_max, hint, nullptr, nullptr);
    ImGui::PopStyleColor();
  } else {
    shown = FittingTail(path, text_max.x - text_min.x);
    ImGui::RenderTextClipped(text_min, text_max, shown.data(), shown.data() + shown.size(), nullptr);
  }
  return ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
}

}  // namespace varnholt::gui
