#include "gui/fonts.h"

#include <cstddef>

namespace varnholt::gui {
namespace embedded {
extern const unsigned char kDejaVuSans[];
extern const std::size_t kDejaVuSansSize;
extern const unsigned char kDejaVuSansBold[];
extern const std::size_t kDejaVuSansBoldSize;
extern const unsigned char kDejaVuSansOblique[];
extern const std::size_t kDejaVuSansObliqueSize;
extern const unsigned char kFontAwesome[];
extern const std::size_t kFontAwesomeSize;
}  // namespace embedded

namespace {

// Only the icons the panel draws, to keep the atlas small.
const ImWchar kIconRanges[] = {0xF00C, 0xF00C, 0xF04D, 0xF04D, 0xF057, 0xF057, 0xF05A, 0xF05A,
                               0xF0C5, 0xF0C5, 0xF0C7, 0xF0C7, 0xF15B, 0xF15B, 0};

// The letters of the panel's languages and what messages put between them:
// Latin with its supplement (the no-break space among it), the Cyrillic of
// Russian and its neighbours, dashes, quotes and the ellipsis, and the
// numero sign. Every glyph costs start-up time: the atlas is built and
// uploaded before the first frame.
const ImWchar kTextRanges[] = {0x0020, 0x007E, 0x00A0, 0x00FF, 0x0400, 0x045F,
                               0x2010, 0x2026, 0x2116, 0x2116, 0};

ImFont* AddFont(const unsigned char* data, std::size_t size, float pixels, bool with_icons) {
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  ImFontConfig text;
  text.FontDataOwnedByAtlas = false;  // the bytes live in the program image
  // Glyphs on whole pixels need no horizontal oversampling, which would make
  // the atlas (and the time to build and upload it) three times as large.
  text.OversampleH = 1;
  text.PixelSnapH = true;
  ImFont* font = atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(data), static_cast<int>(size), pixels,
                                            &text, kTextRanges);
  if (!with_icons) return font;
  ImFontConfig icons;
  icons.FontDataOwnedByAtlas = false;
  icons.MergeMode = true;
  icons.OversampleH = 1;
  icons.PixelSnapH = true;
  icons.GlyphMinAdvanceX = pixels;  // icons of one width line the texts up
  atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(embedded::kFontAwesome),
                             static_cast<int>(embedded::kFontAwesomeSize), pixels * 0.9f, &icons, kIconRanges);
  return font;
}

}  // namespace

Fonts LoadFonts(float scale) {
  const float size = kBaseFontSize * scale;
  Fonts fonts;
  fonts.regular = AddFont(embedded::kDejaVuSans, embedded::kDejaVuSansSize, size, true);
  fonts.bold = AddFont(embedded::kDejaVuSansBold, embedded::kDejaVuSansBoldSize, size * 1.25f, true);
  // The status line, which shows no icons.
  fonts.italic = AddFont(embedded::kDejaVuSansOblique, embedded::kDejaVuSansObliqueSize, size, false);
  ImGui::GetIO().FontDefault = fonts.regular;
  return fonts;
}

}  // namespace varnholt::gui
