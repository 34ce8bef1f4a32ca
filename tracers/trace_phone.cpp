#include "tracers/trace_phone.h"

#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "tracers/answer_reader.h"
#include "tracers/service_endpoint.h"
#include "tracers/token.h"
#include "tracers/trace_messages.h"
#include "tracers/transport/body_pipe.h"
#include "tracers/transport/request_body.h"

namespace varnholt::tracers {
namespace {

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

// The transport's failed step, in the words the trace's callers show.
Error Worded(PostFailure failure) {
  switch (failure.step) {
    case PostStep::kCreate: return Error::Wrap(kCreatePrefix, std::move(failure.error));
    case PostStep::kPerform: return Error::Wrap(kPerformPrefix, std::move(failure.error));
    case PostStep::kRead: break;
  }
  return Error::Wrap(kReadPrefix, std::move(failure.error));
}

}  // namespace

ErrorOr<std::uint64_t> TracePhoneAt(const Endpoint& endpoint, const table::NumberList& numbers, RecordSink& sink,
                                    const TraceWatch& watch) {
  // The token file is read afresh for every trace: a token saved meanwhile counts.
  const std::string token = TRY(tracers::GetChecked());
  TraceProgress* progress = watch.progress;
  if (progress != nullptr) progress->SetTotal(numbers.size());
  BodyPipe pipe;
  WriterLines writer_lines;
  std::thread writer;
  try {
    writer = std::thread([&] {
      WriteRequestBody(
          pipe, numbers, [&](std::string line) { writer_lines.Add(std::move(line)); },
          [&](std::uint64_t sent) {
            if (progress != nullptr) progress->AddSent(sent);
          });
    });
  } catch (const std::system_error& e) {
    return Error::Wrap(kCreatePrefix, Error(std::string("cannot start the body writer: ") + e.what()));
  }
  AnswerReader answer(sink, progress);
  RequestBodyReader body(pipe);
  const PostWatch post_watch{[&] {
                               writer_lines.Deliver(watch.writer_line);
                               if (watch.tick) watch.tick();
                             },
                             watch.stop};
  auto posted = Post(endpoint, kTracePath, token, body, answer, post_watch);
  // Nothing more of the body is read: the writer's remaining writes fail at
  // once and it ends, so it never outlives the call.
  pipe.CloseRead();
  writer.join();
  writer_lines.Deliver(watch.writer_line);
  if (posted.IsError()) return answer.Finish(Worded(posted.ReleaseError()));
  return answer.Finish(posted.Value());
}

ErrorOr<std::uint64_t> TracePhone(const table::NumberList& numbers, RecordSink& sink, const TraceWatch& watch) {
  // The endpoint is compiled in: nothing at run time redirects the token.
  static const Endpoint kEndpoint{std::string(kServiceBase), std::string(kServiceCaFile)};
  return TracePhoneAt(kEndpoint, numbers, sink, watch);
}

}  // namespace varnholt::tracers
