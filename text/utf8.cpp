#include "text/utf8.h"

#include <utf8proc.h>

namespace varnholt::text {

Utf8Char DecodeUtf8(std::string_view bytes) {
  // Two- and three-byte characters (Cyrillic, most scripts, punctuation)
  // decoded here: a call into the library for each costs more than the
  // check. Anything else, and every doubt, goes to utf8proc.
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  auto continuation = [](unsigned char c) { return (c & 0xC0) == 0x80; };
  if (bytes.size() >= 2 && b[0] >= 0xC2 && b[0] <= 0xDF && continuation(b[1])) {
    return {((b[0] & 0x1F) << 6) | (b[1] & 0x3F), 2};
  }
  if (bytes.size() >= 3 && b[0] >= 0xE1 && b[0] <= 0xEC && b[0] != 0xED && continuation(b[1]) && continuation(b[2])) {
    return {((b[0] & 0x0F) << 12) | ((b[1] & 0x3F) << 6) | (b[2] & 0x3F), 3};
  }
  utf8proc_int32_t code_point = -1;
  const auto length = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(bytes.data()),
                                       static_cast<utf8proc_ssize_t>(bytes.size()), &code_point);
  if (length <= 0) return {-1, 1};
  return {code_point, static_cast<std::size_t>(length)};
}

void AppendUtf8(std::string& out, char32_t code_point) {
  utf8proc_uint8_t encoded[4];
  const auto length = utf8proc_encode_char(static_cast<utf8proc_int32_t>(code_point), encoded);
  out.append(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(length));
}

}  // namespace varnholt::text
