// The system's fonts as fontconfig finds them.
#include "platform/system_fonts.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>

namespace varnholt::platform {
namespace {

// The formats of font file that a TrueType rasteriser reads.
bool Rasterisable(FcPattern* font) {
  FcChar8* format = nullptr;
  if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch) return false;
  const char* name = reinterpret_cast<const char*>(format);
  if (std::strcmp(name, "TrueType") != 0 && std::strcmp(name, "CFF") != 0) return false;
  FcBool colour = FcFalse;
  return FcPatternGetBool(font, FC_COLOR, 0, &colour) != FcResultMatch || colour == FcFalse;
}

// The system's font configuration, loaded on first use (not at start-up:
// it costs tens of milliseconds) and let go at exit. Of its own, not
// fontconfig's default one, which FcInit never frees whole.
class Configuration {
 public:
  static FcConfig* Get() {
    static Configuration configuration;
    return configuration.config_;
  }
  Configuration(const Configuration&) = delete;
  Configuration& operator=(const Configuration&) = delete;
  ~Configuration() {
    if (config_ != nullptr) FcConfigDestroy(config_);
  }

 private:
  Configuration() : config_(FcInitLoadConfigAndFonts()) {}
  FcConfig* config_;
};

}  // namespace

std::vector<SystemFaceGlyphs> LookUpSystemFaces(const std::vector<char32_t>& code_points, FontStyle style) {
  FcConfig* config = Configuration::Get();
  if (config == nullptr || code_points.empty()) return {};

  // The panel's own family first, then whatever the system's configuration
  // puts after a sans-serif in this style; the characters wanted weigh in.
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("DejaVu Sans"));
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
  FcPatternAddInteger(pattern, FC_WEIGHT, style == FontStyle::kBold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, style == FontStyle::kOblique ? FC_SLANT_OBLIQUE : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcCharSet* wanted = FcCharSetCreate();
  for (char32_t c : code_points) FcCharSetAddChar(wanted, c);
  FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
  FcCharSetDestroy(wanted);
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  // Trimmed: a font that adds nothing to those before it is left out.
  FcFontSet* sorted = FcFontSort(config, pattern, FcTrue, nullptr, &result);
  FcPatternDestroy(pattern);
  if (sorted == nullptr) return {};

  std::vector<char32_t> left = code_points;
  std::vector<SystemFaceGlyphs> faces;
  for (int i = 0; i < sorted->nfont && !left.empty(); ++i) {
    FcPattern* font = sorted->fonts[i];
    FcChar8* file = nullptr;
    FcCharSet* charset = nullptr;
    int index = 0;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch ||
        FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch || !Rasterisable(font)) {
      continue;
    }
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    SystemFaceGlyphs face{{reinterpret_cast<const char*>(file), index & 0xFFFF}, {}};  // the high bits name an instance
    std::erase_if(left, [&face, charset](char32_t c) {
      if (FcCharSetHasChar(charset, c) == FcFalse) return false;
      face.code_points.push_back(c);
      return true;
    });
    if (!face.code_points.empty()) faces.push_back(std::move(face));
  }
  FcFontSetDestroy(sorted);
  return faces;
}

}  // namespace varnholt::platform
