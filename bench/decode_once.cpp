// Decodes one of the fake lookup service's answers once, for counting the
// instructions of decoding under callgrind, which are the same from run to
// run however busy the machine is:
//
//   decode_once SHAPE READING SINK RECORDS
//     SHAPE    tidy, varied or pretty (tools/fake_service/records_json.h)
//     READING  fast (the fast path first, as the program reads) or general
//     SINK     count (records only) or rows (and their CSV rows)
//
//   valgrind --tool=callgrind --toggle-collect='*PhoneTraceResponseStream::Feed*'
//            build/dev/bench/decode_once varied fast rows 100000
//
// The answer is fed in the 1 MiB blocks the hand-off passes on. Prints the
// records and the answer's bytes.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bench/answer_decoding.h"
#include "tracers/decode/phone_trace_response_stream.h"

namespace {

template <typename Sink>
int Decode(std::string_view answer, varnholt::tracers::decode::Reading reading) {
  Sink sink;
  varnholt::tracers::decode::PhoneTraceResponseStream stream(sink, reading);
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  for (std::size_t at = 0; at < answer.size(); at += kBlock) stream.Feed(answer.substr(at, kBlock));
  auto records = stream.Finish();
  if (records.IsError()) {
    std::printf("%s\n", records.GetError().Text().c_str());
    return 1;
  }
  std::printf("%llu records, %zu bytes\n", static_cast<unsigned long long>(records.Value()), answer.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  using varnholt::tools::Shape;
  using varnholt::tracers::decode::Reading;
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s tidy|varied|pretty fast|general count|rows RECORDS\n", argv[0]);
    return 2;
  }
  const std::string shape = argv[1], reading = argv[2], sink = argv[3];
  const std::string answer = varnholt::bench::ServiceAnswer(shape == "pretty"   ? Shape::kPretty
                                                            : shape == "varied" ? Shape::kVaried
                                                                                : Shape::kTidy,
                                                            std::strtoul(argv[4], nullptr, 10));
  const Reading how = reading == "general" ? Reading::kGeneralRules : Reading::kFastPathFirst;
  return sink == "rows" ? Decode<varnholt::bench::RowSink>(answer, how)
                        : Decode<varnholt::bench::CountingSink>(answer, how);
}
