// One HTTPS POST whose body streams in and whose answer streams out, and the
// redirects it leads to. It knows nothing of what the bytes mean.
//
// The request carries exactly "Content-Type: application/json" and the token
// as "Authorization" (sent with an empty value when the token is empty; the
// caller passes only a token a header can carry, with no control character
// other than tab). The body has no declared
// length: chunked over HTTP/1.1, DATA frames over HTTP/2 (offered through
// ALPN). Certificates are always verified, against
// endpoint.ca_file or the system's roots; proxies come from the environment.
// Connecting gives up after endpoint.connect_limit and the TLS handshake after
// endpoint.handshake_limit. Nothing limits the wait for the answer, but the
// connection is watched by TCP keepalive (a probe after endpoint.keepalive_idle
// of silence, then every keepalive_interval, keepalive_probes unanswered
// ones ending it), so a peer that has vanished (a machine gone to sleep, a
// NAT that forgot the connection) ends the transfer with the system's error,
// while a live peer that is slow to answer is waited for.
//
// Redirects are followed by these rules, not curl's own (which would send the
// POST again after a 307/308 and keep the token on another host): at most
// kMaxRedirects; after a 301, 302 or 303 the next request is a GET without
// body; a 307 or 308 is not followed and is itself the answer; a redirect to
// another origin goes without the token, and one to anything but https is
// refused.
//
// Runs on the caller's thread, which it blocks until the answer has been read
// through or the first failure. watch.tick runs on that thread about ten times
// a second; a stop request on watch.stop ends the transfer within a tenth of a
// second.
//
// A failure says which step failed (PostStep) and what went wrong there; how
// it is put to the user is the caller's business.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

#include "error/error.h"
#include "stream/byte_source.h"

namespace varnholt::tracers::transport {

struct Endpoint {
  std::string base;     // scheme, host and port, e.g. "https://api.varnholt.com"
  std::string ca_file;  // PEM bundle that verifies the server; empty: the system's roots
  std::chrono::milliseconds connect_limit{30000};
  std::chrono::milliseconds handshake_limit{10000};
  std::chrono::seconds keepalive_idle{60};
  std::chrono::seconds keepalive_interval{10};
  int keepalive_probes = 6;
};

inline constexpr int kMaxRedirects = 10;

// Where the final answer goes (a followed redirect's answer goes nowhere).
class AnswerSink {
 public:
  virtual ~AnswerSink() = default;
  // The status and the declared length (0 when none) are known; the body follows.
  virtual void Begin(long status, std::uint64_t declared_length) = 0;
  // The next bytes of the body; false stops the transfer.
  virtual bool Append(std::string_view bytes) = 0;
};

struct PostWatch {
  std::function<void()> tick;
  std::stop_token stop;
};

enum class PostStep {
  kCreate,   // the request could not be made
  kPerform,  // no answer came
  kRead,     // the answer broke off
};

struct PostFailure {
  PostStep step;
  Error error;  // mostly "<METHOD> <url>: <reason>"
};

// The client's one-time setup (curl's and its TLS library's), which the first
// Post would otherwise do on its way to the server; nothing is sent. Any
// thread, also while another calls Post.
void PrepareClient();

// Gives back the final answer's status. The body is read on the caller's
// thread, a whole buffer of the client's at a time, for the first request
// only; where its reading stopped tells how much of it was handed over.
ErrorOr<long, PostFailure> Post(const Endpoint& endpoint, std::string_view path, std::string_view token,
                                ByteSource& body, AnswerSink& answer, const PostWatch& watch);

}  // namespace varnholt::tracers::transport
