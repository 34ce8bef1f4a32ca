/*
 * Runs TracePhoneAt against real servers on the loopback and checks the bytes it sends, the
 * records it hands to the sink, the numbers it counts as sent and the exact words of its failures.
 * The fixture puts a token file in a temporary current directory, starts a fake HTTPS service and
 * points endpoint_ at it; a test then changes the service's behaviour, the token or the endpoint
 * and calls Trace. Where a test needs bytes, silence or a tunnel that the fake service does not
 * give, a small socket server from the first half stands in, run by a thread of its own or by
 * nothing but the kernel's backlog. The keepalive test stands outside the fixture: it works in a
 * forked child and reports through a pipe.
 */
#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <zlib.h>

#include "testing/temp_dir.h"
#include "tools/fake_service/fake_lookup_service.h"
#include "tools/fake_service/test_ca.h"
#include "tracers/trace_phone.h"

// POSIX leaves this declaration to the program; it is the environment nghttpd is spawned with.
extern char** environ;

namespace varnholt::tracers {
namespace {

using record::PhoneTraceResponse;
using record::RecordSink;
using std::chrono::milliseconds;
using tools::Behaviour;
using tools::Mode;
using transport::Endpoint;

// Written to the token file without a line feed: a token that ends in one is refused before
// anything is sent.
constexpr const char* kToken = "demo:token";

std::string Repeat(std::string_view line, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += line;
  return out;
}

// Take runs on the decoding thread, which is joined before TracePhoneAt returns, so a test may
// read the records afterwards without a lock.
class ListSink final : public RecordSink {
 public:
  void Take(const PhoneTraceResponse& record) override { records.push_back(record); }
  std::vector<PhoneTraceResponse> records;
};

// Opens a loopback listener on a port the kernel picks and hands the port back through the
// reference. From listen on the kernel completes incoming connections by itself, so a client may
// connect before any thread has called accept.
int ListeningSocket(int& port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is still zero here, which asks the kernel for a free one; getsockname below is the
  // only way to learn which it chose.
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(fd, 16);
  socklen_t size = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  port = ntohs(address.sin_port);
  return fd;
}

// A port on which nothing listens.
int ClosedPort() {
  int port = 0;
  // The socket never carried a connection, so closing it frees the port at once: a connect to it
  // is refused, and a server started by a test can bind it.
  close(ListeningSocket(port));
  return port;
}

// Accepts connections and never says a word: a TLS handshake that hangs.
class SilentServer {
 public:
  // Nobody calls accept: the kernel's backlog completes the TCP connect, and the client's first
  // TLS message then waits for an answer that never comes.
  SilentServer() : fd_(ListeningSocket(port_)) {}
  ~SilentServer() { close(fd_); }
  int Port() const { return port_; }

 private:
  // Must stay declared before the descriptor. Members are initialised in this order, and
  // ListeningSocket writes the port while the descriptor is being initialised; the other way
  // round, the zero would overwrite it.
  int port_ = 0;
  int fd_;
};

// The smallest HTTP CONNECT proxy: one tunnel per connection; remembers the
// targets it was asked for.
class ConnectProxy {
 public:
  ConnectProxy() : fd_(ListeningSocket(port_)) {
    // Started in the body and not in the initialiser list, because Serve uses the mutex and the
    // target list, which are declared after the thread and would not be built yet.
    thread_ = std::thread([this] { Serve(); });
  }
  ~ConnectProxy() {
    stop_ = true;
    // Wakes a Serve that is blocked in accept, which then fails and ends the loop. The descriptor
    // is closed only after the join, so the thread cannot use a number the system has given to
    // something else.
    shutdown(fd_, SHUT_RDWR);
    thread_.join();
    close(fd_);
  }
  int Port() const { return port_; }
  // Returns a copy made under the lock, as the serving thread may be adding a target at the same
  // moment.
  std::vector<std::string> Targets() {
    std::lock_guard lock(mutex_);
    return targets_;
  }

 private:
  // Serves one tunnel at a time; a second client waits in the backlog until the first tunnel has
  // ended.
  void Serve() {
    while (!stop_) {
      int client = accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      Tunnel(client);
      close(client);
    }
  }
  void Tunnel(int client) {
    std::string head;
    // The head is read byte by byte so that nothing after its blank line is taken from the socket:
    // what follows belongs to the tunnel and must reach the upstream whole.
    char c;
    while (head.find("\r\n\r\n") == std::string::npos && read(client, &c, 1) == 1) head += c;
    std::istringstream line(head);
    std::string method, target;
    line >> method >> target;
    {
      // Held only for the entry. Kept for the length of the tunnel, it would block a test that
      // asks for the targets meanwhile.
      std::lock_guard lock(mutex_);
      targets_.push_back(method + " " + target);
    }
    int upstream = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(std::stoi(target.substr(target.rfind(':') + 1))));
    if (connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(upstream);
      return;
    }
    const char kOk[] = "HTTP/1.1 200 Connection established\r\n\r\n";
    // The size less one leaves out the literal's closing NUL, which would otherwise arrive as the
    // first byte of the tunnelled TLS stream and break the handshake.
    if (write(client, kOk, sizeof kOk - 1) < 0) return;
    pollfd fds[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
    char buffer[65536];
    // Copies in whichever direction has data, the client first when both have: poll reports the
    // other side again on the next round. The tunnel ends when either side closes or fails, when a
    // write falls short, or after ten seconds of silence.
    while (poll(fds, 2, 10000) > 0) {
      int from = (fds[0].revents != 0) ? 0 : 1;
      ssize_t got = read(fds[from].fd, buffer, sizeof buffer);
      if (got <= 0 || write(fds[1 - from].fd, buffer, static_cast<size_t>(got)) != got) break;
    }
    close(upstream);
  }

  int port_ = 0;
  int fd_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> targets_;
};

// A complete answer that decodes to no records, for tests that care only about the request.
constexpr std::string_view kEmptyListAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n[]";

// Takes one HTTPS/1.1 request and keeps its bytes as they came off the wire,
// for what the fake service's HTTP library hides (a header with an empty value).
// Answers with the given bytes exactly, then closes the connection, so an
// answer may also break off wherever a test wants.
class WireRecorder {
 public:
  // Keeps its own copy of the answer, so a caller may pass a temporary string. As above, the port
  // is declared before the descriptor whose initialiser fills it in.
  explicit WireRecorder(const tools::TestCertificates& certificates, std::string_view answer = kEmptyListAnswer)
      : fd_(ListeningSocket(port_)), answer_(answer) {
    context_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(context_, certificates.server_cert.get());
    // Comes after the certificate, because OpenSSL checks a private key against the certificate
    // already loaded.
    SSL_CTX_use_PrivateKey(context_, certificates.server_key.get());
    // Last, since Serve uses the context as soon as a client connects.
    thread_ = std::thread([this] { Serve(); });
  }
  ~WireRecorder() {
    // Lets the thread leave accept if no client ever came. The context is freed only after the
    // join, as a connection still being served depends on it.
    shutdown(fd_, SHUT_RDWR);
    thread_.join();
    close(fd_);
    SSL_CTX_free(context_);
  }
  int Port() const { return port_; }
  std::string Request() {
    std::lock_guard lock(mutex_);
    return request_;
  }

