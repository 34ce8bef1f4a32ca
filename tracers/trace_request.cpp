// libcurl follows no redirects here: its own following would send the POST
// again after a 307/308 and keep the token on a redirect to another host, so
// the loop below applies the program's rules itself.
#include "tracers/trace_request.h"

#include <curl/curl.h>
#if VARNHOLT_TLS_OPENSSL
#include <openssl/ssl.h>
#endif

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include "tracers/body_pipe.h"
#include "tracers/phone_trace_decode.h"
#include "tracers/token.h"

namespace varnholt::tracers {
namespace {

constexpr std::string_view kCreatePrefix = "ошибка создания запроса: ";
constexpr std::string_view kSendPrefix = "ошибка выполнения запроса: ";
constexpr std::string_view kReadPrefix = "ошибка чтения ответа: ";
constexpr std::string_view kParsePrefix = "ошибка парсинга JSON: ";

constexpr int kMaxRedirects = 10;
// The body leaves in pieces this large (curl allows up to 2 MiB), so a long
// list goes out in few TLS records and system calls, not one per number.
constexpr long kUploadBufferSize = 1L << 20;
// A declared length only sizes the first allocation; a lying server must not
// make us reserve more than this up front.
constexpr curl_off_t kMaxReserve = curl_off_t{256} << 20;

void InitCurlOnce() {
  static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)init;
}

using EasyHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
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

// The same test a browser-grade client applies: a header value may hold no
// control character other than horizontal tab.
bool IsValidHeaderValue(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t') || byte == 0x7F;
  });
}

// One request and its answer, as curl's callbacks see them.
struct Exchange {
  CURL* easy = nullptr;
  BodyPipe* pipe = nullptr;  // null once the body has been sent or abandoned
  PhoneTraceResponseStream* ok_body = nullptr;  // takes a 200 answer's body, if given
  bool feeding = false;      // this answer's body goes to ok_body, not to body
  std::string body;
  long status_line = 0;      // the latest status line, 1xx included
  bool headers_done = false;  // the final answer's headers are complete
  std::optional<std::chrono::steady_clock::time_point> handshake_started;
  bool handshake_done = false;
  std::chrono::milliseconds handshake_limit{0};
  bool handshake_timed_out = false;
};

size_t OnReadBody(char* buffer, size_t size, size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  if (exchange.pipe == nullptr) return 0;
  auto filled = exchange.pipe->ReadFull(buffer, size * count);
  if (filled.IsError()) return CURL_READFUNC_ABORT;
  return filled.Value();
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  try {
    if (exchange.feeding) {
      exchange.ok_body->Feed(std::string_view(data, size * count));
    } else {
      exchange.body.append(data, size * count);
    }
  } catch (...) {
    return 0;  // curl then fails the transfer: "Failed writing received data"
  }
  return size * count;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    std::size_t space = line.find(' ');
    long status = 0;
    for (std::size_t i = space + 1; space != std::string_view::npos && i < line.size() && i < space + 4; ++i) {
      if (line[i] < '0' || line[i] > '9') break;
      status = status * 10 + (line[i] - '0');
    }
    exchange.status_line = status;
  } else if ((line == "\r\n" || line == "\n") && exchange.status_line >= 200) {
    exchange.headers_done = true;
    // The status is known before the body comes: a 200 answer is decoded as it arrives.
    long status = 0;
    curl_easy_getinfo(exchange.easy, CURLINFO_RESPONSE_CODE, &status);
    exchange.feeding = exchange.ok_body != nullptr && status == 200;
    curl_off_t length = -1;
    curl_easy_getinfo(exchange.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length > 0) {
      try {
        if (exchange.feeding) {
          exchange.ok_body->ExpectBytes(static_cast<std::size_t>(length));
        } else {
          exchange.body.reserve(static_cast<std::size_t>(std::min(length, kMaxReserve)));
        }
      } catch (...) {
        // Growing as the body arrives still works, or fails in OnBody.
      }
    }
  }
  return size * count;
}

