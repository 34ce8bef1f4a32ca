// Semicolon-separated input of any shape must never crash the reader, must
// read the same however the stream is cut into reads, and, when it holds no
// quote at all, must agree with a plain split into lines and fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "table/readers.h"
#include "testing/byte_sources.h"

namespace {

using varnholt::table::NumberList;

// The result as one comparable text: the entries, or the error.
std::string Outcome(const varnholt::ErrorOr<NumberList>& list) {
  if (list.IsError()) return "error: " + list.GetError().Text();
  std::string text;
  for (const std::string& entry : list.Value()) {
    text += std::to_string(entry.size());
    text += ':';
    text += entry;
  }
  return text;
}

// Without quotes a record is one line: split it by hand.
std::string QuotelessOutcome(std::string_view bytes) {
  NumberList list;
  std::size_t fields = 0;
  std::size_t line_number = 0;
  while (!bytes.empty()) {
    ++line_number;
    std::size_t feed = bytes.find('\n');
    std::string_view line = bytes.substr(0, feed);
    bytes.remove_prefix(feed == std::string_view::npos ? bytes.size() : feed + 1);
    if (line.size() >= varnholt::table::kMaxTextLine) {
      return "error: read n.csv: record on line " + std::to_string(line_number) + " is longer than 65536 bytes";
    }
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    std::size_t count = 1;
    for (char c : line) count += c == ';';
    if (fields == 0) {
      fields = count;
    } else if (count != fields) {
      return "error: record on line " + std::to_string(line_number) + ": wrong number of fields";
    }
    list.emplace_back(line.substr(0, line.find(';')));
  }
  return Outcome(list);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t chunk = data[0] % 16 + 1;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  varnholt::testing::MemorySource whole(bytes);
  std::string expected = Outcome(varnholt::table::ParseCsv(whole, "n.csv"));
  varnholt::testing::MemorySource pieces(bytes, chunk);
  if (Outcome(varnholt::table::ParseCsv(pieces, "n.csv")) != expected) std::abort();

  if (bytes.find('"') == std::string_view::npos && QuotelessOutcome(bytes) != expected) std::abort();
  return 0;
}
