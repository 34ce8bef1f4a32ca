// The top level of the answer: the array of records, decoded element by element
// as its bytes come in.
//
// An attempt that runs into the end of the bytes at hand is undone back to the
// start of the element it was in (any mismatch it found is dropped) and made
// again from there once more bytes have come. Up to that end the attempt read
// exactly the bytes that a whole-body pass reads, so a syntax error found
// before it is the whole-body pass's error too, and final. Only the bytes of
// an element that is cut off are copied; everything else is decoded where the
// caller's bytes lie. White space is never kept: between elements the
// points to go on from lie past it, and of a run that an attempt ran out in
// only the first byte stays, the rest counted so that offsets stay those of
// the whole body.
#include "tracers/decode/phone_trace_response_stream.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "tracers/decode/compact_record_fast_path.h"
#include "tracers/decode/json_scanner.h"
#include "tracers/decode/record_decoder.h"

namespace varnholt::tracers::decode {
namespace {

// Where the top-level array stands between two of its elements.
enum class Next {
  kFirstElement,  // after '[': an element or ']'
  kElement,       // after ',': an element
  kAfterElement,  // after an element, its record handed on: ',' or ']'
  kEnd,           // after ']': white space only
};

// A point between two elements from which decoding can go on later.
struct Resume {
  Next next = Next::kFirstElement;
  const char* at = nullptr;
  std::uint64_t index = 0;  // elements before this point
  bool mismatch = false;    // the first mismatch lies before this point
};

enum class Stop { kDone, kPaused, kFailed };

// The smallest piece taken from new bytes to complete an element that was cut off.
constexpr std::size_t kCompletionStep = 4096;

// Collects every record, for a body decoded whole.
class ListSink final : public record::RecordSink {
 public:
  void Take(const record::PhoneTraceResponse& record) override { records.push_back(record); }
  std::vector<record::PhoneTraceResponse> records;
};

}  // namespace

struct PhoneTraceResponseStream::State {
  enum class Phase {
    kStart,       // white space only so far
    kArray,       // inside or after the top-level array
    kOther,       // some other top-level value: kept until it is complete
    kAfterOther,  // after that value: white space only
    kFailed,
  };

  State(record::RecordSink& records, Reading how) : sink(records), reading(how) {}

  // The element at the scan, the index-th, into the record; the record goes
  // to the sink if no mismatch has been met. False on a failure.
  bool DecodeElement(JsonScanner& scan, RecordDecoder& decoder, CompactRecordFastPath& fast_path, std::uint64_t index) {
    const FieldPath element{nullptr, {}, index};
    bool ok = true;
    // An object or null is complete at its last byte; a value of another
    // kind may go on with the next bytes (a number's digits).
    const bool closed = scan.Peek() == '{' || scan.Peek() == 'n';
    if (scan.Peek() == '{') {
      // Most elements come as the service writes them; any other is read again by the general rules.
      // The fast path sets every field; the general rules give those they do not set their zero values.
      const char* start = scan.Here();
      if (reading == Reading::kGeneralRules || !fast_path.Record(record)) {
        scan.Rewind(start);
        ok = decoder.Element(record, &element);
      }
    } else if (scan.Peek() == 'n') {
      ResetRecord(record);
      ok = scan.Literal("null");
    } else {
      ok = decoder.WrongKind(KindName<record::PhoneTraceResponse>(), &element);
    }
    if (!ok) return false;
    if (!closed && scan.AtEnd()) return scan.FailEnd();
    // The element is complete: no later byte can undo it, so its record
    // goes to the sink now, before the comma or bracket after it has come
    // (an answer that breaks off right there still delivers it). What
    // follows is taken from here on.
    if (!decoder.HasMismatch()) {
      sink.Take(record);
      ++taken;
    }
    return true;
  }

