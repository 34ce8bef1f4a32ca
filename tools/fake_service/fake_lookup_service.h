// A stand-in for the lookup service, for tests, benchmarks and demos: HTTPS on
// 127.0.0.1 with a certificate from a test CA made at start-up.
//
// POST /api/v1/trace/phone/quick answers one plausible record per body line
// once the Authorization header equals the token exactly (401 otherwise).
// The behaviour can be switched to each kind of failure the client must
// survive: other status codes, broken JSON, redirects, slow answers, bodies
// cut short, gzip. Every request is logged for tests to inspect. Methods are
// safe to call from any thread while the server runs on its own threads.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "error/error.h"
#include "tools/fake_service/records_json.h"

namespace httplib {
class SSLServer;
}

namespace varnholt::tools {

enum class Mode {
  kRecords,            // 200, one record per line, in `shape`
  kStatus,             // `status` with `body`
  kBrokenJson,         // 200 with JSON cut off in the middle
  kRedirect,           // `status` to /redirected on the same host
  kRedirectOtherHost,  // `status` to /redirected on localhost (when asked via 127.0.0.1)
  kRedirectHttp,       // `status` to http://127.0.0.1:<port>/redirected
  kRedirectLoop,       // 302 to itself, forever
  kSlow,               // records after `delay`
  kCutBody,            // `status`, declares a longer body than it sends, then closes
  kGzip,               // records, gzip-compressed
  kPrepared,           // 200 with `prepared`, whatever was asked: the answer at memory speed
  kBreakAfter,         // 200 declaring the whole answer, then `count` whole records and `tail` bytes more; closes
  kTrickle,            // 200 with the records one at a time, `delay` apart
};

struct Behaviour {
  Behaviour() = default;
  Behaviour(Mode m, int code = 200, std::string text = {}, std::chrono::milliseconds wait = {})
      : mode(m), status(code), body(std::move(text)), delay(wait) {}

  Mode mode = Mode::kRecords;
  int status = 200;
  std::string body;
  std::chrono::milliseconds delay{0};           // kSlow, kTrickle; redirect targets wait this long too
  Shape shape = Shape::kTidy;                   // the records' shape, in every mode that sends them
  int count = 0;                                // kBreakAfter
  int tail = -1;                                // kBreakAfter; -1: half the next record
  std::shared_ptr<const std::string> prepared;  // kPrepared
};

// Parses a mode as the command line gives it: records, varied, pretty (records
// in those shapes, records_json.h), status:CODE[:BODY], broken-json,
// redirect:CODE, redirect-other-host, redirect-http, redirect-loop,
// slow:MILLISECONDS, cut-body:CODE, gzip, prepared:FILE (the file is read
// here, once), break-after:RECORDS[:BYTES] (BYTES after the last whole
// record's '}'; half the next record without), trickle[:MILLISECONDS].
ErrorOr<Behaviour> ParseMode(std::string_view text);

struct SeenRequest {
  std::string method;
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // Every value of the header, matched ignoring case.
  std::vector<std::string> Header(std::string_view name) const;
};

class FakeLookupService {
 public:
  // Makes the certificates and starts listening on 127.0.0.1:port (0: any
  // free port).
  static ErrorOr<std::unique_ptr<FakeLookupService>> Start(std::string token, int port = 0, Behaviour behaviour = {});
  ~FakeLookupService();
  FakeLookupService(const FakeLookupService&) = delete;
  FakeLookupService& operator=(const FakeLookupService&) = delete;

  int Port() const { return port_; }
  std::string BaseUrl() const { return "https://127.0.0.1:" + std::to_string(port_); }
  // The CA that signed the server's certificate, PEM.
  const std::string& CaPem() const { return ca_pem_; }
  // Writes CaPem() to dir/ca.pem, creating dir; returns the file's path.
  ErrorOr<std::string> WriteCa(const std::string& dir) const;
  // Writes the server's own certificate and key to dir/server.pem and
  // dir/server.key, for another server (nghttpd) to speak as this one.
  ErrorOr<void> WriteServerIdentity(const std::string& dir) const;

  void SetBehaviour(Behaviour behaviour);
  void SetToken(std::string token);
  std::vector<SeenRequest> Requests() const;
  void Stop();

 private:
  FakeLookupService() = default;
  void Install();

  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
  std::string ca_pem_;
  std::string server_pem_;
  std::string server_key_pem_;
  mutable std::mutex mutex_;
  std::string token_;
  Behaviour behaviour_;
  std::vector<SeenRequest> requests_;
};

}  // namespace varnholt::tools
