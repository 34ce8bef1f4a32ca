#include "platform/temporary_name.h"

#include <atomic>
#include <charconv>

namespace varnholt::platform {
namespace {

constexpr std::string_view kPrefix = ".varnholt-";
constexpr std::string_view kSuffix = ".tmp";

// A whole decimal number without sign or leading zeros that fits 32 bits.
std::optional<std::uint32_t> Number(std::string_view digits) {
  if (digits.empty() || (digits.size() > 1 && digits.front() == '0')) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string TemporaryName(std::string_view folder, std::uint32_t process, std::uint32_t count) {
  std::string name(folder);
  name += kPrefix;
  name += std::to_string(process);
  name += '-';
  name += std::to_string(count);
  name += kSuffix;
  return name;
}

std::string NextTemporaryName(std::string_view folder, std::uint32_t process) {
  static std::atomic<std::uint32_t> counter{0};
  return TemporaryName(folder, process, counter.fetch_add(1, std::memory_order_relaxed));
}

std::optional<std::uint32_t> TemporaryNameOwner(std::string_view name) {
  if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return std::nullopt;
  name.remove_prefix(kPrefix.size());
  name.remove_suffix(kSuffix.size());
  const auto dash = name.find('-');
  if (dash == std::string_view::npos || !Number(name.substr(dash + 1))) return std::nullopt;
  const auto process = Number(name.substr(0, dash));
  if (!process || *process == 0) return std::nullopt;
  return process;
}

}  // namespace varnholt::platform
