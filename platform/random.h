// Bits from the operating system's random source (getrandom or /dev/urandom;
// BCryptGenRandom on Windows), for names that another local user cannot
// guess ahead. Any thread.
#pragma once

#include <cstdint>

#include "error/error.h"

namespace varnholt::platform {

// 64 bits that nobody can foretell; an error only where the system has no
// random source at all.
ErrorOr<std::uint64_t> RandomBits();

}  // namespace varnholt::platform
