/*
 * Pins down the result file's float text: digits, notation, special values and the way back. A
 * table fixes exact texts at the edges, and a sweep over bit patterns then checks that parsing a
 * text gives the same float.
 */
#include "writer/float_text.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

namespace varnholt::writer {
namespace {

std::string Text(float value) {
  std::string out;
  AppendFloatText(out, value);
  return out;
}

// The notation turns on the decimal exponent: 999999 (exponent 5) stays plain and 1e6 does not;
// 0.0001 (exponent -4) stays plain and 1e-5 does not.
TEST(FloatTextTest, ShortestDigitsInTheRightNotation) {
  struct Case {
    float value;
    const char* text;
  } cases[] = {
      {0.0f, "0"},
      {-0.0f, "-0"},
      {0.1f, "0.1"},
      {1.0f / 3.0f, "0.33333334"},
      {1.5f, "1.5"},
      {12.0f, "12"},
      {-2.5f, "-2.5"},
      {100000.0f, "100000"},
      {123456.0f, "123456"},
      {999999.0f, "999999"},
      {1e6f, "1e+06"},
      {1234567.0f, "1.234567e+06"},
      {16777216.0f, "1.6777216e+07"},
      {0.0001f, "0.0001"},
      {0.00012345f, "0.00012345"},
      {1e-5f, "1e-05"},
      {-1.5e-7f, "-1.5e-07"},
      {FLT_MAX, "3.4028235e+38"},
      {std::numeric_limits<float>::denorm_min(), "1e-45"},
      {FLT_MIN, "1.1754944e-38"},
      {16.5f, "16.5"},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(c.value), c.text) << c.text;
}

TEST(FloatTextTest, NonFiniteValues) {
  EXPECT_EQ(Text(std::numeric_limits<float>::infinity()), "+Inf");
  EXPECT_EQ(Text(-std::numeric_limits<float>::infinity()), "-Inf");
  EXPECT_EQ(Text(std::nanf("")), "NaN");
}

TEST(FloatTextTest, EveryTextReadsBackToTheSameFloat) {
  // A spread of bit patterns across all exponents.
  for (std::uint32_t bits = 1; bits < 0x7F800000u; bits += 0x000F4243u) {
    // The step, 1000003, takes about eight samples from each exponent's 2^23 patterns; the loop
    // ends before 0x7F800000, the bits of infinity.
    float value;
    std::memcpy(&value, &bits, sizeof value);
    std::string text = Text(value);
    EXPECT_EQ(std::strtof(text.c_str(), nullptr), value) << text;
  }
}

}  // namespace
}  // namespace varnholt::writer
