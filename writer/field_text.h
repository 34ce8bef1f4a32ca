// The text form of one leaf field of a record, written in one place for both
// users: the result file's rows (csv_row.h, which CSV-quotes it where needed)
// and the flattened texts (flatten.h: getRow, collectValues). A flag is
// "true" or "false", a text is itself, a list is "[a,b]" (items joined by ","
// and not escaped, "[]" when empty), a single is its float text
// (float_text.h). The writers put bytes at a pointer with room enough, as the
// row writer needs; AppendFieldText gives the same bytes to a std::string.
// Pure.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "writer/float_text.h"

namespace varnholt::writer {

// Copies text to out; returns the end.
inline char* PutText(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// The room WriteBoolText needs.
inline constexpr std::size_t kBoolTextRoom = 5;

// Writes "true" or "false" at out, which has room for kBoolTextRoom bytes:
// five bytes either way, one fixed-size copy (after "true" the fifth byte is
// garbage, for whatever follows to overwrite).
inline char* WriteBoolText(char* out, bool value) {
  std::memcpy(out, value ? "true" : "false", kBoolTextRoom);
  return out + (value ? 4 : 5);
}

// The most bytes a list's text takes: a comma is counted for every item, one
// more than the text has when there are items, which spares a branch.
inline std::size_t ListTextBound(const std::vector<std::string>& items) {
  std::size_t bound = 2;
  for (const auto& item : items) bound += item.size() + 1;
  return bound;
}

// Writes the list's text at out, which has room for ListTextBound(items)
// bytes, each item put by put_item(out, item), which returns the end of what
// it wrote; returns the end. The row writer puts items with their quotes
// doubled inside a quoted field (csv_field.h: WriteCsvList).
template <typename PutItem>
char* WriteListText(char* out, const std::vector<std::string>& items, PutItem&& put_item) {
  *out++ = '[';
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) *out++ = ',';
    out = put_item(out, items[i]);
  }
  *out++ = ']';
  return out;
}

inline char* WriteListText(char* out, const std::vector<std::string>& items) {
  return WriteListText(out, items, [](char* at, std::string_view item) { return PutText(at, item); });
}

// Appends the text form of value, a leaf field of one of the four kinds.
template <typename Value>
void AppendFieldText(std::string& out, const Value& value) {
  if constexpr (std::is_same_v<Value, bool>) {
    char text[kBoolTextRoom];
    out.append(text, static_cast<std::size_t>(WriteBoolText(text, value) - text));
  } else if constexpr (std::is_same_v<Value, float>) {
    AppendFloatText(out, value);
  } else if constexpr (std::is_same_v<Value, std::string>) {
    out += value;
  } else {
    static_assert(std::is_same_v<Value, std::vector<std::string>>,
                  "a leaf field is a flag, a single, a text or a list");
    // Exactly the text's size: the bound less its spare comma.
    const std::size_t used = out.size();
    out.resize(used + ListTextBound(value) - (value.empty() ? 0 : 1));
    WriteListText(out.data() + used, value);
  }
}

}  // namespace varnholt::writer
