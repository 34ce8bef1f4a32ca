// The request behind TracePhone, with its endpoint as an argument so that
// tests can aim it at their own local servers.
//
// PostNumbers sends one POST whose body the writer thread streams through a
// BodyPipe, follows redirects by the program's own rules and gives back the
// final answer whole, or the failure of the step that broke, already carrying
// its Russian prefix. Given ok_body, it feeds the body of a 200 answer to it
// as the body arrives instead of keeping it, so that the answer is decoded
// while it is still coming; every other answer is kept whole. TracePhoneAt
// adds the token and the decoding. The writer
// thread is always joined before either returns; its failure lines go to
// writer_lines, which nobody else may use during the call. Calls share nothing.
#pragma once

#include <chrono>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "table/table.h"
#include "tracers/phone_trace_decode.h"
#include "tracers/phone_trace_response.h"

namespace varnholt::tracers {

inline constexpr std::string_view kTracePath = "/api/v1/trace/phone/quick";

struct Endpoint {
  std::string base;     // scheme, host and port, e.g. "https://api.varnholt.com"
  std::string ca_file;  // PEM bundle that verifies the server; empty: system roots
  std::chrono::milliseconds connect_limit{30000};
  std::chrono::milliseconds handshake_limit{10000};
};

struct Answer {
  long status = 0;
  std::string body;  // empty when it went to ok_body
  long http_version = 0;  // CURL_HTTP_VERSION_* of the final exchange
};

ErrorOr<Answer> PostNumbers(const Endpoint& endpoint, std::string_view token,
                            const table::NumberList& numbers, std::ostream& writer_lines,
                            PhoneTraceResponseStream* ok_body = nullptr);

ErrorOr<std::vector<PhoneTraceResponse>> TracePhoneAt(const Endpoint& endpoint,
                                                      const table::NumberList& numbers,
                                                      std::ostream& writer_lines);

}  // namespace varnholt::tracers
