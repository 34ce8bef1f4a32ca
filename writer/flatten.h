// Flattening of a described record into result-file columns.
//
// Every leaf field is one column; a nested record is expanded into its own
// fields, the names joined by "_" at every level (Data_Exist). Values take
// their text forms: "true"/"false", texts unchanged, lists as "[a,b]", singles
// as float text, written by the same leaf writers as the result file's rows
// (field_text.h), so a row is these texts CSV-quoted. The walk is the
// record's own field description, so column names, order and values can
// never disagree. Pure templates.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "record/phone_trace_response.h"
#include "writer/field_text.h"

namespace varnholt::writer {

// The list's text (field_text.h): "[]" for an empty list, else "[" + items
// joined by "," + "]"; items are not escaped, so a comma inside an item cannot
// be told apart.
inline void sliceToString(std::string& out, const std::vector<std::string>& items) { AppendFieldText(out, items); }

inline std::string sliceToString(const std::vector<std::string>& items) {
  std::string out;
  sliceToString(out, items);
  return out;
}

// Appends the column names of Record, each prefixed by "prefix_" when a prefix is given.
template <record::DescribedRecord Record>
void getHeaders(std::vector<std::string>& columns, std::string_view prefix = {}) {
  record::ForEachField<Record>([&](const auto& field) {
    std::string name = prefix.empty() ? std::string(field.name) : std::string(prefix) + "_" + std::string(field.name);
    using Member = std::remove_cvref_t<decltype(std::declval<Record>().*(field.member))>;
    if constexpr (record::DescribedRecord<Member>) {
      getHeaders<Member>(columns, name);
    } else {
      columns.push_back(std::move(name));
    }
  });
}

template <record::DescribedRecord Record>
std::vector<std::string> getHeaders() {
  std::vector<std::string> columns;
  getHeaders<Record>(columns);
  return columns;
}

// Writes the text of every leaf of record, in column order, into values
// starting at index next (values must be sized to the column count); returns
// the index after the last one written. Reusing one values vector across rows
// keeps the strings' storage.
template <record::DescribedRecord Record>
std::size_t collectValues(const Record& record, std::vector<std::string>& values, std::size_t next = 0) {
  record::ForEachField<Record>([&](const auto& field) {
    const auto& value = record.*(field.member);
    using Member = std::remove_cvref_t<decltype(value)>;
    if constexpr (record::DescribedRecord<Member>) {
      next = collectValues(value, values, next);
    } else {
      std::string& text = values[next++];
      text.clear();
      AppendFieldText(text, value);
    }
  });
  return next;
}

// One row: the text of every column of the record, in column order.
template <record::DescribedRecord Record>
void getRow(const Record& record, const std::vector<std::string>& columns, std::vector<std::string>& row) {
  row.resize(columns.size());
  collectValues(record, row);
}

}  // namespace varnholt::writer
