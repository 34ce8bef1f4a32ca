// Decoding of the lookup service's answer into result records.
//
// The body must be one JSON text whose value is an array of record objects (or
// null). Keys select fields by the record description in
// phone_trace_response.h, exactly or ignoring case; unknown keys are skipped.
// A value of the wrong kind does not stop the decode: it goes on to the end of
// the body and then fails with the first such mismatch. Any failure makes the
// whole decode fail. Messages name the byte offset and, for a mismatch, the
// field ("cannot decode string into field Data.Cost of record 3 (float32) at
// offset 42"). Nesting deeper than 10000 levels fails.
//
// PhoneTraceResponseStream decodes the body piece by piece as it arrives and
// hands each record to a sink as soon as its element is complete (at its
// closing brace, whether or not the comma or bracket after it has come); a
// sink that can store an element straight from its bytes is offered them
// first (RecordSink::TakeElement), while no mismatch has been met. Memory
// is one record and one element, never the list; of a run of white space
// between tokens, however long, at most its first byte is kept. However the
// body is cut, the outcome (records, error text, offsets) is exactly that of
// decoding it whole. A stream is used by one thread at a time;
// DecodePhoneTraceResponses is a pure function, safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "record/phone_trace_response.h"
#include "record/record_sink.h"

namespace varnholt::tracers::decode {

// How elements are read. Both come to exactly the same outcome; the general
// rules alone are there to be compared with the usual way (benchmark, fuzzer).
enum class Reading {
  kFastPathFirst,  // an element in the service's compact shape by its fast path, any other by the general rules
  kGeneralRules,   // every element by the general rules
};

class PhoneTraceResponseStream {
 public:
  // sink takes the records; it must outlive the stream.
  explicit PhoneTraceResponseStream(record::RecordSink& sink, Reading reading = Reading::kFastPathFirst);
  ~PhoneTraceResponseStream();
  PhoneTraceResponseStream(const PhoneTraceResponseStream&) = delete;
  PhoneTraceResponseStream& operator=(const PhoneTraceResponseStream&) = delete;

  // The next bytes of the body. Records go to the sink as long as the decode
  // can still succeed: none after the first mismatch or syntax error.
  void Feed(std::string_view bytes);
  // The body has ended: how many records the sink took, or the failure that
  // decoding all of it at once gives. Called once; the stream is spent after.
  ErrorOr<std::uint64_t> Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A whole body into its list of records.
ErrorOr<std::vector<record::PhoneTraceResponse>> DecodePhoneTraceResponses(std::string_view body,
                                                                           Reading reading = Reading::kFastPathFirst);

}  // namespace varnholt::tracers::decode
