#include "writer/csv_field.h"

#include "text/unicode.h"

namespace varnholt::writer {

bool FieldNeedsQuotes(std::string_view field) {
  if (field.empty()) return false;
  if (field == "\\.") return true;
  for (char c : field) {
    if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
  }
  return text::StartsWithWhiteSpace(field);
}

void AppendCsvField(std::string& out, std::string_view field) {
  if (!FieldNeedsQuotes(field)) {
    out += field;
    return;
  }
  out += '"';
  for (std::size_t quote; (quote = field.find('"')) != std::string_view::npos;) {
    out += field.substr(0, quote + 1);
    out += '"';
    field.remove_prefix(quote + 1);
  }
  out += field;
  out += '"';
}

}  // namespace varnholt::writer
