// The names under which the rows of a run that did not finish are kept, in
// the order they are tried in a folder: the output's own name with
// ".partial" before its ".csv" ("out.csv": "out.partial.csv", then
// "out.partial-2.csv", "out.partial-3.csv"...), or, where that name is longer
// than the folder takes, a short one of the run's start
// ("varnholt-partial-20261216-200307.csv", then "...-200307-2.csv"). A kept
// file never takes a name that is taken, so each try is a new name.
//
// Where a path's folder ends: at its last "/" (on Windows also "\", and a
// drive's ":" when there is no separator: "C:out.csv"). Pure; any thread.
#pragma once

#include <string>
#include <string_view>

#include "path/windows_name.h"

namespace varnholt::path {

// A moment as the calendar and the clock on the wall show it.
struct CivilTime {
  int year = 1970, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
};

// The folder part of a path, its last separator included ("dir/" of
// "dir/out.csv", "C:" of "C:out.csv" on Windows); empty for a bare name.
inline std::string_view FolderPart(std::string_view path, bool windows = kRefuseWindowsNames) {
  auto end = path.find_last_of(windows ? std::string_view("/\\") : std::string_view("/"));
  if (end == std::string_view::npos && windows && path.size() >= 2 && path[1] == ':') end = 1;
  return end == std::string_view::npos ? std::string_view() : path.substr(0, end + 1);
}

// The last element of a path: what FolderPart leaves.
inline std::string_view NamePart(std::string_view path, bool windows = kRefuseWindowsNames) {
  return path.substr(FolderPart(path, windows).size());
}

// The number-th name (from 1) for the rows kept of output, in output's own
// folder: "dir/out.csv" gives "dir/out.partial.csv", then
// "dir/out.partial-2.csv". For a name that ends in ".csv".
inline std::string KeptName(std::string_view output, unsigned number) {
  constexpr std::string_view kCsv = ".csv";
  std::string name(output.ends_with(kCsv) ? output.substr(0, output.size() - kCsv.size()) : output);
  name += ".partial";
  if (number > 1) {
    name += '-';  // apart: GCC 12 at -O3 sees a false overlap in "-" + std::to_string(n)
    name += std::to_string(number);
  }
  name += kCsv;
  return name;
}

// The number-th short name (from 1), of the run's start:
// "varnholt-partial-20261216-200307.csv", then "varnholt-partial-20261216-200307-2.csv".
inline std::string ShortKeptName(const CivilTime& started, unsigned number) {
  auto digits = [](int value, int width) {
    std::string text = std::to_string(value);
    return std::string(text.size() < static_cast<std::size_t>(width) ? width - text.size() : 0, '0') + text;
  };
  std::string name = "varnholt-partial-" + digits(started.year, 4) + digits(started.month, 2) + digits(started.day, 2) +
                     "-" + digits(started.hour, 2) + digits(started.minute, 2) + digits(started.second, 2);
  if (number > 1) {
    name += '-';  // apart: GCC 12 at -O3 sees a false overlap in "-" + std::to_string(n)
    name += std::to_string(number);
  }
  return name + ".csv";
}

}  // namespace varnholt::path
