/*
 * Builds and parses names made of a fixed prefix, a decimal process number, a dash, sixteen hex
 * digits and a fixed suffix. The writer and the reader share the constants below, and the reader
 * refuses any spelling the writer would not produce, such as upper-case hex digits.
 */
#include "platform/temporary_name.h"

#include <charconv>

#include "platform/random.h"

namespace varnholt::platform {
namespace {

constexpr std::string_view kPrefix = ".varnholt-";
constexpr std::string_view kSuffix = ".tmp";
constexpr std::size_t kRandomDigits = 16;
constexpr std::string_view kHexDigits = "0123456789abcdef";

// A whole decimal number without sign or leading zeros that fits 32 bits.
std::optional<std::uint32_t> Number(std::string_view digits) {
  if (digits.empty() || (digits.size() > 1 && digits.front() == '0')) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // from_chars stops at the first character that is no digit, so "12x" leaves end short of the
  // text; 4294967296 gives an out-of-range error.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

bool IsRandomPart(std::string_view digits) {
  return digits.size() == kRandomDigits && digits.find_first_not_of(kHexDigits) == std::string_view::npos;
}

}  // namespace

std::string TemporaryName(std::string_view folder, std::uint32_t process, std::uint64_t random) {
  std::string name(folder);
  name += kPrefix;
  name += std::to_string(process);
  name += '-';
  // Highest four bits first, with leading zeros kept: the shifts 60, 56 and so on to 0 make 16
  // digits, the count IsRandomPart demands.
  for (int shift = 60; shift >= 0; shift -= 4) name += kHexDigits[(random >> shift) & 0xf];
  name += kSuffix;
  return name;
}

ErrorOr<std::string> NextTemporaryName(std::string_view folder, std::uint32_t process) {
  auto random = RandomBits();
  if (random.IsError()) return Error::Wrap("cannot make a name nobody can guess: ", random.ReleaseError());
  return TemporaryName(folder, process, random.Value());
}

std::optional<std::uint32_t> TemporaryNameOwner(std::string_view name) {
  if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return std::nullopt;
  name.remove_prefix(kPrefix.size());
  name.remove_suffix(kSuffix.size());
  const auto dash = name.find('-');
  // The first dash ends the process number, so a second one, as in "12-3-0123456789abcdef", falls
  // into the random part and is refused there.
  if (dash == std::string_view::npos || !IsRandomPart(name.substr(dash + 1))) return std::nullopt;
  const auto process = Number(name.substr(0, dash));
  if (!process || *process == 0) return std::nullopt;
  return process;
}

}  // namespace varnholt::platform
