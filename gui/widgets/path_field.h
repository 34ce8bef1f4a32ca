// The read-only field that shows the input path.
//
// A path wider than the field shows its end, after an ellipsis, so that the
// file's name stays in view; the whole path is the field's tooltip. Drawn with
// ImGui (the field is an item of its own, not an InputText, whose read-only
// form shows a long text's start). UI thread, inside a frame.
#pragma once

#include <string>
#include <string_view>

namespace varnholt::gui {

// The end of text that fits width in the current font, after "…" when text
// does not fit whole; at least its last character.
std::string FittingTail(std::string_view text, float width);

// The field, width wide, with the path (shown gets the part in view) or, when
// empty, the hint in the disabled text colour. Tells whether the mouse is over
// it, disabled or not, for the caller's tooltip.
bool PathField(const char* id, const std::string& path, const char* hint, float width, std::string& shown);

}  // namespace varnholt::gui