  // Elements from the scan on, until the array ends, the bytes run out, or
  // max_elements are complete. resume is brought up to date at each point
  // between elements, and each element's record goes to the sink there.
  Stop Elements(JsonScanner& scan, RecordDecoder& decoder, Resume& resume, std::uint64_t max_elements) {
    CompactRecordFastPath fast_path(scan);
    scan.SetDepth(1);
    std::uint64_t completed = 0;
    for (;;) {
      // White space between elements is skipped before the point is taken,
      // so that however long a run of it is, no attempt has to keep it.
      if (resume.next != Next::kEnd) scan.SkipWhiteSpace();
      resume.at = scan.Here();
      resume.mismatch = decoder.HasMismatch();
      if (completed == max_elements) return Stop::kPaused;
      switch (resume.next) {
        case Next::kFirstElement:
          if (!scan.SkipWhiteSpaceToMore()) return Stop::kFailed;
          if (scan.Peek() == ']') {
            scan.Advance();
            resume.next = Next::kEnd;
          } else {
            resume.next = Next::kElement;
          }
          continue;
        case Next::kElement: {
          if (!scan.SkipWhiteSpaceToMore()) return Stop::kFailed;
          // The sink may take the element straight from its bytes; any other
          // is decoded into the record.
          std::size_t used = 0;
          if (scan.Peek() == '{' && reading == Reading::kFastPathFirst && !decoder.HasMismatch()) {
            used = sink.TakeElement(scan.Rest());
          }
          if (used != 0) {
            scan.Skip(used);
            ++taken;
          } else if (!DecodeElement(scan, decoder, fast_path, resume.index)) {
            return Stop::kFailed;
          }
          resume.next = Next::kAfterElement;
          ++resume.index;
          ++completed;
          continue;
        }
        case Next::kAfterElement: {
          if (!scan.SkipWhiteSpaceToMore()) return Stop::kFailed;
          Next after = Next::kElement;
          if (scan.Peek() == ']') {
            after = Next::kEnd;
          } else if (scan.Peek() != ',') {
            scan.FailByte("after array element");
            return Stop::kFailed;
          }
          scan.Advance();
          resume.next = after;
          continue;
        }
        case Next::kEnd: return scan.AfterTopLevelValue() ? Stop::kDone : Stop::kFailed;
      }
    }
  }

  // Decodes bytes, which start at offset: whole elements, up to max_elements.
  // Bytes decoded for good are dropped from pending when they came from there;
  // with more to come (not last), an element cut off at the end of the bytes
  // is kept in pending for the next attempt.
  void DecodeArray(std::string_view bytes, bool last, std::uint64_t max_elements = UINT64_MAX) {
    const bool from_pending = bytes.data() == pending.data();
    JsonScanner scan(bytes, offset, from_pending ? &gaps : nullptr);
    RecordDecoder decoder(scan, std::move(mismatch));
    Resume resume = at;
    const Stop stop = Elements(scan, decoder, resume, max_elements);
    const bool ran_out = stop == Stop::kFailed && scan.RanOut() && !last;
    if (stop == Stop::kFailed && !ran_out) return Fail(scan.TakeError());
    // A mismatch found in an attempt that is undone does not count yet.
    mismatch = ran_out && !resume.mismatch ? std::string() : decoder.TakeMismatch();
    at = resume;
    const auto done = stop == Stop::kDone ? bytes.size() : static_cast<std::size_t>(resume.at - bytes.data());
    const char* run = ran_out ? scan.WhiteSpaceRunAtEnd() : nullptr;
    if (from_pending) {
      const std::size_t run_at = run != nullptr ? static_cast<std::size_t>(run - bytes.data()) - done : 0;
      DropDecoded(done);
      if (run != nullptr) DropWhiteSpaceTail(run_at);
    } else {
      offset += done;
      if (ran_out) {
        // Of a run of white space that the bytes end in, only its first byte is kept.
        const std::size_t keep = run != nullptr ? static_cast<std::size_t>(run - resume.at) + 1 : bytes.size() - done;
        pending.assign(resume.at, keep);
        if (run != nullptr) {
          gaps.push_back({keep, bytes.size() - done - keep});
          white_space_at_end = true;
        }
      }
    }
    // An element still cut off is tried again only once the bytes kept have
    // doubled, so that a huge element in small pieces costs linear time.
    if (ran_out) retry_at = 2 * pending.size();
  }

