// Where decoded records go, one at a time, as the answer is read.
//
// Take is called on the thread that decodes, once per record in answer order;
// the record is valid only during the call (the decoder reuses it). Whether
// the records taken count is decided only when the answer has been read
// through: the caller of the decode then keeps or drops what its sink made.
// A sink that can store no more says so (Refuses, on the same thread): the
// decoding may then stop, and the transfer with it.
#pragma once

#include <cstddef>
#include <string_view>

#include "record/phone_trace_response.h"

namespace varnholt::record {

class RecordSink {
 public:
  virtual ~RecordSink() = default;
  virtual void Take(const PhoneTraceResponse& record) = 0;
  // A sink that stores records as text may make a record's text straight
  // from the answer's bytes, without the record in between. It is offered
  // the bytes at hand from an element's opening brace on, where the record
  // would be taken next; when it can read that element (one shape it knows,
  // whole within the bytes) it stores exactly what Take would have stored for
  // the element's record and says how many bytes the element took. Else it
  // stores nothing and says 0, and the record comes to Take as usual.
  virtual std::size_t TakeElement(std::string_view /*bytes*/) { return 0; }
  // True once records taken from now on would be lost: nothing more can be stored.
  virtual bool Refuses() const { return false; }
};

}  // namespace varnholt::record
