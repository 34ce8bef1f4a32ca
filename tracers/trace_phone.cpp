#include "tracers/trace_phone.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "tracers/transport/body_pipe.h"
#include "tracers/transport/byte_hand_off.h"
#include "tracers/decode/phone_trace_response_stream.h"
#include "tracers/service_endpoint.h"
#include "text/digit_groups.h"
#include "tracers/token.h"

namespace varnholt::tracers {
namespace {

constexpr std::string_view kCreatePrefix = "ошибка создания запроса: ";
constexpr std::string_view kReadPrefix = "ошибка чтения ответа: ";
constexpr std::string_view kParsePrefix = "ошибка парсинга JSON: ";

// A declared length only sizes the first allocation of an answer that is kept
// whole: a server may declare any length.
constexpr std::uint64_t kMaxReserve = std::uint64_t{1} << 20;
// Progress counts are published in batches: one shared write per so many.
constexpr std::uint64_t kCountBatch = 1024;

bool IsSuccess(long status) { return status == 200; }

// The body writer's lines, made on its thread and handed to the caller's.
class WriterLines {
 public:
  void Add(std::string line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
  }
  // Passes on the lines made so far, in order, outside the lock.
  void Deliver(const std::function<void(std::string_view)>& to) {
    std::vector<std::string> ready;
    {
      std::lock_guard lock(mutex_);
      ready.swap(lines_);
    }
    if (to) {
      for (const std::string& line : ready) to(line);
    }
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// The body writer: one line per number through the pipe. Once the reading side
// has gone, every later write fails the same way at once, so the first failure
// is told and the rest only counted.
void WriteNumbers(BodyPipe& pipe, const table::NumberList& numbers, WriterLines& lines, TraceProgress* progress) {
  // The line is made once at the longest number's size, so no write can fail
  // for memory once the first has begun.
  std::string line;
  std::size_t longest = 0;
  for (const auto& number : numbers) longest = std::max(longest, number.size());
  try {
    line.reserve(longest + 1);
  } catch (const std::bad_alloc&) {
    lines.Add("out of memory for a number of " + std::to_string(longest) + " bytes");
    (void)pipe.CloseWrite();
    return;
  }
  std::uint64_t unsent = 0;
  std::uint64_t sent_batch = 0;
  for (const auto& number : numbers) {
    if (unsent > 0) {
      ++unsent;
      continue;
    }
    line.assign(number);
    line.push_back('\n');
    if (auto written = pipe.Write(line); written.IsError()) {
      lines.Add(written.GetError().Text());
      unsent = 1;
    } else if (progress != nullptr && ++sent_batch == kCountBatch) {
      progress->AddSent(sent_batch);
      sent_batch = 0;
    }
  }
  if (progress != nullptr) progress->AddSent(sent_batch);
  if (unsent > 1) {
    lines.Add(text::GroupDigits(unsent - 1, ",") + (unsent == 2 ? " more number was" : " more numbers were") +
              " not sent");
  }
  if (auto closed = pipe.CloseWrite(); closed.IsError()) lines.Add(closed.GetError().Text());
}

// The request reads its body from the pipe, whole buffers at a time.
class PipeBody final : public BodySource {
 public:
  explicit PipeBody(BodyPipe& pipe) : pipe_(pipe) {}
  ErrorOr<std::size_t> Read(char* buffer, std::size_t size) override { return pipe_.ReadFull(buffer, size); }
  void Close() override { pipe_.CloseRead(); }

 private:
  BodyPipe& pipe_;
};

// Counts the records that reach the caller's sink.
class CountingSink final : public RecordSink {
 public:
  CountingSink(RecordSink& sink, TraceProgress* progress) : sink_(sink), progress_(progress) {}
  ~CountingSink() override { Publish(); }
  void Take(const PhoneTraceResponse& record) override {
    sink_.Take(record);
    if (progress_ != nullptr && ++batch_ == kCountBatch) Publish();
  }
  void Publish() {
    if (progress_ != nullptr) progress_->AddRecords(batch_);
    batch_ = 0;
  }

 private:
  RecordSink& sink_;
  TraceProgress* progress_;
  std::uint64_t batch_ = 0;
};

// The final answer: a 200 is decoded on a thread of its own while it arrives;
// any other is kept whole for the error text.
class AnswerReader final : public AnswerSink {
 public:
  AnswerReader(RecordSink& sink, TraceProgress* progress) : records_(sink, progress), progress_(progress) {}
  ~AnswerReader() override { Stop(); }

  void Begin(long status, std::uint64_t declared_length) override {
    try {
      if (IsSuccess(status)) {
        decoder_ = std::thread([this] { Decode(); });
      } else {
        body_.reserve(static_cast<std::size_t>(std::min(declared_length, kMaxReserve)));
      }
    } catch (const std::system_error& e) {
      failure_ = std::string("cannot start the answer's decoder: ") + e.what();
    } catch (const std::bad_alloc&) {
      failure_ = "out of memory for the answer";
    }
  }

  bool Append(std::string_view bytes) override {
    if (failure_) return false;
    if (progress_ != nullptr) progress_->AddAnswerBytes(bytes.size());
    if (decoder_.joinable()) return hand_off_.Append(bytes);
    try {
      body_.append(bytes);
    } catch (const std::bad_alloc&) {
      failure_ = "out of memory for the answer (" + std::to_string(body_.size()) + " bytes kept)";
      return false;
    }
    return true;
  }

  // Passes on what has come so far, so that a slow answer is decoded as it trickles in.
  void Flush() {
    if (decoder_.joinable()) hand_off_.Flush();
  }

  // No more bytes: the decoder finishes and is joined.
  void Stop() {
    if (!decoder_.joinable()) return;
    hand_off_.Close();
    decoder_.join();
    records_.Publish();
  }

  std::string& Body() { return body_; }
  // What went wrong on this side (memory, a thread), if anything; once stopped.
  const std::optional<std::string>& Failure() const { return failure_ ? failure_ : decode_failure_; }
  std::optional<ErrorOr<std::uint64_t>>& Decoded() { return decoded_; }

 private:
  // The decoding thread.
  void Decode() {
    try {
      PhoneTraceResponseStream stream(records_);
      for (std::string_view block; !(block = hand_off_.Next()).empty(); hand_off_.Release()) {
        stream.Feed(block);
        // A slow answer comes in small blocks: its records count as they come.
        records_.Publish();
      }
      decoded_ = stream.Finish();
    } catch (const std::bad_alloc&) {
      decode_failure_ = "out of memory while decoding the answer";
      hand_off_.GiveUp();  // the receiving side stops, and the transfer with it
    }
  }

  CountingSink records_;
  TraceProgress* progress_;
  ByteHandOff hand_off_;
  std::thread decoder_;
  std::string body_;
  std::optional<std::string> failure_;  // the receiving thread's
  // Written by the decoding thread; read only after it is joined.
  std::optional<std::string> decode_failure_;
  std::optional<ErrorOr<std::uint64_t>> decoded_;
};

}  // namespace

ErrorOr<std::uint64_t> TracePhoneAt(const Endpoint& endpoint, const table::NumberList& numbers, RecordSink& sink,
                                    const TraceWatch& watch) {
  // The token file is read afresh for every trace: a token saved meanwhile counts.
  const std::string token = TRY(tracers::GetChecked());
  if (watch.progress != nullptr) watch.progress->SetTotal(numbers.size());
  BodyPipe pipe;
  WriterLines writer_lines;
  std::thread writer;
  try {
    writer = std::thread(WriteNumbers, std::ref(pipe), std::cref(numbers), std::ref(writer_lines), watch.progress);
  } catch (const std::system_error& e) {
    return Error::Wrap(kCreatePrefix, Error(std::string("cannot start the body writer: ") + e.what()));
  }
  AnswerReader answer(sink, watch.progress);
  PipeBody body(pipe);
  const PostWatch post_watch{[&] {
                               answer.Flush();
                               writer_lines.Deliver(watch.writer_line);
                               if (watch.tick) watch.tick();
                             },
                             watch.stop};
  auto status = Post(endpoint, kTracePath, token, body, answer, post_watch);
  // The pipe's reading side is closed by now, so the writer's remaining
  // writes fail at once and it ends: it never outlives the call.
  writer.join();
  writer_lines.Deliver(watch.writer_line);
  answer.Stop();

  if (answer.Failure()) return Error::Wrap(kReadPrefix, Error(*answer.Failure()));
  if (status.IsError()) return status.ReleaseError();
  if (!IsSuccess(status.Value())) {
    return Error("API вернул ошибку: " + std::to_string(status.Value()) + " - " + answer.Body());
  }
  auto& decoded = answer.Decoded();
  if (!decoded) return Error::Wrap(kParsePrefix, Error("no answer body"));
  if (decoded->IsError()) return Error::Wrap(kParsePrefix, decoded->ReleaseError());
  return decoded->Value();
}

ErrorOr<std::uint64_t> TracePhone(const table::NumberList& numbers, RecordSink& sink, const TraceWatch& watch) {
  // The endpoint is compiled in: nothing at run time redirects the token.
  static const Endpoint kEndpoint{std::string(kServiceBase), std::string(kServiceCaFile)};
  return TracePhoneAt(kEndpoint, numbers, sink, watch);
}

}  // namespace varnholt::tracers
