// The system's fonts for the characters the panel's own fonts lack, in Dear
// ImGui's characters: the lookup itself is the platform's
// (platform/system_fonts.h). Any thread; each call asks the system afresh.
#pragma once

#include <functional>
#include <vector>

#include <imgui.h>

#include "platform/system_fonts.h"

namespace varnholt::gui {

using platform::FontStyle;
using platform::SystemFace;

// A face and the characters asked for that it draws.
struct FaceGlyphs {
  SystemFace face;
  std::vector<ImWchar> code_points;
};

// For the characters asked for, the faces that draw them in style (or the
// nearest style they have), the system's preferred face first; each
// character is given to one face, and those that none draws are left out.
using FindSystemFaces =
    std::function<std::vector<FaceGlyphs>(const std::vector<ImWchar>& code_points, FontStyle style)>;

// The system's answer (platform::LookUpSystemFaces).
std::vector<FaceGlyphs> FindSystemFontFaces(const std::vector<ImWchar>& code_points, FontStyle style);

}  // namespace varnholt::gui
