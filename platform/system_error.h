// The system's own words for a failure, for error texts such as
// "open token.txt: Permission denied". Safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include "error/error.h"

namespace varnholt::platform {

// The C library's text for an errno value.
std::string ErrnoText(int error_number);

// "<operation> <path>: <ErrnoText(error_number)>".
Error ErrnoError(std::string_view operation, std::string_view path, int error_number);

}  // namespace varnholt::platform
