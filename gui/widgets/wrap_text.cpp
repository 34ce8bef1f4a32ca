#include "gui/widgets/wrap_text.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cstring>

namespace varnholt::gui {

std::size_t CharacterLength(const char* p, const char* stop) {
  unsigned int c = 0;
  const int length = ImTextCharFromUtf8(&c, p, stop);
  return static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(length, 1, stop - p));
}

namespace {

// How far ahead a line feed is looked for. A line of the dialog or the run
// area holds far fewer bytes, so a paragraph of any length costs in
// proportion to its length, not to its square.
constexpr std::size_t kLookahead = 64 * 1024;

// Where the line that starts at text ends: after the last whole word that
// fits width, the blanks after it left for the caller; with no blank before
// the first word that does not fit, that word alone is wider than the line,
// and it is cut after the last character that fits (at least one). Only
// blanks separate words: ImGui's own wrapping also breaks after . , ; ! ? "
// which would cut a file name such as "итог.partial.csv" in two.
const char* LineEnd(const ImFont& font, float scale, const char* text, const char* stop, float width) {
  const float limit = width / scale;  // the font's own units, as its advances are
  float line = 0;                     // up to the end of the last whole word
  float word = 0;                     // of the word being read, blanks before it included
  const char* word_end = nullptr;     // where the last whole word ended
  bool in_word = false;
  for (const char* p = text; p < stop;) {
    unsigned int c = 0;
    const std::size_t length = CharacterLength(p, stop);
    ImTextCharFromUtf8(&c, p, stop);
    const float advance = c == '\r' ? 0 : font.GetCharAdvance(static_cast<ImWchar>(c));
    if (ImCharIsBlankW(c)) {
      if (in_word) {
        line += word;
        word = 0;
        word_end = p;
        in_word = false;
      }
      word += advance;  // a blank counts only when a word follows it
    } else {
      in_word = true;
      word += advance;
      if (line + word > limit) {
        if (word_end != nullptr) return word_end;
        return p == text ? p + length : p;  // one word wider than the line
      }
    }
    p += length;
  }
  return stop;
}

}  // namespace

std::size_t WrapText(std::string_view text, std::size_t from, std::size_t budget, float width,
                     std::vector<std::string_view>& lines, bool& at_line_start, float* widest) {
  ImFont* font = ImGui::GetFont();
  const float size = ImGui::GetFontSize();
  const float font_scale = size / font->FontSize;
  const char* const end = text.data() + text.size();
  const char* p = text.data() + from;
  const char* const start = p;
  while (p < end && static_cast<std::size_t>(p - start) < budget) {
    const std::size_t ahead = std::min(static_cast<std::size_t>(end - p), kLookahead);
    const char* line_feed = static_cast<const char*>(std::memchr(p, '\n', ahead));
    const char* stop = line_feed != nullptr ? line_feed : p + ahead;
    const char* cut = LineEnd(*font, font_scale, p, stop, width);
    if (line_feed == nullptr && cut == stop && stop < end) {
      while (cut > p + 1 && (static_cast<unsigned char>(*cut) & 0xC0) == 0x80) --cut;  // not inside a character
    }
    std::string_view line(p, static_cast<std::size_t>(cut - p));
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    lines.push_back(line);
    if (widest != nullptr) {
      *widest = std::max(*widest, font->CalcTextSizeA(size, FLT_MAX, 0, line.data(), line.data() + line.size()).x);
    }
    p = cut;
    const char* paragraph_end = line_feed != nullptr ? line_feed : end;
    while (p < paragraph_end && *p == ' ') ++p;  // the blank at the break goes with it
    at_line_start = p == line_feed;
    if (at_line_start) ++p;
  }
  if (p == end && at_line_start) {
    lines.emplace_back();  // the text is empty or ends with a line feed
    at_line_start = false;
  }
  return static_cast<std::size_t>(p - text.data());
}

std::vector<std::string_view> WrapLines(std::string_view text, float width) {
  std::vector<std::string_view> lines;
  bool at_line_start = true;
  WrapText(text, 0, text.size(), width, lines, at_line_start, nullptr);
  return lines;
}

void CentredLines(const std::vector<std::string_view>& lines, float width, bool span) {
  const float left = ImGui::GetCursorPosX();
  const float top = ImGui::GetCursorPosY();
  ImGui::BeginGroup();
  if (span) {
    ImGui::Dummy(ImVec2(width, 0));
    ImGui::SetCursorPosY(top);
  }
  for (std::string_view line : lines) {
    const float line_width = ImGui::CalcTextSize(line.data(), line.data() + line.size()).x;
    ImGui::SetCursorPosX(left + std::max(0.0f, (width - line_width) * 0.5f));
    ImGui::TextUnformatted(line.data(), line.data() + line.size());
  }
  ImGui::EndGroup();
}

}  // namespace varnholt::gui