 private:
  // Takes a single connection and returns, so a test with several cases builds a new recorder for
  // each. The request's bytes gather in a local string and are published under the lock at the
  // end.
  void Serve() {
    int client = accept(fd_, nullptr, nullptr);
    if (client < 0) return;
    SSL* ssl = SSL_new(context_);
    SSL_set_fd(ssl, client);
    std::string seen;
    if (SSL_accept(ssl) == 1) {
      // The search runs over everything seen so far and not just the latest read, so an end marker
      // split between two reads is still found. It relies on a chunked request; any other would
      // end only when the read fails.
      char buffer[4096];
      // Until the end of the chunked body.
      while (seen.find("\r\n0\r\n\r\n") == std::string::npos && seen.find("\r\n\r\n0\r\n\r\n") == std::string::npos) {
        int got = SSL_read(ssl, buffer, sizeof buffer);
        if (got <= 0) break;
        seen.append(buffer, static_cast<std::size_t>(got));
      }
      SSL_write(ssl, answer_.data(), static_cast<int>(answer_.size()));
      // Sends the TLS close notice, so the connection ends in good order at that level and only
      // the HTTP length or chunk framing tells the client that an answer is incomplete.
      SSL_shutdown(ssl);
    }
    SSL_free(ssl);
    close(client);
    std::lock_guard lock(mutex_);
    request_ = seen;
  }

  int port_ = 0;
  int fd_;
  std::string answer_;
  SSL_CTX* context_ = nullptr;
  std::thread thread_;
  std::mutex mutex_;
  std::string request_;
};

// Each test gets a fresh directory, service and endpoint, so requests and behaviours do not carry
// over from one test to another; within a test the service's requests pile up, which is why loops
// compare with a count taken before.
class TracePhoneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The token is found through the current directory, so this file and the service must hold the
    // same value for a trace to be accepted.
    dir_.Write("token.txt", kToken);
    auto started = tools::FakeLookupService::Start(kToken);
    // A fatal failure in SetUp keeps the test body from running, so the bodies use service_
    // without checking it.
    ASSERT_FALSE(started.IsError()) << started.GetError().Text();
    service_ = started.ReleaseValue();
    auto ca = service_->WriteCa(dir_.Path().string());
    ASSERT_FALSE(ca.IsError());
    // The service's certificate comes from a test authority, so the endpoint has to name that
    // authority's file or the handshake fails.
    endpoint_ = Endpoint{service_->BaseUrl(), ca.Value()};
  }

  // Also keeps in unsent_ how many numbers the transfer never took.
  ErrorOr<std::vector<PhoneTraceResponse>> Trace(const table::NumberList& numbers, TraceWatch watch = {}) {
    ListSink sink;
    TraceProgress progress;
    // The watch is taken by value, so this touches only the copy; a progress set by the caller
    // would be replaced.
    watch.progress = &progress;
    auto traced = TracePhoneAt(endpoint_, numbers, sink, watch);
    const TraceCounts counts = progress.Sample();
    // Holds for failed traces too: the total is set once the token file has been read, before the
    // token is checked as a header value and before any connection is made.
    EXPECT_EQ(counts.numbers_total, numbers.size());
    unsent_ = counts.numbers_total - counts.numbers_sent;
    // The records gathered so far are dropped here; a test that wants them from a failed trace
    // calls TracePhoneAt with a sink of its own.
    if (traced.IsError()) return traced.ReleaseError();
    EXPECT_EQ(traced.Value(), sink.records.size());
    EXPECT_EQ(counts.records, sink.records.size());
    // The move is needed: the vector is a member of a local object, not a local itself, so a plain
    // return would copy it.
    return std::move(sink.records);
  }

  std::string TracePath() const { return std::string(kTracePath); }

  testing::TempDir dir_;
  // Built from dir_'s path, so it must stay declared after it; it is also destroyed first, while
  // the directory still exists.
  testing::ScopedCurrentDir cwd_{dir_.Path()};
  std::unique_ptr<tools::FakeLookupService> service_;
  Endpoint endpoint_;
  std::uint64_t unsent_ = 0;
};

