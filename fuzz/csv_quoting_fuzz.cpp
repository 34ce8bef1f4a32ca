// Property: a row of arbitrary fields, as the result writer quotes them, reads
// back to exactly the same fields with an RFC 4180 reader, and the row
// writer's shortcuts for a field in a std::string write the same bytes. The reader here is
// the plain RFC grammar, deliberately independent of the writer's code.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "writer/csv_field.h"

namespace {

// Reads one record that ends in "\n" and must be the whole input.
bool ReadRecord(std::string_view in, std::vector<std::string>& fields) {
  std::size_t at = 0;
  for (;;) {
    std::string field;
    if (at < in.size() && in[at] == '"') {
      ++at;
      for (;;) {
        if (at >= in.size()) return false;
        if (in[at] == '"') {
          if (at + 1 < in.size() && in[at + 1] == '"') {
            field += '"';
            at += 2;
            continue;
          }
          ++at;
          break;
        }
        field += in[at++];
      }
    } else {
      while (at < in.size() && in[at] != ',' && in[at] != '\n') {
        if (in[at] == '"' || in[at] == '\r') return false;  // RFC 4180 forbids both unquoted
        field += in[at++];
      }
    }
    fields.push_back(std::move(field));
    if (at >= in.size()) return false;
    if (in[at] == '\n') return at + 1 == in.size();
    if (in[at] != ',') return false;
    ++at;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Fields are separated by NUL bytes in the fuzzer's input.
  std::vector<std::string> fields(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      fields.emplace_back();
    } else {
      fields.back() += static_cast<char>(data[i]);
    }
  }
  std::string row;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) row += ',';
    const std::size_t start = row.size();
    varnholt::writer::AppendCsvField(row, fields[i]);
    // The row writer's own way with a field kept in a std::string writes the same.
    std::string written(varnholt::writer::CsvFieldBound(fields[i].size()) + varnholt::writer::kCsvFieldOverrun, '\0');
    written.resize(
        static_cast<std::size_t>(varnholt::writer::WriteCsvField(written.data(), fields[i]) - written.data()));
    if (std::string_view(row).substr(start) != written) std::abort();
  }
  row += '\n';
  std::vector<std::string> read_back;
  if (!ReadRecord(row, read_back) || read_back != fields) std::abort();
  return 0;
}
