// The system's fonts: which installed font draws a given character. On Linux
// fontconfig answers (the DejaVu and Noto families on Debian); on Windows
// DirectWrite's system font collection, Segoe UI and its companions for other
// scripts first.
//
// Only faces that a TrueType rasteriser reads are offered: TrueType and
// OpenType outlines, no bitmap or colour-only fonts. Any thread; each call
// asks the system afresh.
#pragma once

#include <string>
#include <tuple>
#include <vector>

namespace varnholt::platform {

enum class FontStyle { kRegular, kBold, kOblique };

// A face in a font file: the file's path (UTF-8) and the face's index in a
// collection (0 for a single font).
struct SystemFace {
  std::string path;
  int index = 0;
  bool operator<(const SystemFace& other) const { return std::tie(path, index) < std::tie(other.path, other.index); }
};

// A face and the characters asked for that it draws.
struct SystemFaceGlyphs {
  SystemFace face;
  std::vector<char32_t> code_points;
};

// For the characters asked for, the faces that draw them in style (or the
// nearest style they have), the system's preferred face first; each
// character is given to one face, and those that none draws are left out.
std::vector<SystemFaceGlyphs> LookUpSystemFaces(const std::vector<char32_t>& code_points, FontStyle style);

}  // namespace varnholt::platform
