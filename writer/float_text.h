// The text form of a single-precision number in the result file: the shortest
// digits that read back to the same float, in plain notation when the decimal
// exponent is from -4 to 5 and as "1.5e+06" otherwise. Pure.
#pragma once

#include <string>

namespace varnholt::writer {

void AppendFloatText(std::string& out, float value);

}  // namespace varnholt::writer
