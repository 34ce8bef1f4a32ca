// The names of the new files that a FileReplacement writes beside its target
// (".varnholt-<process id>-<count>.tmp"), and the reading of such a name back.
//
// A name holds nothing of the target's own name, so it is short enough for
// any folder that holds the target, and its pattern marks it as this
// program's: a file of that pattern whose process has ended is what a killed
// run left, and the next run into the folder removes it. Pure, any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnholt::platform {

// folder: empty, or a folder's path ending in its separator.
std::string TemporaryName(std::string_view folder, std::uint32_t process, std::uint32_t count);

// TemporaryName with this process's next count: a name no earlier call of
// the process gave.
std::string NextTemporaryName(std::string_view folder, std::uint32_t process);

// The process that named a file by TemporaryName (name without a folder);
// nothing for any other name.
std::optional<std::uint32_t> TemporaryNameOwner(std::string_view name);

}  // namespace varnholt::platform
