#include "writer/float_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace varnholt::writer {

void AppendFloatText(std::string& out, float value) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value > 0 ? "+Inf" : "-Inf";
    return;
  }
  // to_chars gives the shortest round-trip digits; only the layout is ours.
  char scientific[32];
  auto [end, error] = std::to_chars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific);
  (void)error;  // 32 bytes always hold a float
  std::string_view text(scientific, static_cast<std::size_t>(end - scientific));

  if (text.front() == '-') {
    out += '-';
    text.remove_prefix(1);
  }
  std::size_t e_at = text.find('e');
  std::string_view mantissa = text.substr(0, e_at);
  std::string_view exponent_text = text.substr(e_at + 1);  // "+06", "-05"
  int exponent = 0;
  std::from_chars(exponent_text.data() + (exponent_text.front() == '+' ? 1 : 0),
                  exponent_text.data() + exponent_text.size(), exponent);

  char digits[16];
  std::size_t count = 0;
  for (char c : mantissa) {
    if (c != '.') digits[count++] = c;
  }
  std::string_view all(digits, count);

  if (exponent < -4 || exponent > 5) {
    out += all.front();
    if (count > 1) {
      out += '.';
      out += all.substr(1);
    }
    out += 'e';
    out += exponent_text;
    return;
  }
  if (exponent < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += all;
    return;
  }
  auto whole = static_cast<std::size_t>(exponent) + 1;
  if (count <= whole) {
    out += all;
    out.append(whole - count, '0');
  } else {
    out += all.substr(0, whole);
    out += '.';
    out += all.substr(whole);
  }
}

}  // namespace varnholt::writer
