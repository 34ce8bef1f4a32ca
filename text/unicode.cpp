#include "text/unicode.h"

#include <utf8proc.h>

namespace varnholt::text {
namespace {

// One decoded character: its code point (or -1 when the bytes are not valid
// UTF-8) and how many bytes it took (at least 1).
struct Decoded {
  utf8proc_int32_t code_point;
  std::size_t length;
};

Decoded DecodeAt(std::string_view text, std::size_t at) {
  utf8proc_int32_t code_point = -1;
  auto length = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + at),
                                 static_cast<utf8proc_ssize_t>(text.size() - at), &code_point);
  if (length <= 0) return {-1, 1};
  return {code_point, static_cast<std::size_t>(length)};
}

// The start of the character that ends just before position end.
std::size_t PreviousStart(std::string_view text, std::size_t end) {
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return start;
}

}  // namespace

bool IsWhiteSpace(char32_t code_point) {
  if ((code_point >= 0x09 && code_point <= 0x0D) || code_point == 0x85) return true;
  if (code_point > 0x10FFFF) return false;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(code_point))) {
    case UTF8PROC_CATEGORY_ZS:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
      return true;
    default:
      return false;
  }
}

bool StartsWithWhiteSpace(std::string_view text) {
  if (text.empty()) return false;
  auto first_byte = static_cast<unsigned char>(text.front());
  if (first_byte < 0x80) return first_byte == ' ' || (first_byte >= 0x09 && first_byte <= 0x0D);
  auto first = DecodeAt(text, 0);
  return first.code_point >= 0 && IsWhiteSpace(static_cast<char32_t>(first.code_point));
}

std::string_view TrimWhiteSpace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    auto next = DecodeAt(text, begin);
    if (next.code_point < 0 || !IsWhiteSpace(static_cast<char32_t>(next.code_point))) break;
    begin += next.length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = PreviousStart(text, end);
    auto last = DecodeAt(text, start);
    if (start + last.length != end || last.code_point < 0 ||
        !IsWhiteSpace(static_cast<char32_t>(last.code_point))) {
      break;
    }
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string ToLower(std::string_view text) {
  std::string lower;
  lower.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    auto next = DecodeAt(text, at);
    if (next.code_point < 0) {
      lower += text[at];
    } else {
      utf8proc_uint8_t encoded[4];
      auto length = utf8proc_encode_char(utf8proc_tolower(next.code_point), encoded);
      lower.append(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(length));
    }
    at += next.length;
  }
  return lower;
}

}  // namespace varnholt::text
