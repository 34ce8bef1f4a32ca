#include "tracers/transport/https_post.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "platform/socket.h"

namespace varnholt::tracers::transport {
namespace {

// The body leaves in pieces this large: four full TLS records a read, so a
// long list goes out in few calls, not one per number. No larger: curl takes
// the buffer fresh for each transfer, and a 1 MiB one cost 256 page faults
// (about 3 ms on a virtual machine) for bytes that pass through it once.
constexpr long kUploadBufferSize = 64L << 10;
// The answer arrives in pieces up to this large: fewer calls per megabyte.
constexpr long kDownloadBufferSize = 512L << 10;
constexpr std::chrono::milliseconds kTickInterval{100};

void InitCurlOnce() {
  static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)init;
}

using EasyHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using MultiHandle = std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)>;
using UrlHandle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

class HeaderList {
 public:
  HeaderList() = default;
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;
  ~HeaderList() { curl_slist_free_all(list_); }
  bool Add(const std::string& line) {
    curl_slist* grown = curl_slist_append(list_, line.c_str());
    if (grown == nullptr) return false;
    list_ = grown;
    return true;
  }
  curl_slist* Get() const { return list_; }

 private:
  curl_slist* list_ = nullptr;
};

// Scheme, host and port of an absolute URL; host lower-cased, port explicit.
struct Origin {
  std::string scheme;
  std::string host;
  std::string port;
  bool operator==(const Origin&) const = default;
};

std::string UrlPart(CURLU* url, CURLUPart part, unsigned flags) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK) return {};
  std::string copy(text);
  curl_free(text);
  return copy;
}

ErrorOr<Origin> OriginOf(const std::string& absolute_url) {
  UrlHandle url(curl_url(), curl_url_cleanup);
  if (!url) return Error("out of memory");
  if (CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL, absolute_url.c_str(), 0); rc != CURLUE_OK) {
    return Error("parse \"" + absolute_url + "\": " + curl_url_strerror(rc));
  }
  Origin origin{UrlPart(url.get(), CURLUPART_SCHEME, 0), UrlPart(url.get(), CURLUPART_HOST, 0),
                UrlPart(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT)};
  std::transform(origin.host.begin(), origin.host.end(), origin.host.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return origin;
}

bool IsFollowedRedirect(long status) { return status == 301 || status == 302 || status == 303; }

// curl has one limit for the whole connection phase and none for the TLS
// handshake alone, and whichever TLS library it uses, it tells nothing of the
// handshake's start. So the sockets it opens are watched: the clock starts
// when one of them is connected (behind a proxy that includes the proxy's
// CONNECT) and stops at the first sign of an exchange after the handshake,
// curl asking for the request body or handing over the answer's first header.
class HandshakeClock {
 public:
  void Reset() {
    sockets_.clear();
    started_.reset();
    done_ = false;
  }
  void Opened(curl_socket_t socket) { sockets_.push_back(socket); }
  void Closed(curl_socket_t socket) { std::erase(sockets_, socket); }
  void Done() { done_ = true; }

  // Whether the handshake has run past limit.
  bool Expired(std::chrono::milliseconds limit) {
    if (done_) return false;
    const auto now = std::chrono::steady_clock::now();
    if (!started_) {
      if (std::any_of(sockets_.begin(), sockets_.end(), platform::IsConnected)) started_ = now;
      return false;
    }
    return now - *started_ > limit;
  }

 private:
  std::vector<curl_socket_t> sockets_;
  std::optional<std::chrono::steady_clock::time_point> started_;
  bool done_ = false;
};

// One request and its answer, as curl's callbacks see them.
struct Exchange {
  CURL* easy = nullptr;
  ByteSource* body = nullptr;  // null once the first request is over
  AnswerSink* answer = nullptr;
  bool final = false;         // this answer goes to the sink
  long status_line = 0;       // the latest status line, 1xx included
  bool has_location = false;  // the latest answer names a place to go
  bool headers_done = false;  // the answer's headers are complete
  std::string held_body;      // the body of an answer that is to be followed
  HandshakeClock handshake;
  int keepalive_probes = 0;
};