// The body is the list's numbers, each followed by a line feed, byte for byte,
// however the numbers fall across the transfer's buffers.
TEST_F(TracePhoneTest, ServerSeesTheRequestExactly) {
  const std::string long_number(3 << 20, '7');  // many of the transfer's buffers
  table::NumberList long_numbers = {"1", long_number, "2"};
  // Lengths run from 70000 to 70039, so line ends drift by a byte from one number to the next and
  // fall at different places in the buffers; the changing letters make a lost or swapped piece
  // visible.
  for (int i = 0; i < 40; ++i) long_numbers.push_back(std::string(70000 + i, static_cast<char>('a' + i % 26)));
  table::NumberList million;
  // Each line is 13 bytes, as in "+79161000000" and its line feed, so this body is 13,000,000
  // bytes of numbers that all differ.
  for (int i = 0; i < 1000000; ++i) million.push_back("+7916" + std::to_string(1000000 + i));
  // Builds the expected body by plain concatenation, independently of the streaming code under
  // test.
  auto body_of = [](const table::NumberList& numbers) {
    std::string body;
    for (const auto& number : numbers) body += number + "\n";
    return body;
  };
  const Behaviour records;
  const Behaviour empty_answer{Mode::kStatus, 200, "[]"};  // for lists whose records would only cost time
  struct Case {
    const char* name;
    table::NumberList numbers;
    std::string body;
    Behaviour answer;
  } cases[] = {
      {"empty list", {}, "", records},
      {"numbers as read",
       {"+7 916 123-45-67", "", "79161234567", "  x;y "},
       "+7 916 123-45-67\n\n79161234567\n  x;y \n",
       records},
      {"empty numbers only", {"", "", ""}, "\n\n\n", records},
      {"line feed inside a number", {"a\nb"}, "a\nb\n", records},
      {"non-ascii bytes",
       {"\xD0\x9D\xD0\xBE\xD0\xBC\xD0\xB5\xD1\x80", std::string("\x01\xff", 2)},
       "\xD0\x9D\xD0\xBE\xD0\xBC\xD0\xB5\xD1\x80\n" + std::string("\x01\xff\n", 3),
       records},
      {"long numbers across buffers", long_numbers, body_of(long_numbers), empty_answer},
      {"1,000,000 numbers", million, body_of(million), empty_answer},
  };
  for (const auto& c : cases) {
    service_->SetBehaviour(c.answer);
    auto before = service_->Requests().size();
    auto traced = Trace(c.numbers);
    ASSERT_FALSE(traced.IsError()) << c.name << ": " << traced.GetError().Text();
    auto requests = service_->Requests();
    ASSERT_EQ(requests.size(), before + 1) << c.name;
    const auto& seen = requests.back();
    EXPECT_EQ(seen.method, "POST") << c.name;
    EXPECT_EQ(seen.path, TracePath()) << c.name;
    // The whole list of values is compared, so a header sent twice fails as well as a wrong one.
    EXPECT_EQ(seen.Header("Content-Type"), std::vector<std::string>{"application/json"}) << c.name;
    EXPECT_EQ(seen.Header("Authorization"), std::vector<std::string>{kToken}) << c.name;
    EXPECT_EQ(seen.Header("Transfer-Encoding"), std::vector<std::string>{"chunked"}) << c.name;
    // With an Expect header the client would hold the body back until the server told it to go on.
    EXPECT_TRUE(seen.Header("Expect").empty()) << c.name;
    EXPECT_TRUE(seen.Header("Content-Length").empty()) << c.name;
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both bodies on a mismatch, and
    // these run to megabytes; the sizes are enough to start from.
    EXPECT_TRUE(seen.body == c.body) << c.name << ": " << seen.body.size() << " bytes arrived of " << c.body.size();
    EXPECT_EQ(unsent_, 0u) << c.name;
    // The fake service answers one record per line; the answer decodes.
    if (c.answer.mode == Mode::kRecords) {
      // Counted from the body's line feeds and not from the numbers: "a\nb" is one number but two
      // lines, hence two records.
      EXPECT_EQ(traced.Value().size(), std::count(c.body.begin(), c.body.end(), '\n')) << c.name;
    }
  }
}

TEST_F(TracePhoneTest, AnswerRecordsComeBackDecoded) {
  auto traced = Trace({"+79161234567", "+4915112345678"});
  ASSERT_FALSE(traced.IsError()) << traced.GetError().Text();
  ASSERT_EQ(traced.Value().size(), 2u);
  const auto& first = traced.Value()[0];
  EXPECT_EQ(first.Data.Value, "+79161234567");
  EXPECT_EQ(first.Data.Normalized, "+79161234567");
  EXPECT_EQ(first.Carrier.MCC, "250");
  EXPECT_EQ(first.TimeZones, std::vector<std::string>{"Europe/Moscow"});
  // The second record shows that the order is kept and that its fields are not left over from the
  // first.
  EXPECT_EQ(traced.Value()[1].CountryCode, "DE");
}

// A missing file is not a refusal: the trace goes on with an empty token, and the header is still
// sent, with nothing after its colon.
TEST_F(TracePhoneTest, MissingTokenFileSendsAnEmptyAuthorization) {
  std::filesystem::remove(dir_.Path() / "token.txt");
  auto certificates = tools::MakeTestCertificates();
  ASSERT_FALSE(certificates.IsError());
  WireRecorder wire(certificates.Value());
  endpoint_ = {"https://127.0.0.1:" + std::to_string(wire.Port()),
               dir_.Write("wire-ca.pem", certificates.Value().CaPem())};
  auto traced = Trace({"1"});
  ASSERT_FALSE(traced.IsError()) << traced.GetError().Text();
  std::string request = wire.Request();
  // Keeps the last header's line end but not the blank line, so that each header, the last
  // included, can be searched for with a line end on both sides.
  std::string head = request.substr(0, request.find("\r\n\r\n") + 2);
  EXPECT_TRUE(head.starts_with("POST /api/v1/trace/phone/quick HTTP/1.1\r\n")) << head;
  EXPECT_NE(head.find("\r\nAuthorization:\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nContent-Type: application/json\r\n"), std::string::npos) << head;
  // Skips the blank line's two bytes. What is left is one chunk of 2 bytes, "1" and its line feed,
  // and then the zero-sized chunk that ends the body.
  EXPECT_EQ(request.substr(head.size() + 2), "2\r\n1\n\r\n0\r\n\r\n");
}

TEST_F(TracePhoneTest, EachCallReadsTheTokenAfresh) {
  ASSERT_FALSE(Trace({"1"}).IsError());
  dir_.Write("token.txt", "other:token");
  // The service has to learn the new token as well, or it would answer 401 and hide whether the
  // file was read again.
  service_->SetToken("other:token");
  ASSERT_FALSE(Trace({"1"}).IsError());
  auto requests = service_->Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].Header("Authorization"), std::vector<std::string>{kToken});
  EXPECT_EQ(requests[1].Header("Authorization"), std::vector<std::string>{"other:token"});
}

