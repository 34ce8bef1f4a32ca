// The busy look's counts as the panel words them: how many numbers have been
// sent of how many, and how many records have come back.
//
// Thousands are grouped by a no-break space (U+00A0), so a line that wraps
// never splits a number, and the nouns agree with their numbers. Pure
// functions; any thread.
#pragma once

#include <cstdint>
#include <string>

#include "tracers/trace_progress.h"

namespace varnholt::gui {

// The separator between groups of three digits.
inline constexpr const char* kThousandsSeparator = "\xC2\xA0";

// 1234567 -> "1 234 567", with no-break spaces.
std::string GroupThousands(std::uint64_t value);

// "Отправлено 350 000 из 1 000 000 номеров"
std::string SentText(const tracers::TraceCounts& counts);
// "Получено 120 000 записей"
std::string ReceivedText(const tracers::TraceCounts& counts);

}  // namespace varnholt::gui