size_t OnReadBody(char* buffer, size_t size, size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  exchange.handshake.Done();
  if (exchange.body == nullptr) return 0;
  auto filled = exchange.body->Read(buffer, size * count);
  if (filled.IsError()) return CURL_READFUNC_ABORT;
  return filled.Value();
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  if (!exchange.final) {
    // A redirect's body is kept only until it is clear that the redirect is followed.
    try {
      exchange.held_body.append(data, size * count);
    } catch (const std::bad_alloc&) {
      return 0;
    }
    return size * count;
  }
  // A sink that refuses the bytes has curl fail the transfer.
  return exchange.answer->Append(std::string_view(data, size * count)) ? size * count : 0;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  exchange.handshake.Done();
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    const std::size_t space = line.find(' ');
    long status = 0;
    for (std::size_t i = space + 1; space != std::string_view::npos && i < line.size() && i < space + 4; ++i) {
      if (line[i] < '0' || line[i] > '9') break;
      status = status * 10 + (line[i] - '0');
    }
    exchange.status_line = status;
    exchange.has_location = false;
  } else if (line.size() > 9 && curl_strnequal(line.data(), "location:", 9)) {
    exchange.has_location = true;
  } else if ((line == "\r\n" || line == "\n") && exchange.status_line >= 200) {
    exchange.headers_done = true;
    // The status is known before the body comes: the answer that is not
    // followed goes to the sink as it arrives.
    long status = 0;
    curl_easy_getinfo(exchange.easy, CURLINFO_RESPONSE_CODE, &status);
    if (!IsFollowedRedirect(status) || !exchange.has_location) {
      curl_off_t length = -1;
      curl_easy_getinfo(exchange.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
      exchange.final = true;
      exchange.answer->Begin(status, length > 0 ? static_cast<std::uint64_t>(length) : 0);
    }
  }
  return size * count;
}

int OnSocketOpened(void* user, curl_socket_t socket, curlsocktype) {
  auto& exchange = *static_cast<Exchange*>(user);
  exchange.handshake.Opened(socket);
  // curl sets keepalive's idle time and interval itself, but not the count
  // of probes (not before 8.9).
  (void)platform::SetKeepAliveProbes(socket, exchange.keepalive_probes);
  return CURL_SOCKOPT_OK;
}

int OnSocketClosed(void* user, curl_socket_t socket) {
  static_cast<Exchange*>(user)->handshake.Closed(socket);
  return platform::CloseSocket(socket);
}

// Runs one request to its end; CURLE_OK or curl's failure. cancelled and
// timed_out tell why the program itself ended it.
CURLcode Perform(CURLM* multi, Exchange& exchange, const Endpoint& endpoint, const PostWatch& watch, bool& timed_out,
                 bool& cancelled) {
  curl_multi_add_handle(multi, exchange.easy);
  auto next_tick = std::chrono::steady_clock::now();
  CURLcode result = CURLE_OK;
  for (;;) {
    int running = 0;
    if (CURLMcode rc = curl_multi_perform(multi, &running); rc != CURLM_OK) {
      result = CURLE_OUT_OF_MEMORY;
      break;
    }
    if (running == 0) {
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg == CURLMSG_DONE) result = message->data.result;
      }
      break;
    }
    if (watch.stop.stop_requested()) {
      cancelled = true;
      result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    if (exchange.handshake.Expired(endpoint.handshake_limit)) {
      timed_out = true;
      result = CURLE_OPERATION_TIMEDOUT;
      break;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= next_tick) {
      if (watch.tick) watch.tick();
      next_tick = now + kTickInterval;
    }
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next_tick - now).count();
    curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::clamp<long long>(wait, 1, kTickInterval.count())),
                    nullptr);
  }
  curl_multi_remove_handle(multi, exchange.easy);
  return result;
}

}  // namespace

void PrepareClient() { InitCurlOnce(); }

