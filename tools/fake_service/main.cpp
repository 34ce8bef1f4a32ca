// fake_lookup_service --port 18443 --dir build/fake-service --token demo:token [--mode MODE]
//
// Serves the fake lookup service until SIGINT or SIGTERM. Writes its CA to
// DIR/ca.pem (and its own certificate and key to DIR/server.pem and
// DIR/server.key) and prints "ready" once it accepts connections.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "tools/fake_service/fake_lookup_service.h"

namespace {

constexpr const char* kUsage =
    "usage: fake_lookup_service --port PORT --dir DIR --token TOKEN [--mode MODE]\n"
    "modes: records (default), varied, pretty, status:CODE[:BODY], broken-json, redirect:CODE,\n"
    "       redirect-other-host[:CODE], redirect-http[:CODE], redirect-loop,\n"
    "       slow:MILLISECONDS, cut-body[:CODE], gzip, prepared:FILE,\n"
    "       break-after:RECORDS[:BYTES], trickle[:MILLISECONDS]\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace varnholt;
  int port = 18443;
  std::string dir;
  std::string token;
  bool have_token = false;
  tools::Behaviour behaviour;
  for (int i = 1; i < argc; ++i) {
    std::string_view flag = argv[i];
    if (i + 1 >= argc) {
      std::cerr << kUsage;
      return 2;
    }
    std::string value = argv[++i];
    if (flag == "--port") {
      port = std::atoi(value.c_str());
    } else if (flag == "--dir") {
      dir = value;
    } else if (flag == "--token") {
      token = value;
      have_token = true;
    } else if (flag == "--mode") {
      auto parsed = tools::ParseMode(value);
      if (parsed.IsError()) {
        std::cerr << parsed.GetError().Text() << "\n" << kUsage;
        return 2;
      }
      behaviour = parsed.ReleaseValue();
    } else {
      std::cerr << kUsage;
      return 2;
    }
  }
  if (dir.empty() || !have_token || port <= 0) {
    std::cerr << kUsage;
    return 2;
  }

  // Signals are taken by sigwait below; the server's threads inherit the mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  auto service = tools::FakeLookupService::Start(token, port, behaviour);
  if (service.IsError()) {
    std::cerr << service.GetError().Text() << "\n";
    return 1;
  }
  auto ca = service.Value()->WriteCa(dir);
  if (ca.IsError()) {
    std::cerr << ca.GetError().Text() << "\n";
    return 1;
  }
  if (auto identity = service.Value()->WriteServerIdentity(dir); identity.IsError()) {
    std::cerr << identity.GetError().Text() << "\n";
    return 1;
  }
  std::cout << "ready" << std::endl;
  int received = 0;
  sigwait(&stop_signals, &received);
  service.Value()->Stop();
  return 0;
}
