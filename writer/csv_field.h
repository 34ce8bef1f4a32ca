// One field of a comma-separated row, enclosed in double quotes only where a
// reader needs them: the field holds a comma, quote, carriage return or line
// feed, begins with Unicode white space, or is exactly "\." (which some
// database loaders read as an end marker). Inside quotes each quote is
// doubled. An empty field is written as nothing. Pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace varnholt::writer {

// The most bytes a field of size bytes can take once written.
constexpr std::size_t CsvFieldBound(std::size_t size) { return 2 * size + 2; }
// Bytes past that room that WriteCsvField may read (never write).
inline constexpr std::size_t kCsvFieldSlack = 16;

// Whether the field (not empty; kCsvFieldSlack bytes past it may be read)
// needs quotes.
bool NeedsQuotes(std::string_view field);

// Writes field quoted; out has room for CsvFieldBound(field.size()) bytes.
char* WriteQuotedCsvField(char* out, std::string_view field);

// Writes field at out, which has room for CsvFieldBound(field.size()) bytes
// and kCsvFieldSlack more that may be read; returns the end of what was
// written.
inline char* WriteCsvField(char* out, std::string_view field) {
  const std::size_t size = field.size();
  // Most fields are short: copied without a call, by two overlapping moves.
  if (size >= 8 && size <= 16) {
    std::uint64_t head, tail;
    std::memcpy(&head, field.data(), 8);
    std::memcpy(&tail, field.data() + size - 8, 8);
    std::memcpy(out, &head, 8);
    std::memcpy(out + size - 8, &tail, 8);
  } else if (size >= 4 && size < 8) {
    std::uint32_t head, tail;
    std::memcpy(&head, field.data(), 4);
    std::memcpy(&tail, field.data() + size - 4, 4);
    std::memcpy(out, &head, 4);
    std::memcpy(out + size - 4, &tail, 4);
  } else if (size != 0) {
    std::memcpy(out, field.data(), size);
  } else {
    return out;
  }
  // The copy is looked at, where the bytes past it are ours to read.
  if (!NeedsQuotes(std::string_view(out, size))) return out + size;
  return WriteQuotedCsvField(out, field);
}

void AppendCsvField(std::string& out, std::string_view field);

}  // namespace varnholt::writer
