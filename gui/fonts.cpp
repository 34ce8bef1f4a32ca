#include "gui/fonts.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <system_error>
#include <utility>

#include "platform/file.h"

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
// uploaded before the first frame. The rest comes when a text needs it.
const ImWchar kTextRanges[] = {0x0020, 0x007E, 0x00A0, 0x00FF, 0x0400, 0x045F, 0x2010, 0x2026, 0x2116, 0x2116, 0};

// ImGui's replacement character: what it draws for a character no glyph of
// the font stands for, and what it reads bytes that are not UTF-8 as. The
// atlas draws it as a box.
constexpr ImWchar kReplacement = IM_UNICODE_CODEPOINT_INVALID;

struct StyleFont {
  const unsigned char* data;
  std::size_t size;
  float size_factor;  // of the regular text size
  bool icons;
};

StyleFont EmbeddedFont(int style) {
  switch (static_cast<FontStyle>(style)) {
    case FontStyle::kBold: return {embedded::kDejaVuSansBold, embedded::kDejaVuSansBoldSize, 1.25f, true};
    case FontStyle::kOblique:
      // The status line, which shows no icons.
      return {embedded::kDejaVuSansOblique, embedded::kDejaVuSansObliqueSize, 1.0f, false};
    case FontStyle::kRegular: break;
  }
  return {embedded::kDejaVuSans, embedded::kDejaVuSansSize, 1.0f, true};
}

// ImGui 1.86 copies the bytes of a font it is told it does not own, which
// for a CJK font is 20 MB each time the atlas is built. So it is told that
// it owns them while it builds, and once it has built (Lend), that it does
// not, so that it leaves them alone when it is cleared: the bytes live in
// the program image or in PanelFonts.
ImFontConfig SharedConfig() {
  ImFontConfig config;
  config.FontDataOwnedByAtlas = true;
  // Glyphs on whole pixels need no horizontal oversampling, which would make
  // the atlas (and the time to build and upload it) three times as large.
  config.OversampleH = 1;
  config.PixelSnapH = true;
  return config;
}

// Builds atlas, whose fonts were added with SharedConfig, and gives the
// bytes back.
bool BuildLent(ImFontAtlas& atlas) {
  const bool built = atlas.Build();
  for (ImFontConfig& config : atlas.ConfigData) config.FontDataOwnedByAtlas = false;
  return built;
}

// The glyph ranges of base's ranges and extra's characters, merged, as the
// atlas reads them (first and last of each, then 0). Not ImGui's
// ImFontGlyphRangesBuilder, which with 32-bit characters walks a bit for every
// character Unicode has each time, milliseconds a build.
std::vector<ImWchar> Ranges(const ImWchar* base, const std::vector<ImWchar>& extra) {
  std::vector<std::pair<ImWchar, ImWchar>> spans;
  for (const ImWchar* range = base; range != nullptr && range[0] != 0; range += 2)
    spans.emplace_back(range[0], range[1]);
  for (ImWchar c : extra) spans.emplace_back(c, c);
  std::sort(spans.begin(), spans.end());
  std::vector<ImWchar> ranges;
  for (const auto& [first, last] : spans) {
    if (!ranges.empty() && first <= ranges.back() + 1) {
      ranges.back() = std::max(ranges.back(), last);
    } else {
      ranges.push_back(first);
      ranges.push_back(last);
    }
  }
  ranges.push_back(0);
  return ranges;
}

// Characters no font is asked for: controls, the replacement itself and the
// two noncharacters after it, and what is not Unicode.
bool NeverLookedFor(unsigned int c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= kReplacement && c <= 0xFFFF) || c > IM_UNICODE_CODEPOINT_MAX;
}