// curl has one limit for the whole connection phase and none for the TLS
// handshake alone, and it reports the TCP connect time only once TLS is done
// too. So OpenSSL's info callback stamps the handshake's start and end, and
// the progress callback, which curl calls about once a second while the
// handshake runs, gives up once the handshake has run past its limit. Behind
// a proxy the clock starts after the proxy's CONNECT, when TLS begins.
// Where curl speaks TLS through the system (Schannel on Windows), there is no
// such hook and the handshake is bounded by the connect limit alone.
#if VARNHOLT_TLS_OPENSSL
void OnTlsInfo(const SSL* ssl, int where, int) {
  if (!(where & (SSL_CB_HANDSHAKE_START | SSL_CB_HANDSHAKE_DONE))) return;
  auto* exchange = static_cast<Exchange*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
  if (exchange == nullptr) return;
  if (where & SSL_CB_HANDSHAKE_DONE) {
    exchange->handshake_done = true;
  } else if (!exchange->handshake_started) {
    exchange->handshake_started = std::chrono::steady_clock::now();
  }
}

CURLcode OnSslContext(CURL*, void* ssl_context, void* user) {
  auto* context = static_cast<SSL_CTX*>(ssl_context);
  SSL_CTX_set_app_data(context, user);
  SSL_CTX_set_info_callback(context, OnTlsInfo);
  return CURLE_OK;
}
#endif

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& exchange = *static_cast<Exchange*>(user);
  if (!exchange.handshake_started || exchange.handshake_done) return 0;
  if (std::chrono::steady_clock::now() - *exchange.handshake_started > exchange.handshake_limit) {
    exchange.handshake_timed_out = true;
    return 1;
  }
  return 0;
}

bool IsFollowedRedirect(long status) { return status == 301 || status == 302 || status == 303; }

// Sends the request and follows redirects; closes the pipe's reading side once
// the body is sent or abandoned.
ErrorOr<Answer> SendAndFollow(const Endpoint& endpoint, std::string_view token, BodyPipe& pipe,
                              PhoneTraceResponseStream* ok_body) {
  std::string url = endpoint.base + std::string(kTracePath);
  auto home = OriginOf(url);
  if (home.IsError()) return Error::Wrap(kCreatePrefix, home.ReleaseError());
  // Declared before the handle: its TLS contexts point at it until cleanup.
  Exchange exchange;
  EasyHandle easy(curl_easy_init(), curl_easy_cleanup);
  if (!easy) return Error::Wrap(kCreatePrefix, Error("cannot make an HTTP client"));

  exchange.easy = easy.get();
  exchange.pipe = &pipe;
  exchange.ok_body = ok_body;
  exchange.handshake_limit = endpoint.handshake_limit;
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
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, curl_error);
  curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBufferSize);
  curl_easy_setopt(h, CURLOPT_READFUNCTION, OnReadBody);
  curl_easy_setopt(h, CURLOPT_READDATA, &exchange);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &exchange);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &exchange);
#if VARNHOLT_TLS_OPENSSL
  curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, OnSslContext);
  curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &exchange);
