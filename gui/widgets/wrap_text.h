// Text broken into lines that fit a width in the current ImGui font: at the
// text's own line feeds and, within a paragraph, at blanks only (a space, a
// tab, an ideographic space; not a no-break space, and not after
// punctuation, so a file name such as "итог 1000.partial.csv" keeps its
// words whole). A word is broken between characters only when it alone is
// wider than a whole line. The lines are views into the text, without the
// blanks at their breaks. Such lines are drawn centred, as the panel's
// counts and status are.
// UI thread, inside a frame (the font is ImGui's current one).
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace varnholt::gui {

// Breaks text from byte from, which must begin a line, and stops after the
// line that reaches budget bytes or at the end; returns where it stopped, so
// that a long text can be broken a slice at a time. at_line_start tells
// whether from follows a line feed (or is the start), so that an empty last
// paragraph still gets its line; widest, when given, grows to the widest line.
std::size_t WrapText(std::string_view text, std::size_t from, std::size_t budget, float width,
                     std::vector<std::string_view>& lines, bool& at_line_start, float* widest);

// A short text, whole.
std::vector<std::string_view> WrapLines(std::string_view text, float width);

// The length of the UTF-8 character at p, at least 1 and never past stop.
std::size_t CharacterLength(const char* p, const char* stop);

// Lines centred in width from the cursor on, one after another as one item;
// with span the item covers the whole width, not only the lines.
void CentredLines(const std::vector<std::string_view>& lines, float width, bool span);

}  // namespace varnholt::gui
