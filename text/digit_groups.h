// A count written for people: its digits in groups of three, from the right,
// with a separator the caller chooses (a comma on the terminal, a no-break
// space in the window); and in English, with the words that agree with it,
// as the command line writes its counts (the panel's Russian ones are
// gui/job/count_text.h). Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace varnholt::text {

// GroupDigits(1234567, ",") == "1,234,567"
std::string GroupDigits(std::uint64_t value, std::string_view separator);

// The count grouped by commas, a blank, then one when it is 1, else many:
// CountInEnglish(1234, "record", "records") == "1,234 records".
std::string CountInEnglish(std::uint64_t count, std::string_view one, std::string_view many);

}  // namespace varnholt::text
