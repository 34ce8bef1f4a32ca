// The result CSV writer: one header row naming the columns, then one row per
// record, derived from the record description (nested records flattened,
// names joined by "_"). Runs on its caller's thread.
//
// A trace streams its records into a ResultFile (result_file.h) as they are
// decoded; Write is the same for a list already in memory, with the same
// outcomes.
#pragma once

#include <string_view>
#include <vector>

#include "error/error.h"
#include "record/phone_trace_response.h"

namespace varnholt::writer {

// Writes the records to the file at path, replacing it only once the whole
// file is written. An empty list is refused before anything is touched.
ErrorOr<void> Write(const std::vector<record::PhoneTraceResponse>& records, std::string_view path);

}  // namespace varnholt::writer
