#include "writer/float_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace varnholt::writer {

char* WriteFloatText(char* out, float value) {
  auto put = [&](std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
  };
  if (std::isnan(value)) return put("NaN");
  if (std::isinf(value)) return put(value > 0 ? "+Inf" : "-Inf");
  // The shortest digits that read back to the same float, laid out as printf's
  // %g lays them out: plain for a decimal exponent from -4 to 5, "1.5e+06"
  // otherwise, which is exactly the result file's rule.
  return std::to_chars(out, out + kFloatTextBound, value, std::chars_format::general).ptr;
}

void AppendFloatText(std::string& out, float value) {
  char text[kFloatTextBound];
  out.append(text, static_cast<std::size_t>(WriteFloatText(text, value) - text));
}

}  // namespace varnholt::writer
