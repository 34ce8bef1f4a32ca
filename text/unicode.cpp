#include "text/unicode.h"

#include <utf8proc.h>

#include "text/utf8.h"

namespace varnholt::text {
namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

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
    case UTF8PROC_CATEGORY_ZP: return true;
    default: return false;
  }
}

bool StartsWithWhiteSpace(std::string_view text) {
  if (text.empty()) return false;
  auto first_byte = static_cast<unsigned char>(text.front());
  if (first_byte < 0x80) return first_byte == ' ' || (first_byte >= 0x09 && first_byte <= 0x0D);
  auto first = DecodeUtf8(text);
  return first.code_point >= 0 && IsWhiteSpace(static_cast<char32_t>(first.code_point));
}

std::string_view TrimWhiteSpace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    auto next = DecodeUtf8(text.substr(begin));
    if (next.code_point < 0 || !IsWhiteSpace(static_cast<char32_t>(next.code_point))) break;
    begin += next.length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = PreviousStart(text, end);
    auto last = DecodeUtf8(text.substr(start));
    if (start + last.length != end || last.code_point < 0 || !IsWhiteSpace(static_cast<char32_t>(last.code_point))) {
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
    auto next = DecodeUtf8(text.substr(at));
    if (next.code_point < 0) {
      AppendUtf8(lower, kReplacementCharacter);
    } else {
      AppendUtf8(lower, static_cast<char32_t>(utf8proc_tolower(next.code_point)));
    }
    at += next.length;
  }
  return lower;
}

char32_t SimpleFold(char32_t code_point) {
  if (code_point < 0x80) return code_point >= 'A' && code_point <= 'Z' ? code_point + ('a' - 'A') : code_point;
  // Upper then lower takes every member of a case orbit (k, K, KELVIN SIGN;
  // s, S, LONG S) to one code point and never expands (no ß to ss); the two
  // Turkic I's are the exception, which simple folding leaves alone.
  if (code_point == 0x130 || code_point == 0x131) return code_point;
  return static_cast<char32_t>(utf8proc_tolower(utf8proc_toupper(static_cast<utf8proc_int32_t>(code_point))));
}

}  // namespace varnholt::text
