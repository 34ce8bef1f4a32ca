// The fake lookup service's answer for a request body: one record per line of
// the body, in one of three shapes.
//
// - tidy: compact JSON, every member in the order of the record description,
//   plain ASCII texts and a short cost, as the service is known to write it;
// - varied: compact, one record a line, keys in the usual order, but texts as
//   real data brings them: escapes (\" \\ \r \n \t), Cyrillic written as
//   \u0420-style escapes, texts a CSV must quote (commas, quotes, CR, LF,
//   CRLF, leading and trailing blanks, "\."), costs with up to 16 significant
//   digits, lists of 0 to 2 items;
// - pretty: the varied answer's records, indented, every object's members in
//   reverse order and unknown keys with nested values among them: the same
//   records for a decoder, the same result file.
// Pure; the same body always gives the same bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace varnholt::tools {

enum class Shape { kTidy, kVaried, kPretty };

// The JSON answer for a request body: one record per line, fields derived
// from the number and its place. record_ends, when given, gets the offset
// just past each record's closing brace.
std::string RecordsJson(std::string_view body, std::vector<std::size_t>* record_ends = nullptr,
                        Shape shape = Shape::kTidy);

}  // namespace varnholt::tools
