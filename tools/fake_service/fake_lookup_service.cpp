#include "tools/fake_service/fake_lookup_service.h"

#include <httplib.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/file.h"
#include "tools/fake_service/test_ca.h"

namespace varnholt::tools {
namespace {

constexpr const char* kTracePath = "/api/v1/trace/phone/quick";
// Not one of the types the server library compresses on its own, so only the
// gzip mode sends a compressed answer.
constexpr const char* kJsonType = "application/json; charset=utf-8";

std::string Gzip(std::string_view plain) {
  z_stream stream{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
  // format.
  deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives the largest size the result can have, so one deflate call with Z_FINISH is
  // enough; the string is then cut to what was written.
  std::string packed(deflateBound(&stream, static_cast<uLong>(plain.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  stream.avail_in = static_cast<uInt>(plain.size());
  stream.next_out = reinterpret_cast<Bytef*>(packed.data());
  stream.avail_out = static_cast<uInt>(packed.size());
  deflate(&stream, Z_FINISH);
  packed.resize(stream.total_out);
  deflateEnd(&stream);
  return packed;
}

// The whole text must be one number that fits an int: "302" and "-5" pass, while "", "+5" and
// "302x" give nullopt.
std::optional<int> ParseInt(std::string_view text) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

SeenRequest Record(const httplib::Request& request) {
  SeenRequest seen{request.method, request.path, {}, request.body};
  for (const auto& [name, value] : request.headers) seen.headers.emplace_back(name, value);
  return seen;
}

}  // namespace

std::vector<std::string> SeenRequest::Header(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& [key, value] : headers) {
    // The sizes must be compared first, since std::equal reads as many characters of name as key
    // has. The casts keep bytes above 0x7F from reaching tolower as negative values, which is
    // undefined.
    if (key.size() == name.size() && std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        })) {
      values.push_back(value);
    }
  }
  return values;
}

ErrorOr<Behaviour> ParseMode(std::string_view text) {
  auto colon = text.find(':');
  // Without a colon, substr(0, npos) takes the whole text as the name. Only the first colon splits
  // here, so an argument may hold more of them.
  std::string_view name = text.substr(0, colon);
  std::string_view argument = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
  Behaviour b;
  // For modes whose number may be left out: "redirect" gives 302, "redirect:307" gives 307, and
  // "redirect:x" gives nullopt.
  auto code = [&](int fallback) -> std::optional<int> {
    if (argument.empty()) return fallback;
    return ParseInt(argument);
  };
  // Starts with a value so that modes without a number pass the check at the end; a branch that
  // fails to read its number leaves this empty, which becomes the error.
  std::optional<int> number = 0;
  if (name == "records" || name == "varied" || name == "pretty") {
    b.mode = Mode::kRecords;
    b.shape = name == "varied" ? Shape::kVaried : name == "pretty" ? Shape::kPretty : Shape::kTidy;
  } else if (name == "status") {
    b.mode = Mode::kStatus;
    // The number is required here, so a bare "status" is an error. Everything after the second
    // colon is the body: "status:503:try:later" gives 503 and "try:later".
    auto second = argument.find(':');
    number = ParseInt(argument.substr(0, second));
    if (second != std::string_view::npos) b.body = std::string(argument.substr(second + 1));
    if (number) b.status = *number;
  } else if (name == "broken-json") {
    b.mode = Mode::kBrokenJson;
  } else if (name == "redirect" || name == "redirect-other-host" || name == "redirect-http") {
    b.mode = name == "redirect"        ? Mode::kRedirect
             : name == "redirect-http" ? Mode::kRedirectHttp
                                       : Mode::kRedirectOtherHost;
    number = code(302);
    if (number) b.status = *number;
  } else if (name == "redirect-loop") {
    b.mode = Mode::kRedirectLoop;
  } else if (name == "slow") {
    b.mode = Mode::kSlow;
    number = code(3000);
    if (number) b.delay = std::chrono::milliseconds(*number);
  } else if (name == "cut-body") {
    b.mode = Mode::kCutBody;
    number = code(200);
    if (number) b.status = *number;
  } else if (name == "gzip") {
    b.mode = Mode::kGzip;
  } else if (name == "break-after") {
    b.mode = Mode::kBreakAfter;
    const auto second = argument.find(':');
    const std::optional<int> records = ParseInt(argument.substr(0, second));
    const bool has_tail = second != std::string_view::npos;
    // A tail of -1 means none was given, so a negative one in the text is refused. "break-after:3"
    // gives count 3 and tail -1, "break-after:3:10" gives tail 10, and "break-after:3:" is an
    // error.
    const std::optional<int> tail = has_tail ? ParseInt(argument.substr(second + 1)) : std::optional<int>(-1);
    if (records && *records >= 0 && tail && (*tail >= 0 || !has_tail)) {
      b.count = *records;
      b.tail = *tail;
    } else {
      number.reset();
    }
  } else if (name == "trickle") {
    b.mode = Mode::kTrickle;
    number = code(100);
    if (number) b.delay = std::chrono::milliseconds(*number);
  } else if (name == "prepared") {
    b.mode = Mode::kPrepared;
    auto content = platform::ReadWholeFile(argument);
    if (content.IsError()) return content.ReleaseError();
    // Held by a shared pointer, so the copy of the behaviour made for each request does not copy
    // the file's bytes.
    b.prepared = std::make_shared<const std::string>(content.ReleaseValue());
  } else {
    return Error("unknown mode: " + std::string(text));
  }
  if (!number) return Error("bad number in mode: " + std::string(text));
  return b;
}

ErrorOr<std::unique_ptr<FakeLookupService>> FakeLookupService::Start(std::string token, int port, Behaviour behaviour) {
  TestCertificates certificates = TRY(MakeTestCertificates());
  std::unique_ptr<FakeLookupService> service(new FakeLookupService());
  service->ca_pem_ = certificates.CaPem();
  service->server_pem_ = certificates.ServerCertPem();
  service->server_key_pem_ = certificates.ServerKeyPem();
  service->token_ = std::move(token);
  service->behaviour_ = std::move(behaviour);
  // The server takes its own references to the certificate and key.
  service->server_ =
      std::make_unique<httplib::SSLServer>(certificates.server_cert.get(), certificates.server_key.get());
  if (!service->server_->is_valid()) return Error("fake service: TLS setup failed");
  // The library would also share the port with any other server on it, and a
  // client would then meet whichever answered: a second service must fail to start instead.
  service->server_->set_socket_options([](socket_t socket) {
    // On Linux this lets a new run take a fixed port whose old connections are still in TIME_WAIT,
    // but not one on which another server is listening.
    int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes), sizeof yes);
  });
  service->server_->set_read_timeout(std::chrono::seconds(60));
  service->server_->set_write_timeout(std::chrono::seconds(60));
  // The handlers must be in place before the thread below starts to accept connections.
  service->Install();
  if (port == 0) {
    service->port_ = service->server_->bind_to_any_port("127.0.0.1");
    if (service->port_ <= 0) return Error("fake service: cannot listen on 127.0.0.1");
  } else {
    if (!service->server_->bind_to_port("127.0.0.1", port)) {
      return Error("fake service: cannot listen on 127.0.0.1:" + std::to_string(port));
    }
    service->port_ = port;
  }
  httplib::SSLServer* server = service->server_.get();
  // Shared with the thread, which may set the flag after Start has returned and its own locals are
  // gone.
  auto listening_ended = std::make_shared<std::atomic<bool>>(false);
  service->thread_ = std::thread([server, listening_ended] {
    server->listen_after_bind();
    *listening_ended = true;
  });
  // httplib's stop() does nothing before the listen loop runs, so a service
  // stopped at once would leave its thread in accept() for good.
  while (!server->is_running() && !*listening_ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Returning here destroys the service, whose destructor joins the finished thread.
  if (*listening_ended) return Error("fake service: the listen loop ended at once");
  return service;
}

FakeLookupService::~FakeLookupService() { Stop(); }

// May be called more than once, and the destructor calls it again: after the first join the thread
// is no longer joinable. The stop must come before the join, because the thread ends only when the
// listen loop does.
void FakeLookupService::Stop() {
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
}

ErrorOr<std::string> FakeLookupService::WriteCa(const std::string& dir) const {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return Error("create " + dir + ": " + ec.message());
  std::string path = (std::filesystem::path(dir) / "ca.pem").string();
  platform::File file = TRY(platform::CreateTruncated(path, 0644));
  TRY(file.Write(ca_pem_));
  // Closed explicitly so that a failure to close reaches the caller instead of a path to a file
  // that may be incomplete.
  TRY(file.Close());
  return path;
}

// Does not create dir itself, so the folder should exist, for instance from WriteCa with the same
// dir. The files get mode 0600 because one of them is the private key.
ErrorOr<void> FakeLookupService::WriteServerIdentity(const std::string& dir) const {
  for (const auto& [name, pem] : {std::pair{"server.pem", &server_pem_}, std::pair{"server.key", &server_key_pem_}}) {
    platform::File file = TRY(platform::CreateTruncated((std::filesystem::path(dir) / name).string(), 0600));
    TRY(file.Write(*pem));
    TRY(file.Close());
  }
  return {};
}

void FakeLookupService::SetBehaviour(Behaviour behaviour) {
  std::lock_guard lock(mutex_);
  behaviour_ = std::move(behaviour);
}

void FakeLookupService::SetToken(std::string token) {
  std::lock_guard lock(mutex_);
  token_ = std::move(token);
}

// Returns a copy, so the caller can go through it while handlers add more requests.
std::vector<SeenRequest> FakeLookupService::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void FakeLookupService::Install() {
  // Where redirects land; answers whatever body came along, so a GET gets [].
  auto redirected = [this](const httplib::Request& request, httplib::Response& response) {
    std::chrono::milliseconds delay;
    {
      // The lock covers only the record and the copied delay. Sleeping with it held would block
      // every other handler and the setters.
      std::lock_guard lock(mutex_);
      requests_.push_back(Record(request));
      delay = behaviour_.delay;
    }
    std::this_thread::sleep_for(delay);
    response.set_content(RecordsJson(request.body), kJsonType);
  };
  server_->Get("/redirected", redirected);
  server_->Post("/redirected", redirected);
  // Redirects to itself without end; each hop is recorded, so Requests() shows how many the client
  // followed.
  server_->Get("/loop", [this](const httplib::Request& request, httplib::Response& response) {
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(Record(request));
    }
    response.set_redirect("/loop", 302);
  });

