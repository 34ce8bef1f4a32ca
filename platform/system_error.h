// The system's own words for a failure, for error texts such as
// "open token.txt: Permission denied" on Linux and "open token.txt: The
// process cannot access the file because it is being used by another
// process." on Windows. Safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include "error/error.h"

namespace varnholt::platform {

// The C library's text for an errno value.
std::string ErrnoText(int error_number);

// "<operation> <path>: <ErrnoText(error_number)>".
Error ErrnoError(std::string_view operation, std::string_view path, int error_number);

#ifdef _WIN32
// The system's sentence for a Windows error code (GetLastError()), as UTF-8 on
// one line: in English where the system has it, else in the system's own
// language; "error <code>" when the system has no text for the code. The
// sentence keeps its final period.
std::string SystemErrorText(unsigned long code);

// "<operation> <path>: <SystemErrorText(code)>".
Error SystemError(std::string_view operation, std::string_view path, unsigned long code);
#endif

}  // namespace varnholt::platform
