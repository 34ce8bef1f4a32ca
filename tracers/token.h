// The access token file, "token.txt" in the current working directory.
//
// Get and Store are the only code that touches the file. No copy of the token
// is kept: every user calls Get when it needs the token, so a change made by
// Store or by hand counts from the next use. The file holds the token's bytes
// exactly: nothing is trimmed, added, decoded or checked. No locks; callers
// never overlap (the control panel disables its token controls during a job).
#pragma once

#include <string>
#include <string_view>

#include "error/error.h"

namespace varnholt::tracers {

inline constexpr std::string_view kTokenFileName = "token.txt";

// The whole content of the token file; empty when it is missing, empty or
// unreadable for any reason (there is no token then).
std::string Get();

// Replaces the token file's content with token, creating the file readable and
// writable by its owner only. The error is the file system's, unprefixed.
ErrorOr<void> Store(std::string_view token);

}  // namespace varnholt::tracers
