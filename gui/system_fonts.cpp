/*
 * Carries the platform's font lookup over to Dear ImGui's character type: code points go in as
 * char32_t and come back as ImWchar, faces in the order found.
 */
#include "gui/system_fonts.h"

#include <utility>

namespace varnholt::gui {

// ImWchar holds 32 bits here (IMGUI_USE_WCHAR32): every character passes.
static_assert(sizeof(ImWchar) == sizeof(char32_t));

std::vector<FaceGlyphs> FindSystemFontFaces(const std::vector<ImWchar>& code_points, FontStyle style) {
  const std::vector<char32_t> asked(code_points.begin(), code_points.end());
  std::vector<FaceGlyphs> faces;
  // Non-const, so that the face can be moved out.
  for (platform::SystemFaceGlyphs& found : platform::LookUpSystemFaces(asked, style)) {
    faces.push_back({std::move(found.face), std::vector<ImWchar>(found.code_points.begin(), found.code_points.end())});
  }
  return faces;
}

}  // namespace varnholt::gui