  // The first count bytes of pending are decoded for good.
  void DropDecoded(std::size_t count) {
    std::size_t dropped = 0;
    std::size_t kept_gaps = 0;
    for (JsonScanner::Gap& gap : gaps) {
      if (gap.at <= count) {
        dropped += gap.dropped;
      } else {
        gaps[kept_gaps++] = {gap.at - count, gap.dropped};
      }
    }
    gaps.resize(kept_gaps);
    if (gaps.empty()) white_space_at_end = false;
    offset += count + dropped;
    pending.erase(0, count);
  }

  // An attempt over pending ran out in a run of white space from run_at on:
  // the run's first byte stays, the rest is only counted, and so are more
  // bytes of it as they come (AbsorbWhiteSpace).
  void DropWhiteSpaceTail(std::size_t run_at) {
    const std::size_t keep = run_at + 1;
    std::size_t dropped = pending.size() - keep;
    while (!gaps.empty() && gaps.back().at >= keep) {
      dropped += gaps.back().dropped;
      gaps.pop_back();
    }
    pending.resize(keep);
    gaps.push_back({keep, dropped});
    white_space_at_end = true;
  }

  // More of the run of white space that pending ends in, if it does.
  void AbsorbWhiteSpace(std::string_view& bytes) {
    if (!white_space_at_end) return;
    JsonScanner scan(bytes, 0);
    scan.SkipWhiteSpace();
    const auto count = static_cast<std::size_t>(scan.Here() - bytes.data());
    gaps.back().dropped += count;
    bytes.remove_prefix(count);
    if (!bytes.empty()) white_space_at_end = false;
  }

  // Moves the front of bytes to pending, for another attempt at what pending
  // holds: up to what the next attempt waits for, at least a small step; more
  // of a run of white space that pending ends in is only counted. How many
  // bytes went to pending.
  std::size_t TakeForRetry(std::string_view& bytes) {
    AbsorbWhiteSpace(bytes);
    const std::size_t kept = pending.size();
    const std::size_t take = std::min(bytes.size(), std::max(retry_at > kept ? retry_at - kept : 0, kCompletionStep));
    pending.append(bytes.data(), take);
    bytes.remove_prefix(take);
    return take;
  }

  // The top-level value that is not an array, in pending: null, or a value
  // of the wrong kind. Without the last bytes, an attempt that runs into the
  // end of them is made again later; a complete value leaves only what
  // follows it to be checked.
  void Other(bool last) {
    JsonScanner scan(pending, offset, &gaps);
    RecordDecoder decoder(scan, std::string());
    bool ok;
    if (offset == 0 && pending.starts_with("\xEF\xBB\xBF")) {
      ok = scan.Fail("byte order mark before the JSON text" + scan.At(scan.Here()));
    } else if (!last && offset == 0 && pending.size() < 3 && std::string_view("\xEF\xBB\xBF").starts_with(pending)) {
      return;  // maybe the start of a byte order mark
    } else {
      ok = scan.SkipWhiteSpaceToMore() &&
           (scan.Peek() == 'n' ? scan.Literal("null") : decoder.WrongKind("array", nullptr));
      // A value that ends with the bytes may go on (a number's digits).
      if (ok && !last && scan.AtEnd()) return RetryOther();
      ok = ok && scan.AfterTopLevelValue();
    }
    if (!ok && !last && scan.RanOut()) {
      if (const char* run = scan.WhiteSpaceRunAtEnd())
        DropWhiteSpaceTail(static_cast<std::size_t>(run - pending.data()));
      return RetryOther();
    }
    mismatch = decoder.TakeMismatch();
    if (!ok) return Fail(scan.TakeError());
    phase = Phase::kAfterOther;
    DropDecoded(pending.size());
    std::string().swap(pending);
  }

  void RetryOther() { retry_at = 2 * pending.size(); }

  void Fail(std::string text) {
    phase = Phase::kFailed;
    error = std::move(text);
    std::string().swap(pending);
    gaps.clear();
  }

