// UTF-8 <-> UTF-16 for the Windows system calls (Windows only).
//
// The program's texts are UTF-8; Windows names files and arguments in UTF-16.
// Paths are converted strictly, so a byte sequence that is not UTF-8 is an
// error instead of silently naming another file. Texts that come from Windows
// (arguments, chosen paths) are converted leniently: a lone surrogate becomes
// U+FFFD, and the file that then cannot be found says so in its own error.
// Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

#include "error/error.h"

namespace varnholt::platform {

// Fails on bytes that are not UTF-8.
ErrorOr<std::wstring> ToUtf16(std::string_view utf8);

// Never fails; unpaired surrogates become U+FFFD.
std::string ToUtf8(std::wstring_view utf16);

}  // namespace varnholt::platform
