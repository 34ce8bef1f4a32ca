// One record as one row of the result file: the text form of every leaf field
// in column order (field_text.h, the texts getRow and collectValues give),
// each written as a CSV field (quoted only where needed), separated by commas
// and ended by a line feed. Walks the record description as getHeaders and
// collectValues do, straight into the output. Pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "record/phone_trace_response.h"
#include "writer/csv_field.h"
#include "writer/field_text.h"
#include "writer/float_text.h"

namespace varnholt::writer {

// What WriteCsvRow keeps from one row to the next: the texts of the numbers
// written lately (costs recur from row to row, a service charging from a
// short price list, and making a float's text is the dearest step of a row).
// Sixty-four places, each value's own chosen by a hash of its bits; a value
// put where another stood takes its place.
class CsvRowScratch {
 public:
  // The text of value, kept or made now: kFloatTextBound bytes, of which the first size are the text.
  const char* NumberText(float value, std::size_t& size) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    Entry& entry = entries_[(bits * 0x9E3779B1u) >> (32 - kPlaceBits)];
    if (entry.size == 0 || entry.bits != bits) {
      entry.bits = bits;
      entry.size = static_cast<std::uint32_t>(WriteFloatText(entry.text, value) - entry.text);
    }
    size = entry.size;
    return entry.text;
  }

 private:
  static constexpr int kPlaceBits = 6;
  struct Entry {
    char text[kFloatTextBound] = {};
    std::uint32_t bits = 0;
    std::uint32_t size = 0;  // 0: none
  };
  Entry entries_[1 << kPlaceBits];
};

// The most bytes WriteCsvFields can take for record.
template <record::DescribedRecord Record>
std::size_t CsvFieldsBound(const Record& record) {
  std::size_t bound = 0;
  record::ForEachField<Record>([&](const auto& field) {
    const auto& value = record.*(field.member);
    using Member = std::remove_cvref_t<decltype(value)>;
    if constexpr (record::DescribedRecord<Member>) {
      bound += CsvFieldsBound(value);
    } else if constexpr (std::is_same_v<Member, bool>) {
      bound += kBoolTextRoom + 1;
    } else if constexpr (std::is_same_v<Member, float>) {
      bound += kFloatTextBound + 1;
    } else if constexpr (std::is_same_v<Member, std::string>) {
      bound += CsvFieldBound(value.size()) + 1;
    } else {
      bound += CsvListBound(value) + 1;
    }
  });
  return bound;
}

// The room WriteCsvRow needs for record: the row (a comma before each field
// but the first, a line feed at the end), and what the field writers may
// overwrite past it.
template <record::DescribedRecord Record>
std::size_t CsvRowBound(const Record& record) {
  return CsvFieldsBound(record) + kCsvFieldOverrun;
}

// Writes the number's text, and up to kCsvFieldOverrun bytes of garbage after it.
inline char* WriteNumberText(char* out, float value, CsvRowScratch& scratch) {
  std::size_t size;
  const char* text = scratch.NumberText(value, size);
  // Most number texts are short: copied as one 16-byte word.
  static_assert(kFloatTextBound >= 16 && kCsvFieldOverrun >= 16);
  if (size <= 16) {
    std::memcpy(out, text, 16);
    return out + size;
  }
  return PutText(out, std::string_view(text, size));
}

// Writes the fields of record at out; returns the end.
template <record::DescribedRecord Record>
char* WriteCsvFields(char* out, const Record& record, CsvRowScratch& scratch, bool& first) {
  record::ForEachField<Record>([&](const auto& field) {
    const auto& value = record.*(field.member);
    using Member = std::remove_cvref_t<decltype(value)>;
    if constexpr (record::DescribedRecord<Member>) {
      out = WriteCsvFields(out, value, scratch, first);
    } else {
      if (!first) *out++ = ',';
      first = false;
      // "true", "false" and number texts never need quotes.
      if constexpr (std::is_same_v<Member, bool>) {
        out = WriteBoolText(out, value);
      } else if constexpr (std::is_same_v<Member, float>) {
        out = WriteNumberText(out, value, scratch);
      } else if constexpr (std::is_same_v<Member, std::string>) {
        out = WriteCsvField(out, value);
      } else {
        out = WriteCsvList(out, value);
      }
    }
  });
  return out;
}

// Writes the row at out, which has room for CsvRowBound(record) bytes; returns its end.
template <record::DescribedRecord Record>
char* WriteCsvRow(char* out, const Record& record, CsvRowScratch& scratch) {
  bool first = true;
  out = WriteCsvFields(out, record, scratch, first);
  *out++ = '\n';
  return out;
}

}  // namespace varnholt::writer
