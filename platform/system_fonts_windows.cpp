// The system's fonts as DirectWrite's system font collection finds them.
#include "platform/system_fonts.h"

#include <windows.h>
// After windows.h, which it needs.
#include <dwrite.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "platform/com_windows.h"
#include "platform/utf16_windows.h"

namespace varnholt::platform {
namespace {

// The families asked first, the way Windows itself falls back from Segoe UI:
// symbols, then the fonts of the other scripts' user interfaces.
constexpr const wchar_t* kPreferredFamilies[] = {
    L"Segoe UI",
    L"Segoe UI Symbol",
    L"Segoe UI Historic",
    L"Microsoft YaHei UI",
    L"Microsoft YaHei",
    L"Yu Gothic UI",
    L"Meiryo UI",
    L"Malgun Gothic",
    L"Microsoft JhengHei UI",
    L"Nirmala UI",
    L"Leelawadee UI",
    L"Ebrima",
    L"Gadugi",
    L"Javanese Text",
    L"Myanmar Text",
    L"Mongolian Baiti",
    L"Microsoft Himalaya",
    L"Microsoft Yi Baiti",
    L"Sylfaen",
    L"Segoe UI Emoji",
    L"Arial Unicode MS",
    L"SimSun",
    L"MS Gothic",
};

// The file and index of a font's face, when it is a local file a TrueType
// rasteriser reads (TrueType or OpenType outlines).
bool LocalFace(IDWriteFont& font, SystemFace& face) {
  Released<IDWriteFontFace> font_face;
  if (FAILED(font.CreateFontFace(&font_face.pointer))) return false;
  const DWRITE_FONT_FACE_TYPE type = font_face.pointer->GetType();
  if (type != DWRITE_FONT_FACE_TYPE_TRUETYPE && type != DWRITE_FONT_FACE_TYPE_TRUETYPE_COLLECTION &&
      type != DWRITE_FONT_FACE_TYPE_CFF) {
    return false;
  }
  // Room for one file: the array passed to GetFiles is a single pointer.
  UINT32 files = 1;
  Released<IDWriteFontFile> file;
  if (FAILED(font_face.pointer->GetFiles(&files, &file.pointer)) || file.pointer == nullptr) return false;
  // The key points into memory that the file object owns, so file has to outlive both path calls
  // below.
  const void* key = nullptr;
  UINT32 key_size = 0;
  Released<IDWriteFontFileLoader> loader;
  Released<IDWriteLocalFontFileLoader> local;
  // Only a loader for files on disk answers to the local interface; a font served any other way
  // has no path to give and is refused here.
  if (FAILED(file.pointer->GetReferenceKey(&key, &key_size)) || FAILED(file.pointer->GetLoader(&loader.pointer)) ||
      FAILED(loader.pointer->QueryInterface(__uuidof(IDWriteLocalFontFileLoader),
                                            reinterpret_cast<void**>(&local.pointer)))) {
    return false;
  }
  UINT32 length = 0;
  if (FAILED(local.pointer->GetFilePathLengthFromKey(key, key_size, &length))) return false;
  // The length leaves out the terminating null, which the path call writes too: for 26 characters
  // the buffer holds 27, then shrinks back to 26.
  std::wstring path(length + 1, L'\0');
  if (FAILED(local.pointer->GetFilePathFromKey(key, key_size, path.data(), length + 1))) return false;
  path.resize(length);
  // face is written only once nothing can fail any more, so a false return leaves it as it was.
  face.path = ToUtf8(path);
  face.index = static_cast<int>(font_face.pointer->GetIndex());
  return true;
}

}  // namespace

// Goes through the families in order, taking one font from each, and gives a character to the
// first usable font that has it. Asked for A and a Chinese character, a first family with only A
// takes that, and the search goes on for the other. A failure to reach DirectWrite gives an empty
// list, as if no font drew anything.
std::vector<SystemFaceGlyphs> LookUpSystemFaces(const std::vector<char32_t>& code_points, FontStyle style) {
  if (code_points.empty()) return {};
  Released<IDWriteFactory> factory;
  if (FAILED(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                 reinterpret_cast<IUnknown**>(&factory.pointer)))) {
    return {};
  }
  Released<IDWriteFontCollection> collection;
  if (FAILED(factory.pointer->GetSystemFontCollection(&collection.pointer, FALSE))) return {};

  // The preferred families in their order, then every other one.
  std::vector<UINT32> order;
  for (const wchar_t* name : kPreferredFamilies) {
    UINT32 index = 0;
    BOOL exists = FALSE;
    // A family that is not installed is no failure of the call: it succeeds with exists false, so
    // both are checked.
    if (SUCCEEDED(collection.pointer->FindFamilyName(name, &index, &exists)) && exists) order.push_back(index);
  }
  const UINT32 count = collection.pointer->GetFontFamilyCount();
  for (UINT32 index = 0; index < count; ++index) {
    // Keeps each family in the list once: with preferred families at 40 and 12, the order is 40,
    // 12, 0, 1 and so on, passing over 12 and 40 later.
    if (std::find(order.begin(), order.end(), index) == order.end()) order.push_back(index);
  }

  const DWRITE_FONT_WEIGHT weight = style == FontStyle::kBold ? DWRITE_FONT_WEIGHT_BOLD : DWRITE_FONT_WEIGHT_NORMAL;
  const DWRITE_FONT_STYLE slant = style == FontStyle::kOblique ? DWRITE_FONT_STYLE_OBLIQUE : DWRITE_FONT_STYLE_NORMAL;
  std::vector<char32_t> left = code_points;
  std::vector<SystemFaceGlyphs> faces;
  for (UINT32 index : order) {
    if (left.empty()) break;
    Released<IDWriteFontFamily> family;
    Released<IDWriteFont> font;
    // The match is the nearest the family has, so one without a bold or an oblique still takes
    // part.
    if (FAILED(collection.pointer->GetFontFamily(index, &family.pointer)) ||
        FAILED(family.pointer->GetFirstMatchingFont(weight, DWRITE_FONT_STRETCH_NORMAL, slant, &font.pointer))) {
      continue;
    }
    SystemFaceGlyphs face;
    for (char32_t c : left) {
      BOOL exists = FALSE;
      if (SUCCEEDED(font.pointer->HasCharacter(c, &exists)) && exists) face.code_points.push_back(c);
    }
    // The cheap character test comes before LocalFace, which has to create the face. When
    // LocalFace refuses, left is still whole, so a later family can take these characters.
    if (face.code_points.empty() || !LocalFace(*font.pointer, face.face)) continue;
    std::erase_if(left, [&face](char32_t c) {
      return std::find(face.code_points.begin(), face.code_points.end(), c) != face.code_points.end();
    });
    // Moved only after the erase above, which still reads face's characters.
    faces.push_back(std::move(face));
  }
  return faces;
}

}  // namespace varnholt::platform
