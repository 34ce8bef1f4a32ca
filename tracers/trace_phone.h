// The one request to the lookup service.
//
// TracePhone reads the token afresh, streams the numbers (one per line) as the
// body of a single HTTPS POST to the quick trace endpoint and decodes the
// answer. It blocks its caller until the answer is decoded or the first
// failure; the body's writer thread never outlives the call. Failures of the
// body writer are printed as lines on standard output, as users of the command
// line expect; they never reach the error value. Each call stands alone.
#pragma once

#include <vector>

#include "error/error.h"
#include "table/table.h"
#include "tracers/phone_trace_response.h"

namespace varnholt::tracers {

ErrorOr<std::vector<PhoneTraceResponse>> TracePhone(const table::NumberList& numbers);

}  // namespace varnholt::tracers
