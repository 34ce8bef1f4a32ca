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
const ImWchar kIconRanges[] = {0xF00C, 0xF00C, 0xF057, 0xF057, 0xF05A, 0xF05A,
                               0xF0C7, 0xF0C7, 0xF15B, 0xF15B, 0};

ImFont* addFont(const unsigned char* data, std::size_t size, float pixels) {
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  ImFontConfig text;
  text.FontDataOwnedByAtlas = false;  // the bytes live in the program image
  ImFont* font = atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(data), static_cast<int>(size), pixels,
                                            &text, atlas.GetGlyphRangesCyrillic());
  ImFontConfig icons;
  icons.FontDataOwnedByAtlas = false;
  icons.MergeMode = true;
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
  fonts.regular = addFont(embedded::kDejaVuSans, embedded::kDejaVuSansSize, size);
  fonts.bold = addFont(embedded::kDejaVuSansBold, embedded::kDejaVuSansBoldSize, size * 1.25f);
  fonts.italic = addFont(embedded::kDejaVuSansOblique, embedded::kDejaVuSansObliqueSize, size);
  ImGui::GetIO().FontDefault = fonts.regular;
  return fonts;
}

}  // namespace varnholt::gui
