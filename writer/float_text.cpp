#include "writer/float_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace varnholt::writer {
namespace {

char* Put(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

}  // namespace

char* WriteFloatText(char* out, float value) {
  if (std::isnan(value)) return Put(out, "NaN");
  if (std::isinf(value)) return Put(out, value > 0 ? "+Inf" : "-Inf");
  // to_chars gives the shortest round-trip digits; only the layout is ours.
  char scientific[32];
  auto [end, error] = std::to_chars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific);
  (void)error;  // 32 bytes always hold a float
  std::string_view text(scientific, static_cast<std::size_t>(end - scientific));

  if (text.front() == '-') {
    *out++ = '-';
    text.remove_prefix(1);
  }
  const std::size_t e_at = text.find('e');
  const std::string_view mantissa = text.substr(0, e_at);
  const std::string_view exponent_text = text.substr(e_at + 1);  // "+06", "-05"
  int exponent = 0;
  std::from_chars(exponent_text.data() + (exponent_text.front() == '+' ? 1 : 0),
                  exponent_text.data() + exponent_text.size(), exponent);

  char digits[16];
  std::size_t count = 0;
  for (char c : mantissa) {
    if (c != '.') digits[count++] = c;
  }
  const std::string_view all(digits, count);

  if (exponent < -4 || exponent > 5) {
    *out++ = all.front();
    if (count > 1) {
      *out++ = '.';
      out = Put(out, all.substr(1));
    }
    *out++ = 'e';
    return Put(out, exponent_text);
  }
  if (exponent < 0) {
    out = Put(out, "0.");
    const auto zeros = static_cast<std::size_t>(-exponent - 1);
    std::memset(out, '0', zeros);
    return Put(out + zeros, all);
  }
  const auto whole = static_cast<std::size_t>(exponent) + 1;
  if (count <= whole) {
    out = Put(out, all);
    std::memset(out, '0', whole - count);
    return out + (whole - count);
  }
  out = Put(out, all.substr(0, whole));
  *out++ = '.';
  return Put(out, all.substr(whole));
}

void AppendFloatText(std::string& out, float value) {
  char text[kFloatTextBound];
  out.append(text, static_cast<std::size_t>(WriteFloatText(text, value) - text));
}

}  // namespace varnholt::writer
