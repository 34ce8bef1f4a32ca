/*
 * Writes a count as grouped decimal text, alone or before its English word.
 */
#include "text/digit_groups.h"

namespace varnholt::text {

std::string GroupDigits(std::uint64_t value, std::string_view separator) {
  const std::string digits = std::to_string(value);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // Counts the digits still to write: 1234567 gets separators at i = 1 (six left) and i = 4
    // (three left).
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += separator;
    grouped += digits[i];
  }
  return grouped;
}

std::string CountInEnglish(std::uint64_t count, std::string_view one, std::string_view many) {
  return GroupDigits(count, ",") + " " + std::string(count == 1 ? one : many);
}

}  // namespace varnholt::text
