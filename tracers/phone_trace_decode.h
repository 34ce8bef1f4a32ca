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
// machine stack.
//
// The body may also be decoded piece by piece as it arrives: however it is
// cut, the outcome (records, error text, offsets) is exactly that of decoding
// it whole. DecodePhoneTraceResponses is a pure function, safe from any
// thread; a PhoneTraceResponseStream is used by one thread at a time.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "tracers/phone_trace_response.h"

namespace varnholt::tracers {

ErrorOr<std::vector<PhoneTraceResponse>> DecodePhoneTraceResponses(std::string_view body);

// Decodes the records of the top-level array one element at a time, as its
// bytes come in. It keeps only the bytes of the element not yet complete, so
// memory is the records plus one element. A body whose top-level value is not
// an array (null, or a refused kind) is kept whole and decoded by Finish. Once
// a syntax error is found, later bytes cannot change the outcome and are not
// looked at.
class PhoneTraceResponseStream {
 public:
  PhoneTraceResponseStream();
  ~PhoneTraceResponseStream();
  PhoneTraceResponseStream(const PhoneTraceResponseStream&) = delete;
  PhoneTraceResponseStream& operator=(const PhoneTraceResponseStream&) = delete;

  // The body's expected size, when known up front: sizes the record list so
  // that it need not grow (and briefly double) as records come in.
  void ExpectBytes(std::size_t body_size);
  // The next bytes of the body.
  void Feed(std::string_view bytes);
  // The body has ended: the records, or the failure that decoding all of it at
  // once gives. Called once; the stream is spent afterwards.
  ErrorOr<std::vector<PhoneTraceResponse>> Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace varnholt::tracers