// Any final status but 200 is reported with its body, even another success such as 201, while a
// 200 goes on to the decoder and fails there if it is empty or broken. Each text is compared whole
// unless its tail is the decoder's or the transport's own.
TEST_F(TracePhoneTest, AnswersThatAreNotASuccess) {
  std::string base = service_->BaseUrl();
  struct Case {
    const char* name;
    Behaviour behaviour;
    std::string text;  // the whole error text, or its start when prefix_only
    bool prefix_only;
    // The endless redirect makes 11: the POST and the ten GETs that follow it. Its text therefore
    // names GET and /loop, the hop at which the transport gave up.
    std::size_t requests;  // how many the service saw
  } cases[] = {
      {"201 is not 200", {Mode::kStatus, 201, "created"}, "API вернул ошибку: 201 - created", false, 1},
      {"500 with empty body", {Mode::kStatus, 500, ""}, "API вернул ошибку: 500 - ", false, 1},
      {"307 not followed", {Mode::kRedirect, 307}, "API вернул ошибку: 307 - see /redirected", false, 1},
      {"308 not followed", {Mode::kRedirect, 308}, "API вернул ошибку: 308 - see /redirected", false, 1},
      {"200 with empty body", {Mode::kStatus, 200, ""}, "ошибка парсинга JSON: ", true, 1},
      {"200 with broken JSON", {Mode::kBrokenJson}, "ошибка парсинга JSON: ", true, 1},
      {"500 body cut short", {Mode::kCutBody, 500}, "ошибка чтения ответа: POST " + base, true, 1},
      {"200 body cut short", {Mode::kCutBody, 200}, "ошибка чтения ответа: POST " + base, true, 1},
      {"redirect to http",
       {Mode::kRedirectHttp, 302},
       "ошибка выполнения запроса: POST " + base + TracePath() +
           ": redirect to \"http://127.0.0.1:" + std::to_string(service_->Port()) + "/redirected\" refused: not https",
       false,
       1},
      {"endless redirects",
       {Mode::kRedirectLoop},
       "ошибка выполнения запроса: GET " + base + "/loop: stopped after 10 redirects",
       false,
       11},
  };
  for (const auto& c : cases) {
    auto before = service_->Requests().size();
    service_->SetBehaviour(c.behaviour);
    auto traced = Trace({"+79161234567"});
    ASSERT_TRUE(traced.IsError()) << c.name;
    const std::string& text = traced.GetError().Text();
    if (c.prefix_only) {
      // The text must be longer than the prefix: a bare prefix would mean that the underlying
      // reason was lost.
      EXPECT_TRUE(text.starts_with(c.text) && text.size() > c.text.size()) << c.name << ": " << text;
      EXPECT_NE(traced.GetError().Cause(), nullptr) << c.name;
    } else {
      EXPECT_EQ(text, c.text) << c.name;
    }
    EXPECT_EQ(service_->Requests().size() - before, c.requests) << c.name;
  }
}

// A 200 answer is decoded while it arrives, yet a body that breaks off fails
// the read: also when whole records came first, and also when the part that
// came already holds a JSON error.
TEST_F(TracePhoneTest, A200AnswerThatBreaksOffFailsTheRead) {
  // Frames bytes as one HTTP chunk, with the size in hexadecimal: "{}," becomes "3\r\n{},\r\n".
  // The chunked case never sends the closing zero chunk, and that is its cut.
  auto chunk = [](std::string_view bytes) {
    char size[16];
    std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
    return size + std::string(bytes) + "\r\n";
  };
  // Each record with its comma is 49 bytes, so these are 98,000, less than half of the 200,000
  // declared below; the connection ends long before the promised length.
  const std::string records = Repeat(R"({"country":"RU","data":{"value":"+79161234567"}},)", 2000);
  struct Case {
    const char* name;
    std::string answer;
  } cases[] = {
      {"whole records, then the cut",
       "HTTP/1.1 200 OK\r\nContent-Length: 200000\r\n\r\n[" + records + R"({"country":"R)"},
      {"a JSON error before the cut", "HTTP/1.1 200 OK\r\nContent-Length: 200000\r\n\r\n[" + records + "x,{}"},
      {"chunked, cut between chunks",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunk("[" + records) + chunk("{},")},
  };
  auto certificates = tools::MakeTestCertificates();
  ASSERT_FALSE(certificates.IsError());
  const std::string ca = dir_.Write("wire-ca.pem", certificates.Value().CaPem());
  for (const auto& c : cases) {
    WireRecorder wire(certificates.Value(), c.answer);
    endpoint_ = {"https://127.0.0.1:" + std::to_string(wire.Port()), ca};
    auto traced = Trace({"1"});
    ASSERT_TRUE(traced.IsError()) << c.name;
    const std::string& text = traced.GetError().Text();
    const std::string want = "ошибка чтения ответа: POST " + endpoint_.base + TracePath() + ": ";
    EXPECT_TRUE(text.starts_with(want) && text.size() > want.size()) << c.name << ": " << text;
  }
}

// The answer gzip-compressed, the compressed stream flushed after its first cut
// bytes: the bytes up to that flush, and the whole compressed answer's size.
std::pair<std::string, std::size_t> GzipCutAt(std::string_view answer, std::size_t cut) {
  z_stream stream{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
  deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  // deflateBound reckons with a single finishing call; the 64 spare bytes hold what the extra
  // flush in the middle adds.
  std::string packed(deflateBound(&stream, static_cast<uLong>(answer.size())) + 64, '\0');
  stream.next_out = reinterpret_cast<Bytef*>(packed.data());
  stream.avail_out = static_cast<uInt>(packed.size());
  // Goes on from wherever the stream stands: total_in is the count of bytes already taken, so the
  // first call packs the bytes up to the cut and the second the rest. Returns all the output so
  // far, not just this call's.
  auto deflate_up_to = [&](std::size_t end, int flush) {
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(answer.data())) + stream.total_in;
    stream.avail_in = static_cast<uInt>(end - stream.total_in);
    deflate(&stream, flush);
    return static_cast<std::size_t>(stream.total_out);
  };
  // A sync flush forces out everything pending, so the prefix alone is enough to restore all the
  // bytes before the cut. Without it the compressor could still be holding the end of a record,
  // and the records expected would not be there.
  const std::size_t flushed = deflate_up_to(cut, Z_SYNC_FLUSH);
  const std::size_t whole = deflate_up_to(answer.size(), Z_FINISH);
  deflateEnd(&stream);
  return {packed.substr(0, flushed), whole};
}

// A record is complete at its closing brace: when the answer breaks off right
// after it, after the comma that follows it or inside the next record, plain
// or gzip-encoded (the compressed stream flushed at the cut), every record
// that arrived whole has reached the sink, and the read fails.
TEST_F(TracePhoneTest, ARecordThatArrivedWholeReachesTheSink) {
  // The cuts are placed relative to these: ends[0] + 1 also takes the comma, and ends[1] + 30
  // takes the comma and 29 bytes of the third record.
  std::vector<std::size_t> ends;  // just past each record's '}'
  const std::string answer = tools::RecordsJson("+79160000001\n+79160000002\n+79160000003\n", &ends);
  ASSERT_EQ(ends.size(), 3u);
  const struct {
    const char* where;
    std::size_t cut;
    std::size_t records;
  } cuts[] = {
      {"right after the first '}'", ends[0], 1},
      {"after the first '},'", ends[0] + 1, 1},
      {"inside the third record", ends[1] + 30, 2},
      {"only the final ']' missing", ends[2], 3},
  };
  auto certificates = tools::MakeTestCertificates();
  ASSERT_FALSE(certificates.IsError());
  const std::string ca = dir_.Write("wire-ca.pem", certificates.Value().CaPem());
  for (const bool gzip : {false, true}) {
    for (const auto& c : cuts) {
      const std::string name = std::string(c.where) + (gzip ? ", gzip" : "");
      // In both forms the length is that of the whole answer while only the part before the cut is
      // sent, so the transfer always ends short of what it was promised.
      auto [sent, length] = gzip ? GzipCutAt(answer, c.cut) : std::pair{answer.substr(0, c.cut), answer.size()};
      WireRecorder wire(certificates.Value(), "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) +
                                                  (gzip ? "\r\nContent-Encoding: gzip" : "") + "\r\n\r\n" + sent);
      ListSink sink;
      // Called directly, with no watch, because Trace would throw the records away when the read
      // fails.
      auto traced = TracePhoneAt({"https://127.0.0.1:" + std::to_string(wire.Port()), ca}, {"1"}, sink);
      ASSERT_TRUE(traced.IsError()) << name;
      EXPECT_TRUE(traced.GetError().Text().starts_with("ошибка чтения ответа: "))
          << name << ": " << traced.GetError().Text();
      // Fatal, since back() below needs at least one record. The number checked there ends in the
      // count, so with two records the last must be "+79160000002".
      ASSERT_EQ(sink.records.size(), c.records) << name;
      EXPECT_EQ(sink.records.back().Data.Value, "+7916000000" + std::to_string(c.records)) << name;
    }
  }
}

