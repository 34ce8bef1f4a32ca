// Names that Windows cannot give to an ordinary file, found before anything
// is done with them: a result written to "NUL.csv" would be thrown away by
// the NUL device, and one written to "data:x.csv" would go into a hidden
// stream of the file "data".
//
// The rule is the same text rule on every platform; whether it is applied is
// the platform's matter (kRefuseWindowsNames): on Linux these are ordinary
// names. Both "/" and "\" separate path elements. Pure; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace varnholt::path {

struct WindowsNameTrouble {
  enum Kind { kDevice, kCharacter };
  Kind kind;
  // The device's name in capitals ("NUL", "COM¹"), or the character (":").
  std::string_view what;

  friend bool operator==(const WindowsNameTrouble&, const WindowsNameTrouble&) = default;
};

#ifdef _WIN32
inline constexpr bool kRefuseWindowsNames = true;
#else
inline constexpr bool kRefuseWindowsNames = false;
#endif

namespace windows_name_internal {

// Every device name that Windows reserves in every folder. COM0 and LPT0 and
// the superscript digits (in UTF-8) are on Microsoft's list too.
inline constexpr std::array<std::string_view, 30> kDevices = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM0",      "COM1",      "COM2",      "COM3",      "COM4",      "COM5",
    "COM6", "COM7", "COM8", "COM9", "COM\u00b9", "COM\u00b2", "COM\u00b3", "LPT0",      "LPT1",      "LPT2",
    "LPT3", "LPT4", "LPT5", "LPT6", "LPT7",      "LPT8",      "LPT9",      "LPT\u00b9", "LPT\u00b2", "LPT\u00b3",
};

constexpr bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

constexpr bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace windows_name_internal

// The first reason found why Windows would not take path as an ordinary
// file's name, if any:
// - its last element is a device name: one of kDevices in any case, with any
//   extension after the first dot, and with spaces before that dot or at the
//   end ("nul.csv", "Com1.tar.csv", "NUL .csv", "aux. ");
// - it holds ':' anywhere but in a drive prefix ("C:") at the very start, or
//   one of < > " | ? *, which no Windows file name may hold. The system's
//   own prefixes \\?\ and \\.\ at the start are not looked at.
constexpr std::optional<WindowsNameTrouble> FindWindowsNameTrouble(std::string_view path) {
  using namespace windows_name_internal;
  std::string_view rest = path;
  if (rest.starts_with("\\\\?\\") || rest.starts_with("\\\\.\\")) rest.remove_prefix(4);
  if (rest.size() >= 2 && rest[1] == ':' && IsAsciiLetter(rest[0])) rest.remove_prefix(2);

  std::string_view last = rest;
  if (const auto separator = last.find_last_of("/\\"); separator != std::string_view::npos) {
    last.remove_prefix(separator + 1);
  }
  std::string_view base = last.substr(0, last.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  for (std::string_view device : kDevices) {
    if (SameIgnoringAsciiCase(base, device)) return WindowsNameTrouble{WindowsNameTrouble::kDevice, device};
  }

  constexpr std::string_view kForbidden = ":<>\"|?*";
  if (const auto found = rest.find_first_of(kForbidden); found != std::string_view::npos) {
    return WindowsNameTrouble{WindowsNameTrouble::kCharacter, kForbidden.substr(kForbidden.find(rest[found]), 1)};
  }
  return std::nullopt;
}

}  // namespace varnholt::path
