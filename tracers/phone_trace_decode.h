// Decoding of the lookup service's answer into result records.
//
// The body must be one JSON text whose value is an array of record objects (or
// null). Keys select fields by the record description in
// phone_trace_response.h, exactly or ignoring case; unknown keys are skipped.
// A value of the wrong kind does not stop the decode: it goes on to the end of
// the body and then fails with the first such mismatch. A failure gives no
// records at all. Messages name the byte offset and, for a mismatch, the field
// ("cannot decode string into field Data.Cost of record 3 (float32) at offset
// 42"). Nesting deeper than 10000 levels fails; a deep body needs no deep
// machine stack. Pure function; safe to call from any thread.
#pragma once

#include <string_view>
#include <vector>

#include "error/error.h"
#include "tracers/phone_trace_response.h"

namespace varnholt::tracers {

ErrorOr<std::vector<PhoneTraceResponse>> DecodePhoneTraceResponses(std::string_view body);

}  // namespace varnholt::tracers
