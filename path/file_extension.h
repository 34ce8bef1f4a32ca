// The file extension of a path: from the last dot of its last element to the
// end, dot included; empty when the last element has no dot. Both "/" and "\"
// separate elements, on every platform, because users type either. Pure.
#pragma once

#include <string_view>

namespace varnholt::path {

constexpr std::string_view FileExtension(std::string_view path) {
  for (std::size_t i = path.size(); i > 0; --i) {
    char c = path[i - 1];
    if (c == '.') return path.substr(i - 1);
    if (c == '/' || c == '\\') break;
  }
  return {};
}

}  // namespace varnholt::path