// The largest the process's address space has been, in kB.
long PeakVirtualKb() {
  // Address space and not resident memory, because a buffer that is reserved but never touched
  // does not show in the latter. In a line such as "VmPeak:   123456 kB" the parse skips the
  // blanks and stops before the unit; without such a line the result is 0.
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmPeak:")) return std::stol(line.substr(7));
  }
  return 0;
}

// A declared length sizes at most a small first allocation, whatever the
// status: a server may declare any length and keep the connection open.
TEST_F(TracePhoneTest, ADeclaredLengthReservesNoMemoryToSpeakOf) {
  auto certificates = tools::MakeTestCertificates();
  ASSERT_FALSE(certificates.IsError());
  const std::string ca = dir_.Write("wire-ca.pem", certificates.Value().CaPem());
  // Both statuses, because a 200 body is decoded as it arrives while any other is collected whole
  // for the error text.
  for (const char* status : {"200 OK", "500 Internal Server Error"}) {
    // The peak never falls, so it is read anew for each status and only the growth is judged.
    const long before = PeakVirtualKb();
    WireRecorder wire(certificates.Value(),
                      "HTTP/1.1 " + std::string(status) + "\r\nContent-Length: 8000000000\r\n\r\n[{},");
    endpoint_ = {"https://127.0.0.1:" + std::to_string(wire.Port()), ca};
    auto traced = Trace({"1"});
    ASSERT_TRUE(traced.IsError()) << status;
    EXPECT_TRUE(traced.GetError().Text().starts_with("ошибка чтения ответа: ")) << traced.GetError().Text();
    // The limit is 256 MB in the kB that the status file uses: room for threads and TLS, yet far
    // below the 8,000,000,000 bytes declared.
    EXPECT_LT(PeakVirtualKb() - before, 256 * 1024) << status;
  }
}

// The decode's own text comes back whole, with the offset in the whole body,
// also when the fault lies far into a body that arrived in many pieces.
TEST_F(TracePhoneTest, A200AnswerThatDoesNotDecodeSaysWhereAndWhy) {
  const std::string records = Repeat(R"({"country":"RU"},)", 20000);
  // The opening bracket and 20,000 records of 17 bytes: 340,001, the zero-based offset of the
  // first byte after them. In the second case 15 bytes precede the records instead of one, hence
  // far + 14; in the third, 17 bytes of the last object precede "yes", hence far + 17. Records
  // count from zero too, so that object is record 20000.
  const std::size_t far = 1 + records.size();
  struct Case {
    const char* name;
    std::string body;
    std::string text;
  } cases[] = {
      {"syntax error far in", "[" + records + "x]",
       "ошибка парсинга JSON: invalid character 'x' looking for beginning of value at offset " + std::to_string(far)},
      {"syntax error wins over an earlier mismatch", R"([{"country":1},)" + records + "}",
       "ошибка парсинга JSON: invalid character '}' looking for beginning of value at offset " +
           std::to_string(far + 14)},
      {"mismatch far in", "[" + records + R"({"data":{"exist":"yes"}}])",
       "ошибка парсинга JSON: cannot decode string into field Data.Exist of record 20000 (bool) at offset " +
           std::to_string(far + 17)},
      {"cut short", "[" + records,
       "ошибка парсинга JSON: unexpected end of JSON input at offset " + std::to_string(far)},
  };
  for (const auto& c : cases) {
    service_->SetBehaviour({Mode::kStatus, 200, c.body});
    auto traced = Trace({"1"});
    ASSERT_TRUE(traced.IsError()) << c.name;
    EXPECT_EQ(traced.GetError().Text(), c.text) << c.name;
  }
}

// The number of records does not depend on how many numbers were sent: two go out here, and none
// coming back is a success.
TEST_F(TracePhoneTest, NullOrEmptyArrayIsAnEmptyList) {
  for (const char* body : {"null", "[]", " [ ] \n"}) {
    service_->SetBehaviour({Mode::kStatus, 200, body});
    auto traced = Trace({"1", "2"});
    ASSERT_FALSE(traced.IsError()) << body << ": " << traced.GetError().Text();
    EXPECT_TRUE(traced.Value().empty()) << body;
  }
}

TEST_F(TracePhoneTest, WrongTokenGetsTheServiceRefusal) {
  // This token is a valid header value, so it is sent and the refusal is the service's own, unlike
  // that of a token with a control character.
  dir_.Write("token.txt", "demo:wrong");
  auto traced = Trace({"1"});
  ASSERT_TRUE(traced.IsError());
  EXPECT_EQ(traced.GetError().Text(), R"(API вернул ошибку: 401 - {"error":"unauthorized"})");
}

