// A count written for people: its digits in groups of three, from the right,
// with a separator the caller chooses (a comma on the terminal, a no-break
// space in the window). Pure function; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace varnholt::text {

// GroupDigits(1234567, ",") == "1,234,567"
std::string GroupDigits(std::uint64_t value, std::string_view separator);

}  // namespace varnholt::text
