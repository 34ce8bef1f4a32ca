// The one request to the lookup service.
//
// TracePhone reads the token afresh, streams the numbers (one per line) as the
// body of a single HTTPS POST to the quick trace endpoint, and decodes a 200
// answer while it arrives, handing each record to the sink as soon as it is
// complete: no list of records is ever held. Sending the body and receiving
// the answer run on the caller's thread (the transfer reads the body from the
// list as it goes) and decoding on a thread of its own (answer_reader.h; the
// sink's Take runs there), joined before TracePhone returns.
//
// The outcome is the count of records the sink took, or the first failure in
// this order: the token file is refused (token.h: GetChecked's error as it
// is; nothing is sent), the token cannot be sent as a header's value
// ("ошибка выполнения запроса: POST <url>: " and GetForSending's error;
// nothing is sent), the request could not be made ("ошибка создания
// запроса: "), no answer came ("ошибка выполнения запроса: "), the answer
// broke off ("ошибка чтения ответа: "), a status other than 200 ("API вернул
// ошибку: %d - %s" with the whole body), the body does not decode ("ошибка
// парсинга JSON: ").
// On any failure the sink's records do not count.
//
// How much of the list went out is told by the progress, exact once
// TracePhone has returned: the list's size is set when the token has been
// read, and a number counts as sent once its line has been handed to the
// transfer, so a transfer that ended early (or never connected) leaves the
// numbers it never took unsent. A refused token file leaves the progress as
// it was. Each call stands alone.
#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string_view>

#include "error/error.h"
#include "record/record_sink.h"
#include "table/table.h"
#include "tracers/trace_progress.h"
#include "tracers/transport/https_post.h"

namespace varnholt::tracers {

inline constexpr std::string_view kTracePath = "/api/v1/trace/phone/quick";

// What a caller may watch and steer while a trace runs; all optional.
struct TraceWatch {
  // Kept up to date while the trace runs.
  TraceProgress* progress = nullptr;
  // Runs on the caller's thread about ten times a second while the request runs.
  std::function<void()> tick;
  // A stop request aborts the trace within a tenth of a second; it then fails.
  std::stop_token stop;
};

ErrorOr<std::uint64_t> TracePhone(const table::NumberList& numbers, record::RecordSink& sink,
                                  const TraceWatch& watch = {});

// The same against any endpoint.
ErrorOr<std::uint64_t> TracePhoneAt(const transport::Endpoint& endpoint, const table::NumberList& numbers,
                                    record::RecordSink& sink, const TraceWatch& watch = {});

}  // namespace varnholt::tracers
