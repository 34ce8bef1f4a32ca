#include "tracers/answer_reader.h"

#include <algorithm>
#include <new>
#include <system_error>
#include <utility>

#include "platform/thread_priority.h"
#include "tracers/decode/phone_trace_response_stream.h"
#include "tracers/trace_messages.h"

namespace varnholt::tracers {
namespace {

// A declared length only sizes the first allocation of an answer that is kept
// whole: a server may declare any length.
constexpr std::uint64_t kMaxReserve = std::uint64_t{1} << 20;
// Records are counted in batches: one shared write per so many.
constexpr std::uint64_t kCountBatch = 1024;

bool IsSuccess(long status) { return status == 200; }

}  // namespace

void AnswerReader::CountingSink::Take(const record::PhoneTraceResponse& record) {
  sink_.Take(record);
  if (progress_ != nullptr && ++batch_ == kCountBatch) Publish();
}

std::size_t AnswerReader::CountingSink::TakeElement(std::string_view bytes) {
  const std::size_t used = sink_.TakeElement(bytes);
  if (used != 0 && progress_ != nullptr && ++batch_ == kCountBatch) Publish();
  return used;
}

void AnswerReader::CountingSink::Publish() {
  if (progress_ != nullptr) progress_->AddRecords(batch_);
  batch_ = 0;
}

AnswerReader::AnswerReader(record::RecordSink& sink, TraceProgress* progress)
    : records_(sink, progress), progress_(progress) {}

AnswerReader::~AnswerReader() { JoinDecoder(); }

void AnswerReader::Begin(long status, std::uint64_t declared_length) {
  try {
    if (IsSuccess(status)) {
      decoder_ = std::thread([this] { Decode(); });
    } else {
      body_.reserve(static_cast<std::size_t>(std::min(declared_length, kMaxReserve)));
    }
  } catch (const std::system_error& e) {
    receive_failure_ = Error(std::string("cannot start the answer's decoder: ") + e.what());
  } catch (const std::bad_alloc&) {
    receive_failure_ = Error("out of memory for the answer");
  }
}

bool AnswerReader::Append(std::string_view bytes) {
  if (receive_failure_) return false;
  if (progress_ != nullptr) progress_->AddAnswerBytes(bytes.size());
  if (decoder_.joinable()) return hand_off_.Append(bytes);
  try {
    body_.append(bytes);
  } catch (const std::bad_alloc&) {
    receive_failure_ = Error("out of memory for the answer (" + std::to_string(body_.size()) + " bytes kept)");
    return false;
  }
  return true;
}

void AnswerReader::Decode() {
  // The hand-off holds enough of the answer for this thread to catch up
  // later: where cores are scarce, receiving goes first.
  platform::GiveWayToOtherThreads();
  try {
    decode::PhoneTraceResponseStream stream(records_);
    for (std::string_view block; !(block = hand_off_.Next()).empty(); hand_off_.Release()) {
      stream.Feed(block);
      // A slow answer comes in small pieces: its records count as they come.
      records_.Publish();
      if (records_.Refuses()) {
        // What comes from here on would be lost: the transfer ends at once.
        decode_failure_ = Error("the records could not be stored");
        hand_off_.GiveUp();
        return;
      }
    }
    decoded_ = stream.Finish();
  } catch (const std::bad_alloc&) {
    decode_failure_ = Error("out of memory while decoding the answer");
    hand_off_.GiveUp();  // the receiving side stops, and the transfer with it
  }
}

void AnswerReader::JoinDecoder() {
  if (!decoder_.joinable()) return;
  hand_off_.Close();
  decoder_.join();
  records_.Publish();
}

ErrorOr<std::uint64_t> AnswerReader::Finish(ErrorOr<long> transfer) {
  JoinDecoder();
  if (receive_failure_) return Error::Wrap(kReadPrefix, std::move(*receive_failure_));
  if (decode_failure_) return Error::Wrap(kReadPrefix, std::move(*decode_failure_));
  if (transfer.IsError()) return transfer.ReleaseError();
  if (!IsSuccess(transfer.Value())) {
    return Error(std::string(kServiceErrorPrefix) + std::to_string(transfer.Value()) + " - " + body_);
  }
  if (!decoded_) return Error::Wrap(kParsePrefix, Error("no answer body"));
  if (decoded_->IsError()) return Error::Wrap(kParsePrefix, decoded_->ReleaseError());
  return decoded_->Value();
}

}  // namespace varnholt::tracers