TEST_F(TracePhoneTest, RedirectsThatAreFollowedBecomeABodylessGet) {
  struct Case {
    const char* name;
    Mode mode;
    int status;
    const char* host;
    bool keeps_token;
  } cases[] = {
      {"301", Mode::kRedirect, 301, "127.0.0.1", true},
      {"302", Mode::kRedirect, 302, "127.0.0.1", true},
      {"303", Mode::kRedirect, 303, "127.0.0.1", true},
      {"303 to another host", Mode::kRedirectOtherHost, 303, "localhost", false},
  };
  for (const auto& c : cases) {
    auto before = service_->Requests().size();
    service_->SetBehaviour({c.mode, c.status});
    auto traced = Trace({"+79161234567", "+79161234568"});
    ASSERT_FALSE(traced.IsError()) << c.name << ": " << traced.GetError().Text();
    EXPECT_TRUE(traced.Value().empty()) << c.name;  // a GET carries no numbers
    auto requests = service_->Requests();
    // The POST and the GET that follows it, so back() is the redirected hop.
    ASSERT_EQ(requests.size(), before + 2) << c.name;
    const auto& hop = requests.back();
    EXPECT_EQ(hop.method, "GET") << c.name;
    EXPECT_EQ(hop.path, "/redirected") << c.name;
    EXPECT_EQ(hop.body, "") << c.name;
    EXPECT_TRUE(hop.Header("Transfer-Encoding").empty() && hop.Header("Content-Length").empty()) << c.name;
    EXPECT_EQ(hop.Header("Host")[0].substr(0, hop.Header("Host")[0].find(':')), c.host) << c.name;
    // The token follows a redirect only to the same host name. "localhost" reaches the same
    // machine but is another name, so the header has to be gone.
    EXPECT_EQ(hop.Header("Authorization"),
              c.keeps_token ? std::vector<std::string>{kToken} : std::vector<std::string>{})
        << c.name;
    // The numbers went out with the first POST, and the bodiless hop does not take that back.
    EXPECT_EQ(unsent_, 0u) << c.name;
  }
}

TEST_F(TracePhoneTest, TokenWithAControlCharacterNeverLeaves) {
  struct Case {
    const char* name;
    // A std::string with an explicit length, as the NUL would end a plain literal after four of
    // its ten bytes. The delete case is split into two literals because "\x7Fe" would be read as
    // one longer escape.
    std::string token;
  } cases[] = {
      {"line feed at the end", "demo:token\n"},
      {"crlf at the end", "demo:token\r\n"},
      {"delete",
       "demo:tok\x7F"
       "en"},
      {"nul", std::string("demo\0token", 10)},
  };
  for (const auto& c : cases) {
    dir_.Write("token.txt", c.token);
    auto traced = Trace({"1", "2"});
    ASSERT_TRUE(traced.IsError()) << c.name;
    EXPECT_EQ(traced.GetError().Text(), "ошибка выполнения запроса: POST " + service_->BaseUrl() + TracePath() +
                                            ": invalid header field value for \"Authorization\"")
        << c.name;
    EXPECT_EQ(unsent_, 2u) << c.name;  // nothing of the body went out
  }
  // Checked after the loop, so it covers all the cases: none of them reached the service, not even
  // as a refused request.
  EXPECT_TRUE(service_->Requests().empty());

  dir_.Write("token.txt", "demo\t:token");  // a tab is allowed
  service_->SetToken("demo\t:token");
  EXPECT_FALSE(Trace({"1"}).IsError());
}

TEST_F(TracePhoneTest, NoConnectionFailsTheSendStepAndNoNumberIsSent) {
  endpoint_.base = "https://127.0.0.1:" + std::to_string(ClosedPort());
  auto traced = Trace({"1", "2", "3"});
  ASSERT_TRUE(traced.IsError());
  EXPECT_TRUE(traced.GetError().Text().starts_with("ошибка выполнения запроса: POST " + endpoint_.base))
      << traced.GetError().Text();
  // The connection is refused before the transfer asks for any of the body, so all three numbers
  // stay unsent.
  EXPECT_EQ(unsent_, 3u);
}

TEST_F(TracePhoneTest, UnusableEndpointFailsTheCreateStep) {
  // Leaves a URL of nothing but the path, with no scheme or host, so the failure comes before any
  // attempt to connect.
  endpoint_.base = "";
  auto traced = Trace({"1", "2"});
  ASSERT_TRUE(traced.IsError());
  EXPECT_TRUE(traced.GetError().Text().starts_with("ошибка создания запроса: ")) << traced.GetError().Text();
  EXPECT_EQ(unsent_, 2u);
}

TEST_F(TracePhoneTest, CertificateFromAnUntrustedAuthorityIsRefused) {
  auto stranger = tools::MakeTestCertificates("some other CA");
  ASSERT_FALSE(stranger.IsError());
  // The service keeps its own certificate; only the authority the client accepts changes, so the
  // handshake fails on the client's side.
  endpoint_.ca_file = dir_.Write("other-ca.pem", stranger.Value().CaPem());
  auto traced = Trace({"1"});
  ASSERT_TRUE(traced.IsError());
  EXPECT_TRUE(traced.GetError().Text().starts_with("ошибка выполнения запроса: POST ")) << traced.GetError().Text();
  // No request was seen, so neither the token nor a number left the client.
  EXPECT_TRUE(service_->Requests().empty());
  EXPECT_EQ(unsent_, 1u);
}