// Whether ImGui's rasteriser reads the face (a file it cannot read would fail
// the whole atlas): a small atlas of its own with one glyph.
bool Readable(const FontBytes& bytes, int index, ImWchar c) {
  ImFontAtlas probe;
  ImFontConfig config = SharedConfig();
  config.FontNo = index;
  const ImWchar ranges[] = {c, c, 0};
  probe.AddFontFromMemoryTTF(bytes.data.get(), static_cast<int>(bytes.size), 8, &config, ranges);
  return BuildLent(probe);
}

// The replacement box's place in a line of the given pixel size: about a
// capital letter's height, standing on the base line.
struct Box {
  int width, height, thickness;
  float advance;
  ImVec2 offset;
};

Box BoxFor(float pixels) {
  Box box;
  box.width = std::max(3, static_cast<int>(std::lround(pixels * 0.45f)));
  box.height = std::max(4, static_cast<int>(std::lround(pixels * 0.62f)));
  box.thickness = std::max(1, static_cast<int>(std::lround(pixels / 16)));
  const float side = std::round(pixels * 0.08f);
  box.advance = static_cast<float>(box.width) + 2 * side;
  // ImGui scales a font so that its ascent and descent fill the size;
  // DejaVu's ascent is 0.797 of that.
  box.offset = ImVec2(side, std::round(pixels * 0.797f) - static_cast<float>(box.height));
  return box;
}

void PaintBox(ImFontAtlas& atlas, int rect_index, int thickness) {
  const ImFontAtlasCustomRect* rect = atlas.GetCustomRectByIndex(rect_index);
  if (rect == nullptr || atlas.TexPixelsAlpha8 == nullptr) return;
  for (int y = 0; y < rect->Height; ++y) {
    for (int x = 0; x < rect->Width; ++x) {
      const bool edge = x < thickness || y < thickness || x >= rect->Width - thickness || y >= rect->Height - thickness;
      atlas.TexPixelsAlpha8[(rect->Y + y) * atlas.TexWidth + rect->X + x] = edge ? 0xFF : 0x00;
    }
  }
}

}  // namespace

PanelFonts::PanelFonts(float scale, FindSystemFaces find) : scale_(scale), find_(std::move(find)) { Build(); }

void PanelFonts::Build() {
  if (!TryBuild(true)) TryBuild(false);
}

bool PanelFonts::TryBuild(bool with_system_faces) {
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  atlas.Clear();
  ranges_.clear();
  const float size = kBaseFontSize * scale_;
  ImFont* built[kStyles] = {};
  std::pair<int, int> boxes[kStyles];  // the box's custom rectangle and its line thickness
  for (int style = 0; style < kStyles; ++style) {
    const StyleFont source = EmbeddedFont(style);
    const float pixels = size * source.size_factor;
    const Gained& gained = gained_[style];
    ImFontConfig text = SharedConfig();
    ranges_.push_back(Ranges(kTextRanges, gained.embedded));
    ImFont* font = atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(source.data), static_cast<int>(source.size),
                                              pixels, &text, ranges_.back().data());
    if (source.icons) {
      ImFontConfig icons = SharedConfig();
      icons.MergeMode = true;
      icons.GlyphMinAdvanceX = pixels;  // icons of one width line the texts up
      atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(embedded::kFontAwesome),
                                 static_cast<int>(embedded::kFontAwesomeSize), pixels * 0.9f, &icons, kIconRanges);
    }
    // Merged after the embedded font, a system face adds only what that lacks.
    for (const auto& [face, code_points] : gained.faces) {
      const FontBytes* bytes = with_system_faces ? FaceBytes(face) : nullptr;
      if (bytes == nullptr) continue;
      ImFontConfig merged = SharedConfig();
      merged.MergeMode = true;
      merged.FontNo = face.index;
      ranges_.push_back(Ranges(nullptr, code_points));
      atlas.AddFontFromMemoryTTF(bytes->data.get(), static_cast<int>(bytes->size), pixels, &merged,
                                 ranges_.back().data());
    }
    const Box box = BoxFor(pixels);
    boxes[style] = {atlas.AddCustomRectFontGlyph(font, kReplacement, box.width, box.height, box.advance, box.offset),
                    box.thickness};
    built[style] = font;
  }
  if (!BuildLent(atlas)) return false;
  for (const auto& [rect, thickness] : boxes) PaintBox(atlas, rect, thickness);
  fonts_ = Fonts{built[0], built[1], built[2]};
  ImGui::GetIO().FontDefault = fonts_.regular;
  return true;
}

