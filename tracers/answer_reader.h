// The final answer of a trace, as it arrives: a 200 is decoded on a thread of
// its own while the transfer goes on, any other is kept whole for the error.
//
// The transport calls Begin and Append on the receiving thread; the records
// go to the sink on the decoding thread, counted into progress. Received
// bytes reach that thread through a ByteHandOff, whose own rule passes them
// on: a block at a time, or whatever has waited a little in one that is not
// full. Finish, on the receiving thread, joins the decoding thread and gives
// the one outcome of the answer; the destructor joins it too. A sink that
// refuses more records ends the decoding, and the transfer with it
// ("ошибка чтения ответа: the records could not be stored").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "error/error.h"
#include "record/record_sink.h"
#include "tracers/trace_progress.h"
#include "tracers/transport/byte_hand_off.h"
#include "tracers/transport/https_post.h"

namespace varnholt::tracers {

class AnswerReader final : public transport::AnswerSink {
 public:
  // progress may be null.
  AnswerReader(record::RecordSink& sink, TraceProgress* progress);
  ~AnswerReader() override;
  AnswerReader(const AnswerReader&) = delete;
  AnswerReader& operator=(const AnswerReader&) = delete;

  void Begin(long status, std::uint64_t declared_length) override;
  bool Append(std::string_view bytes) override;

  // The transfer is over, with transfer's outcome (its status, or the failure
  // as the trace words it). In this order: what failed on this side (memory,
  // a thread: "ошибка чтения ответа: "), the transfer's failure, a status
  // other than 200 ("API вернул ошибку: %d - %s" with the whole body), a 200
  // without a body or one that does not decode ("ошибка парсинга JSON: ");
  // else the count of records the sink took. Called once.
  ErrorOr<std::uint64_t> Finish(ErrorOr<long> transfer);

 private:
  // Counts the records that reach the caller's sink, in batches.
  class CountingSink final : public record::RecordSink {
   public:
    CountingSink(record::RecordSink& sink, TraceProgress* progress) : sink_(sink), progress_(progress) {}
    void Take(const record::PhoneTraceResponse& record) override;
    std::size_t TakeElement(std::string_view bytes) override;
    bool Refuses() const override { return sink_.Refuses(); }
    void Publish();

   private:
    record::RecordSink& sink_;
    TraceProgress* progress_;
    std::uint64_t batch_ = 0;
  };

  void Decode();  // the decoding thread
  void JoinDecoder();

  CountingSink records_;
  TraceProgress* progress_;
  transport::ByteHandOff hand_off_;
  std::thread decoder_;
  std::string body_;                      // an answer other than 200
  std::optional<Error> receive_failure_;  // the receiving thread's
  // Written by the decoding thread; read only after it is joined.
  std::optional<Error> decode_failure_;
  std::optional<ErrorOr<std::uint64_t>> decoded_;
};

}  // namespace varnholt::tracers