TEST_F(TracePhoneTest, HandshakeThatHangsIsCutOff) {
  SilentServer silent;
  endpoint_.base = "https://127.0.0.1:" + std::to_string(silent.Port());
  endpoint_.handshake_limit = milliseconds(300);
  auto started = std::chrono::steady_clock::now();
  auto traced = Trace({"1"});
  ASSERT_TRUE(traced.IsError());
  EXPECT_EQ(traced.GetError().Text(),
            "ошибка выполнения запроса: POST " + endpoint_.base + TracePath() + ": TLS handshake timeout");
  // Far above the 300 ms limit, to allow for a busy machine, yet low enough to show that the
  // endpoint's limit was what ended the wait.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

// A stop before the answer ends the transfer at once: before the handshake
// is through nothing of the body has gone out; once the service has read the
// whole body, every number has.
TEST_F(TracePhoneTest, AStopBeforeTheAnswerCountsWhatWentOut) {
  SilentServer silent;
  const std::string silent_base = "https://127.0.0.1:" + std::to_string(silent.Port());
  struct Case {
    const char* name;
    std::string base;
    Behaviour behaviour;
    bool after_the_body;  // the stop waits until the service has the whole body
    std::uint64_t unsent;
  } cases[] = {
      {"handshake under way", silent_base, {}, false, 3},
      {"body read, answer awaited", endpoint_.base, {Mode::kSlow, 200, "", milliseconds(2000)}, true, 0},
  };
  for (const auto& c : cases) {
    endpoint_.base = c.base;
    service_->SetBehaviour(c.behaviour);
    const std::size_t before = service_->Requests().size();
    std::stop_source stop;
    TraceWatch watch;
    watch.stop = stop.get_token();
    int ticks = 0;
    // Runs on this thread, inside the TracePhoneAt call, so the counter needs no lock and the
    // captured locals outlive it.
    watch.tick = [&] {
      // Three ticks are some tenths of a second, enough for the transfer to be under way. The
      // second case also waits until the service has recorded the request; its answer is held back
      // for two seconds, so the stop comes first.
      if (++ticks >= 3 && (!c.after_the_body || service_->Requests().size() > before)) stop.request_stop();
    };
    auto traced = Trace({"1", "2", "3"}, watch);
    ASSERT_TRUE(traced.IsError()) << c.name;
    EXPECT_EQ(traced.GetError().Text(), "ошибка выполнения запроса: POST " + c.base + TracePath() + ": cancelled")
        << c.name;
    EXPECT_EQ(unsent_, c.unsent) << c.name;
  }
}

TEST_F(TracePhoneTest, SlowAnswerIsNotAHandshakeTimeout) {
  // The answers below take 1200 ms, four times this limit, so they succeed only if the limit
  // covers the handshake alone and not the wait for the answer.
  endpoint_.handshake_limit = milliseconds(300);
  struct Case {
    const char* name;
    Behaviour behaviour;
  } cases[] = {
      {"slow answer", {Mode::kSlow, 200, "", milliseconds(1200)}},
      {"slow answer after a redirect", {Mode::kRedirect, 303, "", milliseconds(1200)}},
  };
  for (const auto& c : cases) {
    service_->SetBehaviour(c.behaviour);
    auto traced = Trace({"1"});
    EXPECT_FALSE(traced.IsError()) << c.name << ": " << traced.GetError().Text();
  }
}

// A sink that can store no more records ends the transfer at once: the rest
// of a slow answer is not waited for.
TEST_F(TracePhoneTest, ASinkThatRefusesEndsTheTransferAtOnce) {
  class Refusing final : public RecordSink {
   public:
    void Take(const PhoneTraceResponse&) override { ++taken; }
    // Turns true with the third record and stays true, as the count only grows.
    bool Refuses() const override { return taken >= 3; }
    std::uint64_t taken = 0;
  } sink;
  service_->SetBehaviour({Mode::kTrickle, 200, "", milliseconds(20)});
  const table::NumberList numbers(500, "+79161234567");
  const auto started = std::chrono::steady_clock::now();
  auto traced = TracePhoneAt(endpoint_, numbers, sink);
  ASSERT_TRUE(traced.IsError());
  EXPECT_EQ(traced.GetError().Text(), "ошибка чтения ответа: the records could not be stored");
  // A lower bound and not an exact count, because records already on their way may still be handed
  // over before the transfer ends.
  EXPECT_GE(sink.taken, 3u);
  EXPECT_LT(sink.taken, numbers.size());
  // The whole answer takes ten seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

// Keepalive watches the connection, but a live service that is slow to
// answer (silent for longer than several probes) is waited for.
TEST_F(TracePhoneTest, ASlowButLiveServiceOutlastsKeepalive) {
  endpoint_.keepalive_idle = std::chrono::seconds(1);
  endpoint_.keepalive_interval = std::chrono::seconds(1);
  // With these settings a dead connection is given up after about two seconds, less than the 3.5
  // the service stays silent. Success shows that the probes are answered while the service itself
  // says nothing.
  endpoint_.keepalive_probes = 1;
  service_->SetBehaviour({Mode::kSlow, 200, "", milliseconds(3500)});
  auto traced = Trace({"1", "2"});
  ASSERT_FALSE(traced.IsError()) << traced.GetError().Text();
  EXPECT_EQ(traced.Value().size(), 2u);
}

// A service that vanishes mid-answer (its packets dropped, as by a machine
// gone to sleep or a NAT that forgot the connection) ends the transfer with
// the system's error once keepalive's probes go unanswered. Shown in a
// network namespace of its own, whose loopback drops the service's port.
TEST(TracePhoneKeepaliveTest, AVanishedServiceEndsTheTransfer) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may have a network of its own and drop packets in it";
  std::string iptables;
  for (const char* path : {"/usr/sbin/iptables", "/sbin/iptables"}) {
    if (access(path, X_OK) == 0) iptables = path;
  }
  if (iptables.empty()) GTEST_SKIP() << "iptables (Debian iptables) is not installed";
  testing::TempDir dir;
  const std::string folder = dir.Path().string();
  // The child's only way to report, since assertions made in it would not reach this process's
  // test results.
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // No destructors here: the service's threads are stuck on the dead connection.
    auto send = [&](const std::string& text) {
      (void)!write(report[1], text.data(), text.size());
      // Ends the child at once, so it neither goes on into the remaining tests nor flushes output
      // buffers inherited from the parent.
      _exit(0);
    };
    // Without keepalive the transfer would wait for minutes: a bound.
    alarm(40);
    // Done in the child, so the rules added below do not touch the machine's own network, and
    // before the service starts, because a socket belongs to the namespace it was created in. A
    // new namespace has its loopback down, hence the next step.
    if (unshare(CLONE_NEWNET) != 0) send("skip: no network namespace of its own here");
    if (system("ip link set lo up") != 0) send("skip: the loopback cannot be brought up");
    // The token is read from the current directory, and this test has no fixture to set one.
    if (chdir(folder.c_str()) != 0) send("skip: no folder to work in");
    std::ofstream(folder + "/token.txt") << kToken;
    // Started after the fork, because a forked child keeps only the thread that called fork and
    // the service would have lost its own.
    auto started = tools::FakeLookupService::Start(kToken, 0, {Mode::kTrickle, 200, "", milliseconds(300)});
    if (started.IsError()) send("skip: " + started.GetError().Text());
    auto service = started.ReleaseValue();
    auto ca = service->WriteCa(folder);
    if (ca.IsError()) send("skip: " + ca.GetError().Text());
    Endpoint endpoint{service->BaseUrl(), ca.Value()};
    endpoint.keepalive_idle = std::chrono::seconds(1);
    endpoint.keepalive_interval = std::chrono::seconds(1);
    // The first probe goes out after one second of silence, the second a second later, and the
    // connection is given up a second after that: about three in all.
    endpoint.keepalive_probes = 2;
    const std::string port = std::to_string(service->Port());
    // One rule drops what goes to the service and the other what comes from it, so the probes'
    // answers are lost as well. Joined by &&, the command succeeds only if both rules are in
    // place.
    const std::string drop = iptables + " -w -A INPUT -p tcp --dport " + port + " -j DROP && " + iptables +
                             " -w -A INPUT -p tcp --sport " + port + " -j DROP";
    // Uses the sink as a trigger: the first Take proves that the answer has begun, and the command
    // finishes before decoding goes on. Records already received may still follow, so the count
    // can pass one.
    class Dropping final : public RecordSink {
     public:
      explicit Dropping(std::string command) : command_(std::move(command)) {}
      void Take(const PhoneTraceResponse&) override {
        // The first record is in: from now on the service is gone.
        if (taken++ == 0) dropped = std::system(command_.c_str()) == 0;
      }
      std::uint64_t taken = 0;
      bool dropped = false;

     private:
      std::string command_;
    } sink(drop);
    const auto begun = std::chrono::steady_clock::now();
    auto traced = TracePhoneAt(endpoint, table::NumberList(100, "+79161234567"), sink);
    const auto took = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - begun);
    if (!sink.dropped) send("skip: iptables cannot drop packets here");
    // One line with the milliseconds, the records taken and the error's text, in the order in
    // which the parent parses them.
    send(std::to_string(took.count()) + " " + std::to_string(sink.taken) + " " +
         (traced.IsError() ? traced.GetError().Text() : std::string("no error")));
  }
  // The parent's copy of the writing end must go, or the read loop below would never see the end
  // of the pipe.
  close(report[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t count; (count = read(report[0], buffer, sizeof buffer)) > 0;) text.append(buffer, count);
  close(report[0]);
  waitpid(child, nullptr, 0);
  if (text.starts_with("skip: ")) GTEST_SKIP() << text.substr(6);
  // Empty when the alarm killed the child before it could report.
  ASSERT_FALSE(text.empty()) << "the transfer did not end within 40 s";
  std::istringstream fields(text);
  long long took_ms = 0;
  std::uint64_t taken = 0;
  fields >> took_ms >> taken;
  std::string error;
  // Drops the blank after the count and takes the rest of the line, since the error's text has
  // spaces of its own.
  std::getline(fields >> std::ws, error);
  // The whole answer takes 30 s; the probes end it after about three.
  EXPECT_LT(took_ms, 15000) << error;
  EXPECT_GE(taken, 1u);
  EXPECT_LT(taken, 100u);
  EXPECT_TRUE(error.starts_with("ошибка чтения ответа: POST https://127.0.0.1:")) << error;
  EXPECT_NE(error.find("timed out"), std::string::npos) << error;
}

