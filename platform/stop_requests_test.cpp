#include "platform/stop_requests.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

namespace varnholt::platform {
namespace {

// In a child process of its own for each signal, since catching changes the
// whole process: the first signal asks for a stop and sets 128 + its number;
// a second one ends the process the way the signal does uncaught, except a
// second hangup, which the terminal going away sends twice: the process then
// lives on until another signal comes.
TEST(StopRequestsTest, TheFirstRequestAsksTheSecondEnds) {
  struct Case {
    int first, second;
    int status;        // after the first
    bool second_ends;  // the second ends the process
    int ended_by;      // the signal that ends it in the end
  } cases[] = {
      {SIGINT, SIGINT, 130, true, SIGINT},    {SIGTERM, SIGTERM, 143, true, SIGTERM},
      {SIGQUIT, SIGQUIT, 131, true, SIGQUIT}, {SIGHUP, SIGHUP, 129, false, SIGINT},
      {SIGHUP, SIGINT, 129, true, SIGINT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(strsignal(c.first) + std::string(", then ") + strsignal(c.second));
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Whatever the test runner's shell made of the signals, the program meets them uncaught.
      for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(signal, SIG_DFL);
      const rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      StopRequests& requests = StopRequests::Catch();
      const char ready = 'r';
      (void)!write(report[1], &ready, 1);
      while (!requests.Token().stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      const char status = static_cast<char>(requests.ExitStatus());
      (void)!write(report[1], &status, 1);
      for (;;) pause();
    }
    close(report[1]);
    char seen = 0;
    ASSERT_EQ(read(report[0], &seen, 1), 1);
    EXPECT_EQ(seen, 'r');
    kill(child, c.first);
    ASSERT_EQ(read(report[0], &seen, 1), 1);
    EXPECT_EQ(static_cast<unsigned char>(seen), c.status);
    kill(child, c.second);
    int status = 0;
    if (!c.second_ends) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "a second hangup ended the process";
      kill(child, SIGINT);
    }
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(report[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), c.ended_by);
  }
}

// A closing console's handler waits for the command to end, a few seconds
// at most. In a child, as catching changes the whole process.
TEST(StopRequestsTest, WaitingForTheEndHasABound) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    StopRequests& requests = StopRequests::Catch();
    auto started = std::chrono::steady_clock::now();
    requests.WaitUntilDone(std::chrono::milliseconds(100));
    if (std::chrono::steady_clock::now() - started < std::chrono::milliseconds(100)) _exit(1);
    std::thread ender([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      requests.Done();
    });
    started = std::chrono::steady_clock::now();
    requests.WaitUntilDone(std::chrono::seconds(10));
    const bool prompt = std::chrono::steady_clock::now() - started < std::chrono::seconds(5);
    ender.join();
    _exit(prompt ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: it returned before its bound; 2: it did not return when told";
}

}  // namespace
}  // namespace varnholt::platform