const FontBytes* PanelFonts::FaceBytes(const SystemFace& face) {
  auto [at, added] = file_bytes_.try_emplace(face.path);
  FontBytes& bytes = at->second;
  if (added) {
    // Read whole at its size: a CJK font is 20 MB, too much to grow into.
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(std::u8string(face.path.begin(), face.path.end()), error);
    auto file = platform::OpenForReading(face.path);
    if (error || file.IsError() || size == 0 || size > std::numeric_limits<int>::max()) return nullptr;
    bytes.data = std::make_unique_for_overwrite<unsigned char[]>(size);
    auto used = platform::ReadFully(file.Value(), reinterpret_cast<char*>(bytes.data.get()), size);
    bytes.size = !used.IsError() && used.Value() == size ? size : 0;
  }
  return bytes.size > 0 ? &bytes : nullptr;
}

void PanelFonts::Need(const ImFont* font, std::string_view text) {
  const int style = font == fonts_.bold ? 1 : font == fonts_.italic ? 2 : 0;
  Gained& gained = gained_[style];
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    // ASCII, which the atlas always holds, eight bytes at a time.
    while (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, sizeof word);
      if ((word & 0x8080808080808080u) != 0) break;
      p += 8;
    }
    if (p == end) break;
    if (static_cast<unsigned char>(*p) < 0x80) {
      ++p;
      continue;
    }
    unsigned int c = 0;
    p += std::max(1, ImTextCharFromUtf8(&c, p, end));
    if (NeverLookedFor(c) || gained.asked[c]) continue;
    if (font != nullptr && font->FindGlyphNoFallback(static_cast<ImWchar>(c)) != nullptr) continue;
    gained.asked[c] = true;
    gained.noted.push_back(static_cast<ImWchar>(c));
  }
}

bool PanelFonts::Needed() const {
  return std::any_of(std::begin(gained_), std::end(gained_), [](const Gained& g) { return !g.noted.empty(); });
}

bool PanelFonts::Update() {
  if (!Needed()) return false;
  // First the embedded fonts: DejaVu draws far more than the atlas starts
  // with (Ukrainian letters, the euro sign, Greek...), and needs no lookup.
  for (Gained& gained : gained_)
    gained.embedded.insert(gained.embedded.end(), gained.noted.begin(), gained.noted.end());
  Build();
  bool found = false;
  for (int style = 0; style < kStyles; ++style) {
    Gained& gained = gained_[style];
    const ImFont* font = style == 0 ? fonts_.regular : style == 1 ? fonts_.bold : fonts_.italic;
    std::vector<ImWchar> missing;
    for (ImWchar c : gained.noted) {
      if (font->FindGlyphNoFallback(c) == nullptr) missing.push_back(c);
    }
    gained.noted.clear();
    if (missing.empty() || !find_) continue;
    for (FaceGlyphs& found_face : find_(missing, static_cast<FontStyle>(style))) {
      const FontBytes* bytes = FaceBytes(found_face.face);
      if (found_face.code_points.empty() || bytes == nullptr ||
          !Readable(*bytes, found_face.face.index, found_face.code_points.front())) {
        continue;
      }
      std::vector<ImWchar>& glyphs = gained.faces[found_face.face];
      glyphs.insert(glyphs.end(), found_face.code_points.begin(), found_face.code_points.end());
      found = true;
    }
  }
  if (found) Build();
  return true;
}

void PanelFonts::SetScale(float scale) {
  scale_ = scale;
  Build();
}

}  // namespace varnholt::gui
