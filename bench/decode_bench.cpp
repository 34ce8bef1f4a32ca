// Decoding a service answer of 1,000,000 fully filled records (about 350 bytes each) in the
// pieces in which it reaches the decoding thread, next to nlohmann::json::parse and simdjson's
// DOM parse of the same bytes. Those two only build a generic document; the decoder also checks
// every rule and fills each record in turn. BM_DecodeToCsvRows adds what the decoding thread
// does with each record, its CSV row, short of the disk: the thread's whole work per byte.
//
// BM_Answer* do the same for the answers the fake lookup service gives for 1,000,000 numbers,
// the ones the whole-program benchmark receives: tidy (the service's known shape), varied
// (compact, texts as real data brings them) and pretty (indented, keys in another order,
// unknown keys). Each is decoded with the fast path first, as the program does, and by the
// general rules alone, which the pretty answer takes anyway: the two side by side say what
// the general rules cost per byte.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <simdjson.h>
#include <nlohmann/json.hpp>

#include "bench/answer_decoding.h"
#include "tracers/decode/phone_trace_response_stream.h"

namespace {

// Records in each answer: 1,000,000, or DECODE_BENCH_RECORDS (fewer for a run under callgrind).
const std::size_t kRecords = [] {
  const char* count = std::getenv("DECODE_BENCH_RECORDS");
  return count != nullptr ? std::stoul(count) : std::size_t{1'000'000};
}();

// One answer body, built once. Every field is present; texts vary a little from record to
// record, a third of the regions are Cyrillic and a few texts carry escapes, as a real answer does.
const std::string& Body() {
  static const std::string body = [] {
    static const char* const kCosts[] = {"0.05", "1.25", "12", "0.3", "2.5e-2"};
    std::string out = "[";
    for (std::size_t i = 0; i < kRecords; ++i) {
      const std::string number = std::to_string(79000000000ULL + i);
      if (i != 0) out += ',';
      out += R"({"data":{"exist":true,"valid":)";
      out += i % 3 != 0 ? "true" : "false";
      out += R"(,"legit":false,"status":["active","ported"],"type":"mobile","value":"+)" + number +
             R"(","normalized":")" + number + R"(","checkstamp":"2026-12-01T10:00:00Z","cost":)" + kCosts[i % 5] +
             R"(},"country":"Russia","country_code":"RU","carrier":{"name":"MTS","net":)";
      out += i % 7 == 0 ? R"("MTS \"Moscow\"")" : R"("MTS Moscow")";
      out += R"(,"mcc":"250","mnc":"01"},"line_type":"mobile","time_zones":["Europe/Moscow"],"region":)";
      out += i % 3 == 0 ? R"("Москва и Московская область")" : R"("Moscow, Russia")";
      out += R"(,"messengers":{"whatsApp":)";
      out += i % 2 == 0 ? "true}}" : "false}}";
    }
    out += "]";
    return out;
  }();
  return body;
}

// The fake lookup service's answer in the given shape for the numbers end_to_end.sh sends.
const std::string& ServiceBody(varnholt::tools::Shape shape) {
  static std::string bodies[3];
  std::string& body = bodies[static_cast<int>(shape)];
  if (body.empty()) body = varnholt::bench::ServiceAnswer(shape, kRecords);
  return body;
}

void SetBytes(benchmark::State& state, const std::string& body = Body()) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(body.size()));
  state.counters["body_MB"] = static_cast<double>(body.size()) / 1e6;
}

using varnholt::bench::CountingSink;
using varnholt::bench::RowSink;

// False, with the run marked failed, unless every record came back.
bool Decoded(benchmark::State& state, const varnholt::ErrorOr<std::uint64_t>& records) {
  if (records.IsError()) {
    state.SkipWithError(records.GetError().Text().c_str());
    return false;
  }
  if (records.Value() != kRecords) {
    state.SkipWithError("wrong record count");
    return false;
  }
  return true;
}

template <typename Sink>
void Decode(benchmark::State& state, const std::string& whole = Body(),
            varnholt::tracers::decode::Reading reading = varnholt::tracers::decode::Reading::kFastPathFirst) {
  const std::string_view body = whole;
  const auto piece = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    Sink sink;
    varnholt::tracers::decode::PhoneTraceResponseStream stream(sink, reading);
    for (std::size_t at = 0; at < body.size(); at += piece) stream.Feed(body.substr(at, piece));
    if (!Decoded(state, stream.Finish())) break;
  }
  SetBytes(state, whole);
}

void BM_Decode(benchmark::State& state) { Decode<CountingSink>(state); }
BENCHMARK(BM_Decode)->Arg(16384)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_DecodeToCsvRows(benchmark::State& state) { Decode<RowSink>(state); }
BENCHMARK(BM_DecodeToCsvRows)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->MinTime(2);

using varnholt::tools::Shape;
using varnholt::tracers::decode::Reading;

void BM_AnswerDecode(benchmark::State& state, Shape shape, Reading reading) {
  Decode<CountingSink>(state, ServiceBody(shape), reading);
}
void BM_AnswerToCsvRows(benchmark::State& state, Shape shape, Reading reading) {
  Decode<RowSink>(state, ServiceBody(shape), reading);
}
#define VARNHOLT_ANSWER_BENCHMARKS(name, shape)                                           \
  BENCHMARK_CAPTURE(BM_AnswerDecode, name##_fast_path, shape, Reading::kFastPathFirst)    \
      ->Arg(1 << 20)                                                                      \
      ->Unit(benchmark::kMillisecond)                                                     \
      ->MinTime(2);                                                                       \
  BENCHMARK_CAPTURE(BM_AnswerDecode, name##_general_rules, shape, Reading::kGeneralRules) \
      ->Arg(1 << 20)                                                                      \
      ->Unit(benchmark::kMillisecond)                                                     \
      ->MinTime(2);                                                                       \
  BENCHMARK_CAPTURE(BM_AnswerToCsvRows, name##_fast_path, shape, Reading::kFastPathFirst) \
      ->Arg(1 << 20)                                                                      \
      ->Unit(benchmark::kMillisecond)                                                     \
      ->MinTime(2)
VARNHOLT_ANSWER_BENCHMARKS(tidy, Shape::kTidy);
VARNHOLT_ANSWER_BENCHMARKS(varied, Shape::kVaried);
VARNHOLT_ANSWER_BENCHMARKS(pretty, Shape::kPretty);

void BM_NlohmannJsonParse(benchmark::State& state) {
  const std::string& body = Body();
  for (auto _ : state) {
    auto document = nlohmann::json::parse(body);
    benchmark::DoNotOptimize(document);
  }
  SetBytes(state);
}
BENCHMARK(BM_NlohmannJsonParse)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_SimdjsonDomParse(benchmark::State& state) {
  const simdjson::padded_string body(Body());
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::dom::element document;
    if (parser.parse(body).get(document) != simdjson::SUCCESS) {
      state.SkipWithError("simdjson refused the body");
      break;
    }
    benchmark::DoNotOptimize(document);
  }
  SetBytes(state);
}
BENCHMARK(BM_SimdjsonDomParse)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
