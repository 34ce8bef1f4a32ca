// Feeds arbitrary bytes to the answer decoder. Whatever the bytes, it must return (no crash,
// no leak, no stack exhaustion on deep nesting), a failure must say something, and a body
// that decodes must decode to the same records every time.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tracers/phone_trace_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  auto first = varnholt::tracers::DecodePhoneTraceResponses(body);
  auto second = varnholt::tracers::DecodePhoneTraceResponses(body);
  if (first.IsError() != second.IsError()) std::abort();
  if (first.IsError()) {
    if (first.GetError().Text().empty() || first.GetError().Text() != second.GetError().Text()) std::abort();
  } else if (first.Value() != second.Value()) {
    std::abort();
  }
  return 0;
}
