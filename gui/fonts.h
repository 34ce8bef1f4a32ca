// The panel's fonts, carried inside the program: DejaVu Sans in regular, bold
// and oblique with Latin and Cyrillic, the first two with the Font Awesome
// icons merged in so that an icon and its text share a line.
//
// LoadFonts adds them to the current ImGui context's atlas; UI thread only,
// before the first frame. The atlas only borrows the embedded bytes.
#pragma once

#include <imgui.h>

namespace varnholt::gui {

// Font Awesome 4.7 icons, as UTF-8 texts to put before a button's text.
inline constexpr const char* kIconSave = "\xef\x83\x87";        // U+F0C7 floppy disk
inline constexpr const char* kIconFile = "\xef\x85\x9b";        // U+F15B file
inline constexpr const char* kIconConfirm = "\xef\x80\x8c";     // U+F00C check
inline constexpr const char* kIconStop = "\xef\x81\x8d";        // U+F04D stop
inline constexpr const char* kIconCopy = "\xef\x83\x85";        // U+F0C5 copy
inline constexpr const char* kIconError = "\xef\x81\x97";       // U+F057 times-circle
inline constexpr const char* kIconInformation = "\xef\x81\x9a"; // U+F05A info-circle

struct Fonts {
  ImFont* regular = nullptr;
  ImFont* bold = nullptr;
  ImFont* italic = nullptr;
};

// Text size in pixels before scaling.
inline constexpr float kBaseFontSize = 16.0f;

// scale: the monitor's content scale (1 on ordinary screens). The regular font
// becomes the default font.
Fonts LoadFonts(float scale);

}  // namespace varnholt::gui
