// Test support: a JSON text with a space after every '{' that stands outside
// a string. Such a text means the same; its objects are no longer in the
// compact shape that the lookup service writes, so the decoder reads them by
// its general rules. Header only (the fuzzers use it too). Pure.
#pragma once

#include <string>
#include <string_view>

namespace varnholt::testing {

inline std::string SpacedJson(std::string_view body) {
  std::string spaced;
  bool in_string = false;
  for (std::size_t i = 0; i < body.size(); ++i) {
    spaced += body[i];
    if (in_string) {
      if (body[i] == '\\') {
        if (++i < body.size()) spaced += body[i];
      } else if (body[i] == '"') {
        in_string = false;
      }
    } else if (body[i] == '"') {
      in_string = true;
    } else if (body[i] == '{') {
      spaced += ' ';
    }
  }
  return spaced;
}

}  // namespace varnholt::testing
