#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include "platform/stop_requests.h"

namespace varnholt::platform {

StopRequests::StopRequests() {
  sigset_t stops;
  sigemptyset(&stops);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    // A signal that the program was started to ignore (a shell's background
    // job ignores Ctrl+C) stays ignored.
    struct sigaction now {};
    if (sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) continue;
    sigaddset(&stops, signal);
  }
  if (sigisemptyset(&stops)) return;
  // Every thread started from here on inherits the mask: only the thread
  // below ever sees these signals.
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);
  std::thread([this, stops] {
    for (;;) {
      int signal = 0;
      if (sigwait(&stops, &signal) != 0) continue;
      if (Request(128 + signal)) continue;
      // A hangup is no one's insistence: the terminal going away sends it to
      // the program and again through the shell. The run goes on stopping.
      if (signal == SIGHUP) continue;
      // The second request: the signal does what it would have done uncaught.
      std::signal(signal, SIG_DFL);
      pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
      raise(signal);
      _exit(128 + signal);
    }
  }).detach();
}

}  // namespace varnholt::platform
