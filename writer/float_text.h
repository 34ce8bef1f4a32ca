// The text form of a single-precision number in the result file: the shortest
// digits that read back to the same float, in plain notation when the decimal
// exponent is from -4 to 5 and as "1.5e+06" otherwise. Pure.
#pragma once

#include <cstddef>
#include <string>

namespace varnholt::writer {

// The most bytes a float text takes.
inline constexpr std::size_t kFloatTextBound = 32;

// Writes the text at out, which has room for kFloatTextBound bytes; returns
// the end of what was written.
char* WriteFloatText(char* out, float value);

void AppendFloatText(std::string& out, float value);

}  // namespace varnholt::writer
