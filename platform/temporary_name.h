// The names of the new files that a FileReplacement writes beside its target
// (".varnholt-<process id>-<16 hex digits>.tmp"), and the reading of such a
// name back.
//
// A name holds nothing of the target's own name, so it is short enough for
// any folder that holds the target, and its pattern marks it as this
// program's: a file of that pattern whose process has ended is what a killed
// run left, and the next run into the folder removes it (when it is the
// user's own). The hex digits are 64 bits from the system's random source,
// so that nobody can lay a file or a link at the name a run will take. Pure
// apart from NextTemporaryName; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "error/error.h"

namespace varnholt::platform {

// folder: empty, or a folder's path ending in its separator.
std::string TemporaryName(std::string_view folder, std::uint32_t process, std::uint64_t random);

// TemporaryName with fresh random bits (platform/random.h).
ErrorOr<std::string> NextTemporaryName(std::string_view folder, std::uint32_t process);

// The process that named a file by TemporaryName (name without a folder);
// nothing for any other name.
std::optional<std::uint32_t> TemporaryNameOwner(std::string_view name);

}  // namespace varnholt::platform
