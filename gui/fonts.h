// The panel's fonts: DejaVu Sans in regular, bold and oblique, carried inside
// the program, the first two with the Font Awesome icons merged in so that an
// icon and its text share a line; and the glyphs they gain as texts need them.
//
// The atlas starts small, since it is built and uploaded before the first
// frame: Latin, the Cyrillic of Russian, the punctuation of messages. When a
// text on screen (a path, a message, a typed name) holds a character the
// atlas lacks, the panel notes it while drawing (Need) and, between frames,
// Update() looks for it: first in the embedded fonts, then among the
// system's fonts (system_fonts.h), and builds the atlas again with every
// glyph found. Characters beyond U+FFFF (emoji) are looked for like any
// other: this Dear ImGui keeps characters in 32 bits. Where no font has a
// glyph, a hollow box stands in its place (the atlas's own replacement
// glyph), as it does for bytes that are not UTF-8. Each character is looked
// for once per style.
//
// Everything here works on the current ImGui context's atlas; UI thread only.
// The atlas only borrows the font bytes, which live in the program image or
// in this object.
#pragma once

#include <imgui.h>

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gui/system_fonts.h"

namespace varnholt::gui {

// Font Awesome 4.7 icons, as UTF-8 texts to put before a button's text.
inline constexpr const char* kIconSave = "\xef\x83\x87";         // U+F0C7 floppy disk
inline constexpr const char* kIconFile = "\xef\x85\x9b";         // U+F15B file
inline constexpr const char* kIconConfirm = "\xef\x80\x8c";      // U+F00C check
inline constexpr const char* kIconStop = "\xef\x81\x8d";         // U+F04D stop
inline constexpr const char* kIconCopy = "\xef\x83\x85";         // U+F0C5 copy
inline constexpr const char* kIconError = "\xef\x81\x97";        // U+F057 times-circle
inline constexpr const char* kIconInformation = "\xef\x81\x9a";  // U+F05A info-circle

struct Fonts {
  ImFont* regular = nullptr;
  ImFont* bold = nullptr;
  ImFont* italic = nullptr;
};

// Text size in pixels before scaling.
inline constexpr float kBaseFontSize = 16.0f;

// A font file's bytes.
struct FontBytes {
  std::unique_ptr<unsigned char[]> data;
  std::size_t size = 0;
};

class PanelFonts {
 public:
  // Builds the atlas. scale: the monitor's content scale (1 on ordinary
  // screens); find: where missing glyphs are looked for beyond the embedded
  // fonts. The regular font becomes the default font.
  explicit PanelFonts(float scale, FindSystemFaces find = FindSystemFontFaces);
  PanelFonts(const PanelFonts&) = delete;
  PanelFonts& operator=(const PanelFonts&) = delete;

  // Valid until the atlas is built again (Update, SetScale).
  const Fonts& Get() const { return fonts_; }
  float Scale() const { return scale_; }

  // During a frame: notes the characters of text that font has no glyph
  // for, to be looked for at the next Update. Costs a bit test a character
  // when nothing is missing; ASCII is skipped eight bytes at a time.
  void Need(const ImFont* font, std::string_view text);
  // Whether characters noted since the last Update wait to be looked for.
  bool Needed() const;
  // Between frames: builds the atlas again with the characters noted that
  // the embedded fonts have, then, when the system's fonts have any of the
  // rest, once more with those; then the renderer's font texture and every
  // text measured in the old fonts are stale. Tells whether it built (it
  // does whenever characters were noted: each is noted once per style).
  bool Update();
  // Between frames: the fonts at another scale, with every glyph gained so far.
  void SetScale(float scale);

 private:
  static constexpr int kStyles = 3;  // regular, bold, oblique, as FontStyle counts them

  // The glyphs of one style beyond the embedded font's first ranges.
  struct Gained {
    std::vector<ImWchar> embedded;                     // looked for in the embedded font
    std::map<SystemFace, std::vector<ImWchar>> faces;  // found in the system's fonts
    std::vector<ImWchar> noted;                        // noted since the last Update
    // Noted ever, by character: never looked for again.
    std::vector<bool> asked = std::vector<bool>(IM_UNICODE_CODEPOINT_MAX + 1);
  };

  // Builds the atlas from scratch; false when it failed (a font file that
  // cannot be read), in which case it is built without the system's faces.
  void Build();
  bool TryBuild(bool with_system_faces);
  // The bytes of a system font file, read once; nullptr when unreadable.
  const FontBytes* FaceBytes(const SystemFace& face);

  float scale_;
  FindSystemFaces find_;
  Fonts fonts_;
  Gained gained_[kStyles];
  std::map<std::string, FontBytes> file_bytes_;  // system font files by path
  // The glyph ranges the atlas was built from, which it reads while building.
  std::vector<std::vector<ImWchar>> ranges_;
};

}  // namespace varnholt::gui
