// Appends one field of a comma-separated row, enclosed in double quotes only
// where a reader needs them: the field holds a comma, quote, carriage return
// or line feed, begins with Unicode white space, or is exactly "\." (which some
// database loaders read as an end marker). An empty field is written as
// nothing. Pure.
#pragma once

#include <string>
#include <string_view>

namespace varnholt::writer {

bool FieldNeedsQuotes(std::string_view field);

void AppendCsvField(std::string& out, std::string_view field);

}  // namespace varnholt::writer
