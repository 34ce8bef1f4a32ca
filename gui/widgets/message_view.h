// A dialog's message as a scrolling region whose text the mouse can select.
//
// The message may be huge (an error body of 100 MB), so nothing here is in
// proportion to it per frame: it is broken into lines a slice per frame and
// only once (again only when the line width or the fonts change), only the
// lines in view are laid out and drawn, and the selection is two byte offsets
// into the message, so that selecting all of it and copying costs nothing
// until the copy. A selection spans the lines as broken; copied, it is the
// message's own bytes between its ends, line feeds and blanks at the breaks
// included. UI thread, inside a frame, with the font the message is drawn in.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include <imgui.h>

namespace varnholt::gui {

class MessageView {
 public:
  // For a new message: no lines, no selection.
  void Reset() { *this = MessageView(); }
  // For new fonts: the lines go (their widths were measured in the old ones), the selection stays.
  void Rewrap();

  // Breaks the next slice of message into lines no wider than width; from
  // the start when width differs from the last call's.
  void Wrap(std::string_view message, float width);
  bool Complete() const { return complete_; }
  std::size_t LineCount() const { return lines_.size(); }
  float Widest() const { return widest_; }

  // The region, size large, holding the lines centred, the selection behind
  // them; the mouse selects (drag, Shift+click, double click for a word).
  void Draw(std::string_view message, ImVec2 size, bool scrolls);
  // The lines drawn in the last Draw.
  const std::vector<std::string_view>& LinesInView() const { return in_view_; }

  // The selected bytes of message; empty when nothing is selected.
  std::string_view Selection(std::string_view message) const;
  void SelectAll(std::string_view message);
  // Whether the mouse is still making a selection (the region scrolls while
  // it is held beyond an edge, with no other input).
  bool Selecting() const { return selecting_; }

 private:
  // The byte of message nearest to point, in screen coordinates.
  std::size_t OffsetAt(std::string_view message, ImVec2 point) const;
  // Where a line starts, in screen coordinates, and how far into it offset is.
  float LineLeft(std::string_view line) const;
  float WidthTo(std::string_view line, std::size_t length) const;

  std::vector<std::string_view> lines_;
  std::vector<std::string_view> in_view_;
  float width_ = -1;         // the line width the lines were broken for
  std::size_t wrapped_ = 0;  // bytes of the message broken so far
  bool at_line_start_ = true;
  bool complete_ = false;
  float widest_ = 0;

  // The last Draw's geometry, for the mouse.
  ImVec2 origin_;  // the first line's top left, scrolled
  float text_width_ = 0;
  float line_height_ = 1;

  std::size_t anchor_ = 0;  // where the selection began
  std::size_t caret_ = 0;   // where it ends, following the mouse
  bool selecting_ = false;
};

}  // namespace varnholt::gui
