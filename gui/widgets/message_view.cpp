/*
 * Breaks a long message into lines over several frames, draws the rows in view centred, and turns
 * mouse input into a selection. Wrap fills lines_ with views into the message, so its bytes must
 * stay in place until Reset or Rewrap drops them. Draw stores the geometry first, because LineLeft
 * and OffsetAt read it. The selection is held as byte offsets apart from the lines, so a new
 * wrapping leaves it valid.
 */
#include "gui/widgets/message_view.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "gui/widgets/wrap_text.h"

namespace varnholt::gui {
namespace {

// How much of a message is broken into lines per frame.
constexpr std::size_t kWrapBytesPerFrame = 1 << 20;
// How fast a held selection scrolls beyond an edge: lines a second per line
// height of distance.
constexpr float kDragScrollLinesPerSecond = 20;

bool IsBlank(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

}  // namespace

void MessageView::Rewrap() {
  lines_.clear();
  in_view_.clear();
  width_ = -1;
  wrapped_ = 0;
  at_line_start_ = true;
  complete_ = false;
  widest_ = 0;
}

void MessageView::Wrap(std::string_view message, float width) {
  if (width != width_) {
    Rewrap();
    // Set after Rewrap, which puts -1 here; the other way round, each call would see a new width
    // and start over.
    width_ = width;
  }
  if (complete_) return;
  // Appends to lines_ and resumes at wrapped_. at_line_start_ carries over between slices, so a
  // final line feed still gets its empty line. A message of 2.5 MiB in short lines takes three
  // calls.
  wrapped_ = WrapText(message, wrapped_, kWrapBytesPerFrame, width, lines_, at_line_start_, &widest_);
  complete_ = wrapped_ == message.size();
}

float MessageView::LineLeft(std::string_view line) const {
  const float width = ImGui::CalcTextSize(line.data(), line.data() + line.size()).x;
  // A 150 pixel line in a width of 200 starts 25 in; one wider than the region starts at its left
  // edge.
  return origin_.x + std::max(0.0f, (text_width_ - width) * 0.5f);
}

float MessageView::WidthTo(std::string_view line, std::size_t length) const {
  return ImGui::GetFont()->CalcTextSizeA(ImGui::GetFontSize(), FLT_MAX, 0, line.data(), line.data() + length).x;
}

std::size_t MessageView::OffsetAt(std::string_view message, ImVec2 point) const {
  if (lines_.empty()) return 0;
  // Rounded down, not towards zero: a point a quarter line above the text gives row -1, not 0.
  const float row = std::floor((point.y - origin_.y) / line_height_);
  if (row < 0) return static_cast<std::size_t>(lines_.front().data() - message.data());
  if (row >= static_cast<float>(lines_.size())) {
    const std::string_view last = lines_.back();
    return static_cast<std::size_t>(last.data() + last.size() - message.data());
  }
  const std::string_view line = lines_[static_cast<std::size_t>(row)];
  // Character by character, to the nearer edge of the one under the point.
  const float x = point.x - LineLeft(line);
  const char* const end = line.data() + line.size();
  const char* p = line.data();
  float left = 0;
  while (p < end) {
    const std::size_t length = CharacterLength(p, end);
    const float advance = ImGui::GetFont()->CalcTextSizeA(ImGui::GetFontSize(), FLT_MAX, 0, p, p + length).x;
    // With characters 8 wide, x = 11 stops after one character (11 < 12) and x = 13 after two. An
    // x past the last character gives the line's end.
    if (x < left + advance * 0.5f) break;
    left += advance;
    p += length;
  }
  return static_cast<std::size_t>(p - message.data());
}

void MessageView::Draw(std::string_view message, ImVec2 size, bool scrolls) {
  ImGui::BeginChild("message", size, false,
                    scrolls ? ImGuiWindowFlags_AlwaysVerticalScrollbar : ImGuiWindowFlags_NoScrollbar);
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  line_height_ = ImGui::GetTextLineHeightWithSpacing();
  text_width_ = ImGui::GetContentRegionAvail().x;
  origin_ = ImGui::GetCursorScreenPos();

  // The mouse: one item over the part in view, held while a selection is made.
  const ImRect view = window->InnerRect;
  const ImGuiID id = window->GetID("##selection");
  // No ItemSize goes with it, so the cursor stays put and the lines still begin at origin_.
  ImGui::ItemAdd(view, id, nullptr, ImGuiItemFlags_NoNav);
  bool hovered = false, held = false;
  const bool pressed = ImGui::ButtonBehavior(view, id, &hovered, &held, ImGuiButtonFlags_PressedOnClick);
  if (hovered || held) ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
  const ImGuiIO& io = ImGui::GetIO();
  if (pressed) {
    const std::size_t at = OffsetAt(message, io.MousePos);
    caret_ = at;
    if (!io.KeyShift) anchor_ = at;
    if (io.MouseDoubleClicked[0]) {  // the word under the mouse
      anchor_ = at;
      while (anchor_ > 0 && !IsBlank(message[anchor_ - 1])) --anchor_;
      while (caret_ < message.size() && !IsBlank(message[caret_])) ++caret_;
    }
  } else if (held) {
    caret_ = OffsetAt(message, io.MousePos);
  }
  selecting_ = held;
  if (held) {
    // Beyond the top or bottom edge the region scrolls towards the mouse.
    const float beyond = io.MousePos.y < view.Min.y   ? io.MousePos.y - view.Min.y
                         : io.MousePos.y > view.Max.y ? io.MousePos.y - view.Max.y
                                                      : 0;
    // Scaled by DeltaTime, so the frame rate does not matter: 40 pixels beyond the edge give 800
    // pixels a second. origin_ moves with the scroll, so the caret advances even under a still
    // mouse.
    if (beyond != 0) ImGui::SetScrollY(ImGui::GetScrollY() + beyond * kDragScrollLinesPerSecond * io.DeltaTime);
  }

  // Only the lines in view are laid out and drawn, the selection behind them.
  const std::size_t from = std::min(anchor_, caret_), to = std::max(anchor_, caret_);
  const ImU32 selected = ImGui::GetColorU32(ImGuiCol_TextSelectedBg);
  const float blank = ImGui::CalcTextSize(" ").x;
  in_view_.clear();
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(lines_.size()), line_height_);
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      const std::string_view line = lines_[static_cast<std::size_t>(i)];
      const float left = LineLeft(line);
      const std::size_t start = static_cast<std::size_t>(line.data() - message.data());
      const std::size_t end = start + line.size();
      const float top = origin_.y + static_cast<float>(i) * line_height_;
      // For a line over bytes 10 to 20 and a selection of 15 to 30, the mark runs from 5 bytes in
      // to the line's end plus one blank. A selection that starts right at the line's end marks
      // the blank alone.
      if (from < to && from <= end && to > start) {
        const float x0 = left + WidthTo(line, std::max(from, start) - start);
        // A selection that goes on past the line's end takes the break too.
        const float x1 = left + WidthTo(line, std::min(to, end) - start) + (to > end ? blank : 0);
        window->DrawList->AddRectFilled(ImVec2(x0, top), ImVec2(x1, top + line_height_), selected);
      }
      ImGui::SetCursorScreenPos(ImVec2(left, top));
      ImGui::TextUnformatted(line.data(), line.data() + line.size());
      in_view_.push_back(line);
    }
  }
  clipper.End();
  ImGui::EndChild();
}

std::string_view MessageView::Selection(std::string_view message) const {
  // Clamped, as the offsets may lie past a shorter message: 3 and 12 on 8 bytes give 3 to 8. With
  // both beyond the end, substr gets the size itself, which it accepts, and returns nothing.
  const std::size_t from = std::min({anchor_, caret_, message.size()});
  const std::size_t to = std::min(std::max(anchor_, caret_), message.size());
  return message.substr(from, to - from);
}

void MessageView::SelectAll(std::string_view message) {
  anchor_ = 0;
  caret_ = message.size();
}

}  // namespace varnholt::gui
