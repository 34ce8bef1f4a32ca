#include "platform/terminal.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "testing/standard_error_on.h"

namespace varnholt::platform {
namespace {

// The width of a real pseudo-terminal, as the terminal program on its other
// side sets it: each new size counts at once, and an unsized one says 0.
TEST(TerminalTest, ColumnsFollowThePseudoTerminalsSize) {
  int controller = -1;
  int terminal = -1;
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 80;
  ASSERT_EQ(openpty(&controller, &terminal, nullptr, nullptr, &size), 0);
  {
    testing::StandardErrorOn on_terminal(terminal);
    for (int columns : {40, 80, 200, 0}) {
      size.ws_col = static_cast<unsigned short>(columns);
      ASSERT_EQ(ioctl(controller, TIOCSWINSZ, &size), 0);
      EXPECT_EQ(StandardErrorColumns(), columns);
    }
  }
  close(terminal);
  close(controller);
}

TEST(TerminalTest, APipeHasNoColumns) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  {
    testing::StandardErrorOn on_pipe(ends[1]);
    EXPECT_EQ(StandardErrorColumns(), 0);
  }
  close(ends[0]);
  close(ends[1]);
}

}  // namespace
}  // namespace varnholt::platform