TEST_F(TracePhoneTest, GzipAnswerIsUndone) {
  service_->SetBehaviour({Mode::kGzip});
  auto traced = Trace({"+79161234567", "+12025550123"});
  ASSERT_FALSE(traced.IsError()) << traced.GetError().Text();
  ASSERT_EQ(traced.Value().size(), 2u);
  EXPECT_EQ(traced.Value()[1].Data.Value, "+12025550123");
  // The request must have offered gzip as well: decoding a compressed answer is only half of the
  // agreement.
  EXPECT_NE(service_->Requests().back().Header("Accept-Encoding")[0].find("gzip"), std::string::npos);
}

TEST_F(TracePhoneTest, ProxyFromTheEnvironmentIsUsed) {
  ConnectProxy proxy;
  std::string proxy_url = "http://127.0.0.1:" + std::to_string(proxy.Port());
  setenv("https_proxy", proxy_url.c_str(), 1);
  auto traced = Trace({"+79161234567"});
  // Unset before the first assertion, because a failing ASSERT leaves the test at once and later
  // tests would go through a proxy that is gone.
  unsetenv("https_proxy");
  ASSERT_FALSE(traced.IsError()) << traced.GetError().Text();
  EXPECT_EQ(traced.Value().size(), 1u);
  // Exactly one tunnel, to the service's own address. The TLS handshake runs inside it, so the
  // client still checks the service's certificate and not the proxy's.
  EXPECT_EQ(proxy.Targets(), std::vector<std::string>{"CONNECT 127.0.0.1:" + std::to_string(service_->Port())});
}

// nghttpd speaks HTTP/2 only; with --echo-upload it answers a POST with the
// body it received, so the records decoded from the answer show that the
// streamed body arrived whole.
TEST_F(TracePhoneTest, Http2CarriesTheStreamedBodyWhole) {
  const char* nghttpd = "/usr/sbin/nghttpd";
  if (access(nghttpd, X_OK) != 0) GTEST_SKIP() << "nghttpd (Debian nghttp2-server) is not installed";
  auto certificates = tools::MakeTestCertificates();
  ASSERT_FALSE(certificates.IsError());
  std::string key = dir_.Write("server.key", certificates.Value().ServerKeyPem());
  std::string cert = dir_.Write("server.pem", certificates.Value().ServerCertPem());
  endpoint_.ca_file = dir_.Write("h2-ca.pem", certificates.Value().CaPem());
  std::filesystem::create_directory(dir_.Path() / "htdocs");
  std::string htdocs = (dir_.Path() / "htdocs").string();

  int port = ClosedPort();
  std::string port_text = std::to_string(port);
  std::vector<std::string> args = {nghttpd, "--echo-upload", "-d", htdocs, "127.0.0.1", port_text, key, cert};
  args.erase(args.begin() + 4);  // nghttpd takes the address with -a
  args.insert(args.begin() + 1, {"-a", "127.0.0.1"});
  std::vector<char*> argv;
  // The pointers lead into the strings of args, so args must not change between here and the
  // spawn.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, nghttpd, nullptr, nullptr, argv.data(), environ), 0);
  // Stops the server however the test ends, also through a failing ASSERT, and waits for it so
  // that no zombie is left.
  struct Reaper {
    pid_t pid;
    ~Reaper() {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  } reaper{pid};
  // Waits until the server accepts, up to 100 tries 50 ms apart, about five seconds. Each try uses
  // a new socket, since one whose connect has failed cannot be relied on for another.
  for (int i = 0; i < 100; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    bool up = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    if (up) break;
    std::this_thread::sleep_for(milliseconds(50));
  }
  endpoint_.base = "https://127.0.0.1:" + port_text;

  // Lines that together are a JSON array, so the echoed body also decodes.
  constexpr int kRecords = 20000;
  // The bracket, 20,000 objects with trailing commas and "null]" each become a line; the line
  // feeds between them are plain white space to JSON.
  table::NumberList numbers = {"["};
  for (int i = 0; i < kRecords; ++i) numbers.push_back(R"({"data":{"value":"+7916)" + std::to_string(i) + R"("}},)");
  numbers.push_back("null]");

  auto traced = Trace(numbers);
  ASSERT_FALSE(traced.IsError()) << traced.GetError().Text();
  // One more than the objects, because the closing null decodes to a record as well. The objects
  // hold indexes 0 to 19999, so the last of them carries "+791619999".
  ASSERT_EQ(traced.Value().size(), kRecords + 1u);
  EXPECT_EQ(traced.Value()[kRecords - 1].Data.Value, "+7916" + std::to_string(kRecords - 1));
  EXPECT_EQ(unsent_, 0u);
}

}  // namespace
}  // namespace varnholt::tracers