  server_->Post(kTracePath, [this](const httplib::Request& request, httplib::Response& response) {
    Behaviour b;
    bool authorised = false;
    {
      std::lock_guard lock(mutex_);
      // Recorded before the token is checked, so refused requests are seen as well.
      requests_.push_back(Record(request));
      b = behaviour_;
      // The server library drops a header whose value is empty, so with the
      // empty token a missing header has to count as the empty value.
      authorised =
          request.has_header("Authorization") ? request.get_header_value("Authorization") == token_ : token_.empty();
    }
    // Comes before the choice of mode: with a wrong token every mode answers 401.
    if (!authorised) {
      response.status = 401;
      response.set_content(R"({"error":"unauthorized"})", kJsonType);
      return;
    }
    // Built from the client's own Host header, so that kRedirect stays on the host and port the
    // client used.
    std::string self = "https://" + request.get_header_value("Host");
    switch (b.mode) {
      case Mode::kRecords: response.set_content(RecordsJson(request.body, nullptr, b.shape), kJsonType); return;
      case Mode::kStatus:
        response.status = b.status;
        response.set_content(b.body, "text/plain; charset=utf-8");
        return;
      // The HTTP answer is complete and only its JSON stops, inside a string; kCutBody below
      // breaks the transfer instead.
      case Mode::kBrokenJson: response.set_content(R"([{"data":{"exist":true,"value":"+7916)", kJsonType); return;
      case Mode::kRedirect:
        response.set_redirect(self + "/redirected", b.status);
        response.set_content("see /redirected", "text/plain");
        return;
      case Mode::kRedirectOtherHost:
        response.set_redirect("https://localhost:" + std::to_string(port_) + "/redirected", b.status);
        response.set_content("see /redirected", "text/plain");
        return;
      case Mode::kRedirectHttp:
        // The port is the TLS one, so a client that follows this speaks plain HTTP to a server
        // that expects a handshake.
        response.set_redirect("http://127.0.0.1:" + std::to_string(port_) + "/redirected", b.status);
        response.set_content("see /redirected", "text/plain");
        return;
      case Mode::kRedirectLoop: response.set_redirect("/loop", 302); return;
      case Mode::kSlow:
        std::this_thread::sleep_for(b.delay);
        response.set_content(RecordsJson(request.body, nullptr, b.shape), kJsonType);
        return;
      case Mode::kCutBody: {
        response.status = b.status;
        // The provider runs after this handler has returned, so it must share ownership of the
        // text.
        auto full = std::make_shared<std::string>(RecordsJson(request.body, nullptr, b.shape));
        // Declares the whole length, sends half, then the connection drops.
        response.set_content_provider(full->size(), "application/octet-stream",
                                      [full](size_t offset, size_t, httplib::DataSink& sink) {
                                        // For 100 bytes the first call comes at offset 0 and sends
                                        // 50; the next comes at offset 50, and false makes the
                                        // server give up with 50 still owed.
                                        if (offset > 0) return false;
                                        sink.write(full->data(), full->size() / 2);
                                        return true;
                                      });
        return;
      }
      case Mode::kBreakAfter: {
        // The whole answer is declared; whole records up to the count go
        // out, then the tail (half of the next one), and the connection drops.
        auto ends = std::make_shared<std::vector<std::size_t>>();
        auto full = std::make_shared<std::string>(RecordsJson(request.body, ends.get(), b.shape));
        // The end of the last whole record to send. With none it is 1, just the opening bracket,
        // and not 0: the provider knows its second call by an offset above 0.
        const std::size_t whole =
            b.count == 0 || ends->empty() ? 1 : (*ends)[std::min<std::size_t>(b.count, ends->size()) - 1];
        const std::size_t next = b.count < static_cast<int>(ends->size()) ? (*ends)[b.count] : full->size();
        // With record ends 40, 80 and 120 in 121 bytes, count 2 sends 80 + (120 - 80) / 2 = 100,
        // or 85 with tail 5. A tail that reaches the end is cut to the full size, and the answer
        // then arrives whole.
        const std::size_t sent =
            b.tail < 0 ? whole + (next - whole) / 2 : std::min(whole + static_cast<std::size_t>(b.tail), full->size());
        response.set_content_provider(full->size(), kJsonType,
                                      [full, sent](size_t offset, size_t, httplib::DataSink& sink) {
                                        if (offset > 0) return false;
                                        sink.write(full->data(), sent);
                                        return true;
                                      });
        return;
      }
      case Mode::kTrickle: {
        auto ends = std::make_shared<std::vector<std::size_t>>();
        auto full = std::make_shared<std::string>(RecordsJson(request.body, ends.get(), b.shape));
        // Adds the end of the text as the last stop, so what follows the last record goes out as a
        // piece of its own.
        ends->push_back(full->size());
        response.set_content_provider(full->size(), kJsonType,
                                      [full, ends, delay = b.delay](size_t offset, size_t, httplib::DataSink& sink) {
                                        // Up to the end of the next record, then a pause.
                                        const auto next = std::upper_bound(ends->begin(), ends->end(), offset);
                                        // With stops 40, 80 and 81 the pieces are 0 to 40, 40 to
                                        // 80 and 80 to 81. upper_bound looks for a stop beyond
                                        // offset, so each call moves forward.
                                        const std::size_t end = next == ends->end() ? full->size() : *next;
                                        // The first piece goes out at once; the pause comes before
                                        // each later one.
                                        if (offset > 0) std::this_thread::sleep_for(delay);
                                        return sink.write(full->data() + offset, end - offset);
                                      });
        return;
      }
      case Mode::kGzip:
        response.set_header("Content-Encoding", "gzip");
        // Compressed whatever the request's Accept-Encoding says.
        response.set_content(Gzip(RecordsJson(request.body, nullptr, b.shape)), kJsonType);
        return;
      case Mode::kPrepared: {
        // Sent straight from the one copy in memory, in large pieces.
        auto answer = b.prepared;
        response.set_content_provider(
            answer->size(), kJsonType, [answer](size_t offset, size_t length, httplib::DataSink& sink) {
              // At most 1 MiB for each call; the server calls again from the new offset, so 2.5
              // MiB takes three calls.
              return sink.write(answer->data() + offset, std::min<size_t>(length, size_t{1} << 20));
            });
        return;
      }
    }
  });
}

}  // namespace varnholt::tools