  void Feed(std::string_view bytes) {
    if (phase == Phase::kStart) {
      JsonScanner scan(bytes, offset);
      scan.SkipWhiteSpace();
      const auto skipped = static_cast<std::size_t>(scan.Here() - bytes.data());
      offset += skipped;
      bytes.remove_prefix(skipped);
      if (bytes.empty()) return;
      if (bytes[0] != '[') {
        phase = Phase::kOther;
      } else {
        phase = Phase::kArray;
        ++offset;
        bytes.remove_prefix(1);
      }
    }
    // Once that value is complete only white space may follow, and it is not
    // kept. The value is read again only when the bytes kept have doubled, so
    // that a huge one in small pieces costs linear time.
    while (phase == Phase::kOther && !bytes.empty()) {
      if (TakeForRetry(bytes) > 0 && pending.size() >= retry_at) Other(false);
    }
    if (phase == Phase::kAfterOther) {
      JsonScanner scan(bytes, offset);
      if (!scan.AfterTopLevelValue()) return Fail(scan.TakeError());
      offset += bytes.size();
      return;
    }
    while (phase == Phase::kArray && !bytes.empty()) {
      if (pending.empty()) {
        DecodeArray(bytes, false);
        return;
      }
      // An element was cut off: complete it from the front of the new bytes,
      // then decode the rest where it lies.
      const std::size_t take = TakeForRetry(bytes);
      if (take == 0 || pending.size() < retry_at) return;
      const std::size_t decoded_before = offset;
      DecodeArray(pending, false, 1);
      if (phase != Phase::kArray) return;
      if (offset == decoded_before) continue;  // still cut off
      if (pending.size() <= take && gaps.empty()) {
        // What is left of pending is the tail of what was just taken.
        bytes = std::string_view(bytes.data() - pending.size(), bytes.size() + pending.size());
        pending.clear();
        continue;
      }
      // The element ended within bytes kept from before: the rest of them are
      // decoded with what was taken.
      DecodeArray(pending, false);
    }
  }

  ErrorOr<std::uint64_t> Finish() {
    switch (phase) {
      case Phase::kStart:
      case Phase::kOther: Other(true); break;
      case Phase::kArray: DecodeArray(pending, true); break;
      case Phase::kAfterOther:
      case Phase::kFailed: break;
    }
    if (phase == Phase::kFailed) return Error(std::move(error));
    if (!mismatch.empty()) return Error(std::move(mismatch));
    return taken;
  }

  record::RecordSink& sink;
  const Reading reading;
  Phase phase = Phase::kStart;
  Resume at;               // where decoding goes on; its pointer is stale between calls
  std::size_t offset = 0;  // the body offset of the next byte not yet decoded for good
  std::string pending;     // the bytes of an element cut off, not yet decoded
  // White space left out of pending, and whether pending ends in such a run.
  std::vector<JsonScanner::Gap> gaps;
  bool white_space_at_end = false;
  std::size_t retry_at = 0;           // how many bytes pending needs before the next attempt
  record::PhoneTraceResponse record;  // the element being decoded; reused
  std::uint64_t taken = 0;            // records handed to the sink
  std::string mismatch;               // the first kind mismatch so far
  std::string error;                  // the syntax error, once phase is kFailed
};

PhoneTraceResponseStream::PhoneTraceResponseStream(record::RecordSink& sink, Reading reading)
    : state_(std::make_unique<State>(sink, reading)) {}
PhoneTraceResponseStream::~PhoneTraceResponseStream() = default;

void PhoneTraceResponseStream::Feed(std::string_view bytes) { state_->Feed(bytes); }

ErrorOr<std::uint64_t> PhoneTraceResponseStream::Finish() { return state_->Finish(); }

ErrorOr<std::vector<record::PhoneTraceResponse>> DecodePhoneTraceResponses(std::string_view body, Reading reading) {
  ListSink sink;
  PhoneTraceResponseStream stream(sink, reading);
  stream.Feed(body);
  TRY(stream.Finish());
  return std::move(sink.records);
}

}  // namespace varnholt::tracers::decode
