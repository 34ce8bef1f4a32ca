// The name under which Windows is asked for a file that the program knows by
// a UTF-8 path (Windows only).
//
// A path whose full form is shorter than MAX_PATH reaches the system exactly
// as given, so it means what it means to every other Windows program (device
// names, "C:" alone, forward slashes). A longer one goes in the \\?\ form that
// every file function accepts whatever its length: absolute, backslashes only,
// "." and ".." resolved. Paths already in the \\?\ or \\.\ form pass unchanged.
// Pure but for the current directory, which a relative path is resolved
// against; any thread.
#pragma once

#include <string>
#include <string_view>

#include "error/error.h"

namespace varnholt::platform {

// Fails, with the system's sentence for ERROR_NO_UNICODE_TRANSLATION, on bytes
// that are not UTF-8: such a path names no file.
ErrorOr<std::wstring> SystemPath(std::string_view path);

}  // namespace varnholt::platform
