#include "tracers/trace_phone.h"

#include <string>
#include <utility>

#include "tracers/answer_reader.h"
#include "tracers/service_endpoint.h"
#include "tracers/token.h"
#include "tracers/trace_messages.h"
#include "tracers/transport/request_body.h"

namespace varnholt::tracers {
namespace {

// The transport's failed step, in the words the trace's callers show.
Error Worded(transport::PostFailure failure) {
  switch (failure.step) {
    case transport::PostStep::kCreate: return Error::Wrap(kCreatePrefix, std::move(failure.error));
    case transport::PostStep::kPerform: return Error::Wrap(kPerformPrefix, std::move(failure.error));
    case transport::PostStep::kRead: break;
  }
  return Error::Wrap(kReadPrefix, std::move(failure.error));
}

}  // namespace

ErrorOr<std::uint64_t> TracePhoneAt(const transport::Endpoint& endpoint, const table::NumberList& numbers,
                                    record::RecordSink& sink, const TraceWatch& watch) {
  // The token file is read afresh for every trace: a token saved meanwhile counts.
  auto token = tracers::GetForSending();
  if (token.IsError() && token.GetError().kind == TokenRefusal::Kind::kFile) return token.ReleaseError().error;
  TraceProgress* progress = watch.progress;
  if (progress != nullptr) progress->SetTotal(numbers.size());
  // A token no header can carry fails the request, worded as the transport
  // words its own failures, before anything is sent.
  if (token.IsError()) {
    std::string request = "POST " + endpoint.base;
    request.append(kTracePath).append(": ");
    return Error::Wrap(kPerformPrefix, Error::Wrap(request, token.ReleaseError().error));
  }
  // Counted a buffer of the transfer's at a time, as each is handed over.
  transport::RequestBody body(numbers, [progress](std::uint64_t sent) {
    if (progress != nullptr) progress->AddSent(sent);
  });
  AnswerReader answer(sink, progress);
  auto posted =
      transport::Post(endpoint, kTracePath, token.Value(), body, answer, transport::PostWatch{watch.tick, watch.stop});
  if (posted.IsError()) return answer.Finish(Worded(posted.ReleaseError()));
  return answer.Finish(posted.Value());
}

ErrorOr<std::uint64_t> TracePhone(const table::NumberList& numbers, record::RecordSink& sink, const TraceWatch& watch) {
  // The endpoint is compiled in: nothing at run time redirects the token.
  static const transport::Endpoint kEndpoint{std::string(kServiceBase), std::string(kServiceCaFile)};
  return TracePhoneAt(kEndpoint, numbers, sink, watch);
}

}  // namespace varnholt::tracers
