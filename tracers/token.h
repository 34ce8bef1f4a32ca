// The access token file, "token.txt" in the current working directory.
//
// Get, GetChecked, GetForSending and Store are the only code that touches the
// file. No copy of the token is kept: every user calls one of the Get
// functions when it needs the token, so a change made by Store or by hand
// counts from the next use. The file holds the token's bytes exactly: nothing
// is trimmed, added or decoded, and only GetForSending judges them. Reading
// never waits: a FIFO named token.txt is looked at, not read. No locks;
// callers never overlap (the control panel disables its token controls during
// a job).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "error/error.h"

namespace varnholt::tracers {

inline constexpr std::string_view kTokenFileName = "token.txt";
// The most a token file may hold.
inline constexpr std::size_t kMaxTokenFileSize = std::size_t{64} << 10;

// The whole content of the token file; empty when it is missing, empty or
// unreadable for any reason (there is no token then), and when GetChecked
// refuses it.
std::string Get();

// The same, but a file that cannot be a token file is refused: one that is
// not a regular file (a FIFO, a device, a folder: "token.txt is not a regular
// file") or one larger than kMaxTokenFileSize ("token.txt is larger than 64
// KiB, more than any token"). For the steps that send the token.
ErrorOr<std::string> GetChecked();

// Why GetForSending refused the token.
struct TokenRefusal {
  enum class Kind {
    kFile,         // the file cannot be a token file: GetChecked's error
    kHeaderValue,  // the token cannot stand as a header's value
  };
  Kind kind;
  Error error;
};

// GetChecked's content, read to be sent as a header's value: also refused
// (kHeaderValue, "invalid header field value for \"Authorization\"") when it
// holds a control character other than tab, the test a browser-grade client
// applies. A line end left at the end of the file is the usual one.
ErrorOr<std::string, TokenRefusal> GetForSending();

// Whether path names the token file itself, however it names it: a link to
// it, a path through other folders, another hard link of it, on Windows
// another case (platform::IsSameFile). False when there is no token file. An
// input list that is the token file is refused before anything is sent: its
// lines would go out as numbers, each paid for, and the token would stand in
// clear in the result file, which users pass around.
bool IsTokenFile(std::string_view path);

// Replaces the token file's content with token, creating the file readable and
// writable by its owner only. The error is the file system's, unprefixed.
ErrorOr<void> Store(std::string_view token);

}  // namespace varnholt::tracers