ErrorOr<long, PostFailure> Post(const Endpoint& endpoint, std::string_view path, std::string_view token,
                                ByteSource& body, AnswerSink& answer, const PostWatch& watch) {
  const auto failure = [](PostStep step, Error error) { return PostFailure{step, std::move(error)}; };
  InitCurlOnce();
  std::string url = endpoint.base + std::string(path);
  auto home = OriginOf(url);
  if (home.IsError()) return failure(PostStep::kCreate, home.ReleaseError());
  // Declared before the handles: curl's callbacks point at it until cleanup.
  Exchange exchange;
  EasyHandle easy(curl_easy_init(), curl_easy_cleanup);
  MultiHandle multi(curl_multi_init(), curl_multi_cleanup);
  if (!easy || !multi) return failure(PostStep::kCreate, Error("cannot make an HTTP client"));

  exchange.easy = easy.get();
  exchange.body = &body;
  exchange.answer = &answer;
  exchange.keepalive_probes = endpoint.keepalive_probes;
  char curl_error[CURL_ERROR_SIZE] = {};

  CURL* h = easy.get();
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!endpoint.ca_file.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, endpoint.ca_file.c_str());
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(endpoint.connect_limit.count()));
  curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(h, CURLOPT_TCP_KEEPIDLE, static_cast<long>(endpoint.keepalive_idle.count()));
  curl_easy_setopt(h, CURLOPT_TCP_KEEPINTVL, static_cast<long>(endpoint.keepalive_interval.count()));
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, curl_error);
  curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBufferSize);
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kDownloadBufferSize);
  curl_easy_setopt(h, CURLOPT_READFUNCTION, OnReadBody);
  curl_easy_setopt(h, CURLOPT_READDATA, &exchange);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &exchange);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(h, CURLOPT_SOCKOPTFUNCTION, OnSocketOpened);
  curl_easy_setopt(h, CURLOPT_SOCKOPTDATA, &exchange);
  curl_easy_setopt(h, CURLOPT_CLOSESOCKETFUNCTION, OnSocketClosed);
  curl_easy_setopt(h, CURLOPT_CLOSESOCKETDATA, &exchange);
  // A POST with no declared size: curl sends the body chunked over HTTP/1.1
  // and as DATA frames over HTTP/2.
  curl_easy_setopt(h, CURLOPT_POST, 1L);

  std::string method = "POST";
  for (int redirects = 0;; ++redirects) {
    auto origin = OriginOf(url);
    if (origin.IsError()) return failure(PostStep::kPerform, origin.ReleaseError());
    const bool first = redirects == 0;
    // The token goes only to the service's own origin; curl needs the
    // "Name;" form to send a header whose value is empty.
    HeaderList headers;
    bool made = true;
    if (first) made = headers.Add("Content-Type: application/json");
    if (origin.Value() == home.Value()) {
      made =
          made && headers.Add(token.empty() ? std::string("Authorization;") : "Authorization: " + std::string(token));
    }
    made = made && headers.Add("Expect:") && headers.Add("Accept:");
    if (!made) return failure(first ? PostStep::kCreate : PostStep::kPerform, Error("out of memory"));
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.Get());
    if (!first) curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);

    auto failed = [&](std::string_view text) { return Error(method + " " + url + ": " + std::string(text)); };
    exchange.final = false;
    exchange.status_line = 0;
    exchange.has_location = false;
    exchange.headers_done = false;
    exchange.held_body.clear();
    exchange.handshake.Reset();
    curl_error[0] = '\0';
    bool timed_out = false;
    bool cancelled = false;
    const CURLcode rc = Perform(multi.get(), exchange, endpoint, watch, timed_out, cancelled);
    exchange.body = nullptr;
    if (rc != CURLE_OK) {
      std::string detail = curl_error[0] != '\0' ? curl_error : curl_easy_strerror(rc);
      if (timed_out) detail = "TLS handshake timeout";
      if (cancelled) detail = "cancelled";
      return failure(exchange.headers_done ? PostStep::kRead : PostStep::kPerform, failed(detail));
    }

    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (exchange.final) return status;
    char* location = nullptr;
    curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
    if (location == nullptr) {
      // A place to go that curl could not make sense of: this is the answer after all.
      answer.Begin(status, exchange.held_body.size());
      if (!answer.Append(exchange.held_body)) return failure(PostStep::kRead, failed("answer refused"));
      return status;
    }
    std::string next(location);
    if (redirects + 1 > kMaxRedirects) {
      return failure(PostStep::kPerform,
                     Error("GET " + next + ": stopped after " + std::to_string(kMaxRedirects) + " redirects"));
    }
    auto next_origin = OriginOf(next);
    if (next_origin.IsError()) return failure(PostStep::kPerform, next_origin.ReleaseError());
    if (next_origin.Value().scheme != "https") {
      return failure(PostStep::kPerform, failed("redirect to \"" + next + "\" refused: not https"));
    }
    url = std::move(next);
    method = "GET";
  }
}

}  // namespace varnholt::tracers::transport
