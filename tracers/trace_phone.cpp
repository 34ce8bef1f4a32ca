#include "tracers/trace_phone.h"

#include <iostream>

#include "tracers/trace_request.h"

namespace varnholt::tracers {

ErrorOr<std::vector<PhoneTraceResponse>> TracePhone(const table::NumberList& numbers) {
  // The endpoint is compiled in: nothing at run time redirects the token.
  static const Endpoint kEndpoint{VARNHOLT_API_BASE, VARNHOLT_CA_FILE};
  return TracePhoneAt(kEndpoint, numbers, std::cout);
}

}  // namespace varnholt::tracers
