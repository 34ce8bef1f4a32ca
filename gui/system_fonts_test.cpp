// The system's fonts as this platform finds them: on Debian the DejaVu, Noto
// and Symbola families the bootstrap installs, on Windows (and under Wine)
// the system's own.
#include "gui/system_fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/file.h"

namespace varnholt::gui {
namespace {

TEST(SystemFontsTest, EachCharacterGoesToOneReadableFaceThatDrawsItOrIsLeftOut) {
  constexpr ImWchar kGhe = 0x0490, kEuro = 0x20AC, kUnassigned = 0x0378, kZhong = 0x4E2D, kFox = 0x1F98A;
  for (FontStyle style : {FontStyle::kRegular, FontStyle::kBold, FontStyle::kOblique}) {
    SCOPED_TRACE(static_cast<int>(style));
    const auto faces = FindSystemFontFaces({kGhe, kEuro, kUnassigned, kZhong, kFox}, style);
    std::multiset<ImWchar> found;
    for (const FaceGlyphs& face : faces) {
      EXPECT_FALSE(face.code_points.empty()) << face.face.path;
      EXPECT_GE(face.face.index, 0);
      EXPECT_FALSE(platform::OpenForReading(face.face.path).IsError()) << face.face.path;
      found.insert(face.code_points.begin(), face.code_points.end());
    }
    EXPECT_EQ(found.count(kGhe), 1u);
    EXPECT_EQ(found.count(kEuro), 1u);
    EXPECT_EQ(found.count(kUnassigned), 0u) << "no font draws a character Unicode has not assigned";
#ifndef _WIN32
    EXPECT_EQ(found.count(kZhong), 1u) << "Noto Sans CJK (fonts-noto-cjk)";
    EXPECT_EQ(found.count(kFox), 1u) << "beyond U+FFFF: Symbola (fonts-symbola)";
#endif
  }
  EXPECT_TRUE(FindSystemFontFaces({}, FontStyle::kRegular).empty());
}

}  // namespace
}  // namespace varnholt::gui
