#include "platform/stop_requests.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

namespace varnholt::platform {
namespace {

// In a child process of its own, since catching changes the whole process:
// the first Ctrl+C asks for a stop and sets status 130; the second ends the
// process the way Ctrl+C does uncaught.
TEST(StopRequestsTest, TheFirstRequestAsksTheSecondEnds) {
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Whatever the test runner's shell made of Ctrl+C, the program meets it uncaught.
    std::signal(SIGINT, SIG_DFL);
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
  kill(child, SIGINT);
  ASSERT_EQ(read(report[0], &seen, 1), 1);
  EXPECT_EQ(static_cast<unsigned char>(seen), 130);
  kill(child, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  close(report[0]);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGINT);
}

}  // namespace
}  // namespace varnholt::platform
