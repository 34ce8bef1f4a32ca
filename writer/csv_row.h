// One record as one row of the result file: the text form of every leaf field
// in column order, each written as a CSV field (quoted only where needed),
// separated by commas and ended by a line feed. Walks the record description
// as getHeaders and collectValues do, straight into the output. Pure.
#pragma once

#include <string>
#include <type_traits>

#include "tracers/phone_trace_response.h"
#include "writer/csv_field.h"
#include "writer/flatten.h"

namespace varnholt::writer {

// scratch holds a list's text on its way to the row; reusing it saves memory churn.
template <tracers::DescribedRecord Record>
void AppendCsvFields(std::string& out, const Record& record, std::string& scratch, bool& first) {
  tracers::ForEachField<Record>([&](const auto& field) {
    const auto& value = record.*(field.member);
    using Member = std::remove_cvref_t<decltype(value)>;
    if constexpr (tracers::DescribedRecord<Member>) {
      AppendCsvFields(out, value, scratch, first);
    } else {
      if (!first) out += ',';
      first = false;
      if constexpr (std::is_same_v<Member, bool> || std::is_same_v<Member, float>) {
        // "true", "false" and number texts never need quotes.
        AppendValueText(out, value);
      } else if constexpr (std::is_same_v<Member, std::string>) {
        AppendCsvField(out, value);
      } else {
        scratch.clear();
        AppendValueText(scratch, value);
        AppendCsvField(out, scratch);
      }
    }
  });
}

template <tracers::DescribedRecord Record>
void AppendCsvRow(std::string& out, const Record& record, std::string& scratch) {
  bool first = true;
  AppendCsvFields(out, record, scratch, first);
  out += '\n';
}

}  // namespace varnholt::writer