#endif
  // A POST with no declared size: curl sends the body chunked over HTTP/1.1
  // and as DATA frames over HTTP/2.
  curl_easy_setopt(h, CURLOPT_POST, 1L);

  std::string method = "POST";
  for (int redirects = 0;; ++redirects) {
    auto origin = OriginOf(url);
    if (origin.IsError()) return Error::Wrap(kSendPrefix, origin.ReleaseError());
    bool first = redirects == 0;
    // The token goes only to the service's own origin; curl needs the
    // "Name;" form to send a header whose value is empty.
    HeaderList headers;
    bool made = true;
    if (first) made = headers.Add("Content-Type: application/json");
    if (origin.Value() == home.Value()) {
      made = made && headers.Add(token.empty() ? std::string("Authorization;")
                                               : "Authorization: " + std::string(token));
    }
    made = made && headers.Add("Expect:") && headers.Add("Accept:");
    if (!made) return Error::Wrap(first ? kCreatePrefix : kSendPrefix, Error("out of memory"));
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.Get());
    if (!first) curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);

    auto failed = [&](std::string_view text) {
      return Error(method + " " + url + ": " + std::string(text));
    };
    if (first && !IsValidHeaderValue(token)) {
      return Error::Wrap(kSendPrefix, failed("invalid header field value for \"Authorization\""));
    }

    exchange.body.clear();
    exchange.feeding = false;
    exchange.status_line = 0;
    exchange.headers_done = false;
    exchange.handshake_timed_out = false;
    exchange.handshake_started.reset();
    exchange.handshake_done = false;
    curl_error[0] = '\0';
    CURLcode rc = curl_easy_perform(h);
    if (first) {
      exchange.pipe = nullptr;
      pipe.CloseRead();
    }
    if (rc != CURLE_OK) {
      std::string detail = curl_error[0] != '\0' ? curl_error : curl_easy_strerror(rc);
      if (exchange.handshake_timed_out) detail = "TLS handshake timeout";
      return Error::Wrap(exchange.headers_done ? kReadPrefix : kSendPrefix, failed(detail));
    }

    Answer answer;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &answer.status);
    curl_easy_getinfo(h, CURLINFO_HTTP_VERSION, &answer.http_version);
    char* location = nullptr;
    curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
    if (!IsFollowedRedirect(answer.status) || location == nullptr) {
      answer.body = std::move(exchange.body);
      // Should the status have been unknown when the body began, the stream gets it now.
      if (ok_body != nullptr && answer.status == 200 && !exchange.feeding) {
        ok_body->Feed(answer.body);
        answer.body.clear();
      }
      return answer;
    }
    std::string next(location);
    if (redirects + 1 > kMaxRedirects) {
      return Error::Wrap(kSendPrefix, Error("GET " + next + ": stopped after 10 redirects"));
    }
    auto next_origin = OriginOf(next);
    if (next_origin.IsError()) return Error::Wrap(kSendPrefix, next_origin.ReleaseError());
    if (next_origin.Value().scheme != "https") {
      return Error::Wrap(kSendPrefix, failed("redirect to \"" + next + "\" refused: not https"));
    }
    url = std::move(next);
    method = "GET";
  }
}

void WriteNumbers(BodyPipe& pipe, const table::NumberList& numbers, std::ostream& lines) {
  std::string line;
  for (const auto& number : numbers) {
    line.assign(number);
    line.push_back('\n');
    if (auto written = pipe.Write(line); written.IsError()) lines << written.GetError().Text() << '\n';
  }
  if (auto closed = pipe.CloseWrite(); closed.IsError()) lines << closed.GetError().Text() << '\n';
}

}  // namespace

ErrorOr<Answer> PostNumbers(const Endpoint& endpoint, std::string_view token,
                            const table::NumberList& numbers, std::ostream& writer_lines,
                            PhoneTraceResponseStream* ok_body) {
  InitCurlOnce();
  BodyPipe pipe;
  std::thread writer;
  try {
    writer = std::thread(WriteNumbers, std::ref(pipe), std::cref(numbers), std::ref(writer_lines));
  } catch (const std::system_error& e) {
    return Error::Wrap(kCreatePrefix, Error(std::string("cannot start the body writer: ") + e.what()));
  }
  auto answer = SendAndFollow(endpoint, token, pipe, ok_body);
  // Whatever happened, the writer's remaining writes now fail at once and it
  // ends; it never outlives the call.
  pipe.CloseRead();
  writer.join();
  return answer;
}

ErrorOr<std::vector<PhoneTraceResponse>> TracePhoneAt(const Endpoint& endpoint,
                                                      const table::NumberList& numbers,
                                                      std::ostream& writer_lines) {
  // A 200 answer is decoded while it arrives, but the outcomes keep their order: a body that
  // breaks off fails the read even when a JSON error came before the break, then the status
  // counts, and only then the decode.
  PhoneTraceResponseStream ok_body;
  Answer answer = TRY(PostNumbers(endpoint, Get(), numbers, writer_lines, &ok_body));
  if (answer.status != 200) {
    return Error("API вернул ошибку: " + std::to_string(answer.status) + " - " + answer.body);
  }
  auto records = ok_body.Finish();
  if (records.IsError()) return Error::Wrap(kParsePrefix, records.ReleaseError());
  return records.ReleaseValue();
}

}  // namespace varnholt::tracers
