// The result CSV writer: one header row naming the columns, then one row per
// record, derived from the record description (nested records flattened,
// names joined by "_"). Stateless; runs on its caller's thread.
#pragma once

#include <string_view>
#include <vector>

#include "error/error.h"
#include "tracers/phone_trace_response.h"

namespace varnholt::writer {

// Writes the records to the file at path, replacing it. An empty list is
// refused before the file is touched.
ErrorOr<void> Write(const std::vector<tracers::PhoneTraceResponse>& records, std::string_view path);

}  // namespace varnholt::writer
