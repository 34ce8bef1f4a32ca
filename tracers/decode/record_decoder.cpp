#include "tracers/decode/record_decoder.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "text/unicode.h"
#include "text/utf8.h"

namespace varnholt::tracers::decode {
namespace {

std::string_view KindOf(char c) {
  switch (c) {
    case '{': return "object";
    case '[': return "array";
    case '"': return "string";
    case 't':
    case 'f': return "bool";
    case 'n': return "null";
    default: return "number";
  }
}

// The next code point of a key, which is well-formed UTF-8 once decoded.
char32_t NextCodePoint(std::string_view text, std::size_t& i) {
  const text::Utf8Char next = text::DecodeUtf8(text.substr(i));
  i += next.length;
  return next.code_point < 0 ? 0xFFFD : static_cast<char32_t>(next.code_point);
}

// Whether a well-formed JSON number's magnitude is 1 or more, judged from its
// text alone: out of float32 range, that separates overflow from underflow.
bool AtLeastOne(const char* p, const char* end) {
  if (*p == '-') ++p;
  long long leading = 0;  // decimal exponent of the first non-zero digit
  bool found = false;
  const char* int_start = p;
  while (p < end && *p >= '0' && *p <= '9') ++p;
  for (const char* d = int_start; d < p && !found; ++d) {
    if (*d != '0') {
      leading = (p - d) - 1;
      found = true;
    }
  }
  if (p < end && *p == '.') {
    ++p;
    const char* frac_start = p;
    while (p < end && *p >= '0' && *p <= '9') {
      if (!found && *p != '0') {
        leading = -((p - frac_start) + 1);
        found = true;
      }
      ++p;
    }
  }
  if (!found) return false;  // zero
  long long exponent = 0;
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    for (; p < end; ++p) {
      if (exponent < 1'000'000'000'000LL) exponent = exponent * 10 + (*p - '0');  // saturates harmlessly
    }
    if (negative) exponent = -exponent;
  }
  return leading + exponent >= 0;
}

}  // namespace

std::size_t FindKeyAround(const std::string_view* keys, std::size_t count, std::string_view key, std::size_t start) {
  for (std::size_t i = 1; i < count; ++i) {
    const std::size_t at = start + i < count ? start + i : start + i - count;
    if (SameKey(key, keys[at])) return at;
  }
  // Between ASCII texts simple case folding is ASCII's own and keeps lengths,
  // so an ASCII key (an unknown one, mostly) is compared as such.
  auto ascii = [](std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  };
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  const bool ascii_key = ascii(key);
  for (std::size_t at = 0; at < count; ++at) {
    const std::string_view json_key = keys[at];
    if (!ascii_key || !ascii(json_key)) {
      if (FoldedEquals(key, json_key)) return at;
    } else if (key.size() == json_key.size() && std::equal(key.begin(), key.end(), json_key.begin(),
                                                           [&](char a, char b) { return lower(a) == lower(b); })) {
      return at;
    }
  }
  return count;
}

bool FoldedEquals(std::string_view key, std::string_view json_key) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < key.size() && j < json_key.size()) {
    if (text::SimpleFold(NextCodePoint(key, i)) != text::SimpleFold(NextCodePoint(json_key, j))) return false;
  }
  return i == key.size() && j == json_key.size();
}

void RecordDecoder::Mismatch(const char* value, std::string_view kind, const FieldPath* path, std::string_view detail) {
  if (!mismatch_.empty()) return;
  std::string where;
  if (path == nullptr) {
    where = "the record list";
  } else {
    // Field names from the innermost outwards, then the record's place in the list.
    std::string fields;
    const FieldPath* node = path;
    for (; node->parent != nullptr; node = node->parent) {
      const bool dot = !node->field.empty() && !fields.empty() && fields[0] != '[';
      fields.insert(0, node->field.empty() ? "[" + std::to_string(node->index) + "]"
                                           : std::string(node->field) + (dot ? "." : ""));
    }
    where = fields.empty() ? "record " + std::to_string(node->index)
                           : "field " + fields + " of record " + std::to_string(node->index);
  }
  mismatch_ = "cannot decode " + std::string(KindOf(*value)) + (detail.empty() ? "" : " " + std::string(detail)) +
              " into " + where + " (" + std::string(kind) + ")" + scan_.At(value);
}

bool RecordDecoder::Value(float& single, FieldOf path) {
  const char c = scan_.Peek();
  if (c == 'n') return scan_.Literal("null");
  if (c != '-' && (c < '0' || c > '9')) return WrongKind(KindName<float>(), path);
  const char* start = scan_.Here();
  if (!scan_.Number()) return false;
  const char* end = scan_.Here();
  // Costs recur from record to record: a text read lately is not read again.
  if (recent_numbers_.Find(start, end, single)) {
    Set(path);
    return true;
  }
  float value = 0;
  const auto [stop, error] = std::from_chars(start, end, value);
  if (error == std::errc() && stop == end && !std::isinf(value)) {
    single = value;
    Set(path);
    recent_numbers_.Keep(start, end, value);
  } else if (error == std::errc::result_out_of_range && !AtLeastOne(start, end)) {
    single = *start == '-' ? -0.0f : 0.0f;  // too small: rounds to zero, not a failure
    Set(path);
  } else {
    // The number's text says why it does not fit; a huge one is shortened for the message only.
    std::string text(start, std::min<std::size_t>(static_cast<std::size_t>(end - start), 40));
    if (end - start > 40) text += "...";
    const FieldPath field{path.record, path.name, 0};
    Mismatch(start, KindName<float>(), &field, text);
  }
  return true;
}

}  // namespace varnholt::tracers::decode
