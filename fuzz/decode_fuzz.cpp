// Feeds arbitrary bytes to the answer decoder. Whatever the bytes, it must return (no crash,
// no leak, no stack exhaustion on deep nesting), a failure must say something, and a body
// that decodes must decode to the same records every time. The body fed in pieces, as it
// arrives from the network, must come to exactly the outcome of the body fed whole (the
// records handed on before a failure included): the input's first byte seeds the piece sizes,
// the rest is the body. Every element read by the general rules alone must come out exactly as
// with the fast path first (records, and the failure's words); and records written the way the
// service writes them (compact) must come out as the same records written with a space after
// every '{', which no element in the service's shape has. A sink that takes elements straight
// from their bytes (the result file's compact rows) must end with the rows, and the outcome, of
// a sink that takes every record decoded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/spaced_json.h"
#include "tracers/decode/phone_trace_response_stream.h"
#include "writer/compact_row.h"
#include "writer/csv_row.h"

namespace {

using Outcome = varnholt::ErrorOr<std::vector<varnholt::record::PhoneTraceResponse>>;

bool Same(const Outcome& a, const Outcome& b) {
  if (a.IsError() != b.IsError()) return false;
  if (a.IsError()) return a.GetError().Text() == b.GetError().Text();
  return a.Value() == b.Value();
}

class ListSink final : public varnholt::record::RecordSink {
 public:
  void Take(const varnholt::record::PhoneTraceResponse& record) override { records.push_back(record); }
  std::vector<varnholt::record::PhoneTraceResponse> records;
};

// What a decode comes to: its outcome, and the records handed on, before a failure too.
struct Taken {
  Outcome outcome;
  std::vector<varnholt::record::PhoneTraceResponse> records;
};

// The body in pieces of 1 to 2^k bytes, sizes from a small linear congruential sequence; with
// no k, whole.
Taken DecodeInPieces(std::string_view body, std::uint32_t seed, std::optional<unsigned> k) {
  ListSink sink;
  varnholt::tracers::decode::PhoneTraceResponseStream stream(sink);
  std::uint32_t state = seed * 2654435761u + 1;
  while (!body.empty()) {
    state = state * 1664525u + 1013904223u;
    const std::size_t piece = k ? 1 + (state >> 16) % (std::size_t{1} << *k) : body.size();
    stream.Feed(body.substr(0, piece));
    body.remove_prefix(piece < body.size() ? piece : body.size());
  }
  auto taken = stream.Finish();
  if (taken.IsError()) return {taken.ReleaseError(), std::move(sink.records)};
  if (taken.Value() != sink.records.size()) std::abort();
  return {sink.records, std::move(sink.records)};
}

// The result file's rows, of records or (elements) straight from elements' bytes where it can.
class RowSink final : public varnholt::record::RecordSink {
 public:
  explicit RowSink(bool takes_elements) : takes_elements_(takes_elements) {}
  void Take(const varnholt::record::PhoneTraceResponse& record) override {
    std::string row(varnholt::writer::CsvRowBound(record), '\0');
    row.resize(static_cast<std::size_t>(varnholt::writer::WriteCsvRow(row.data(), record, scratch_) - row.data()));
    rows += row;
  }
  std::size_t TakeElement(std::string_view bytes) override {
    if (!takes_elements_) return 0;
    varnholt::tracers::decode::JsonScanner scan(bytes, 0);
    std::string room(4096, '\0');
    char* end = compact_.Write(scan, room.data(), room.data() + room.size());
    if (end == nullptr) return 0;
    rows.append(room.data(), end);
    return static_cast<std::size_t>(scan.Here() - bytes.data());
  }
  std::string rows;

 private:
  const bool takes_elements_;
  varnholt::writer::CsvRowScratch scratch_;
  varnholt::writer::CompactRow compact_;
};

std::string RowsOf(std::string_view body, bool takes_elements, std::size_t piece, bool& failed) {
  RowSink sink(takes_elements);
  varnholt::tracers::decode::PhoneTraceResponseStream stream(sink);
  for (std::size_t at = 0; at < body.size(); at += piece) stream.Feed(body.substr(at, piece));
  failed = stream.Finish().IsError();
  return sink.rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t seed = data[0];
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  auto first = varnholt::tracers::decode::DecodePhoneTraceResponses(body);
  auto second = varnholt::tracers::decode::DecodePhoneTraceResponses(body);
  if (!Same(first, second)) std::abort();
  if (first.IsError() && first.GetError().Text().empty()) std::abort();
  // Byte by byte, and in pieces of up to 2 to 2048 bytes.
  const Taken whole = DecodeInPieces(body, seed, std::nullopt);
  if (!Same(first, whole.outcome)) std::abort();
  for (unsigned k : {0u, 1u + seed % 11u}) {
    const Taken pieces = DecodeInPieces(body, seed, k);
    if (!Same(first, pieces.outcome) || pieces.records != whole.records) std::abort();
  }
  // The general rules alone.
  if (!Same(first, varnholt::tracers::decode::DecodePhoneTraceResponses(
                       body, varnholt::tracers::decode::Reading::kGeneralRules))) {
    std::abort();
  }
  // Rows straight from the elements, whole and in pieces.
  bool records_failed = false;
  const std::string record_rows = RowsOf(body, false, body.size() + 1, records_failed);
  for (const std::size_t piece : {body.size() + 1, std::size_t{1} + seed % 64}) {
    bool elements_failed = false;
    if (RowsOf(body, true, piece, elements_failed) != record_rows || elements_failed != records_failed) std::abort();
  }
  // Error offsets move with the spaces; whether it fails, and the records, may not.
  auto spaced = varnholt::tracers::decode::DecodePhoneTraceResponses(varnholt::testing::SpacedJson(body));
  if (first.IsError() != spaced.IsError()) std::abort();
  if (!first.IsError() && first.Value() != spaced.Value()) std::abort();
  return 0;
}
