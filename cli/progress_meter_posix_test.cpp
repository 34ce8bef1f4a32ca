// Whether the program's meter is shown, with standard error on a real
// pseudo-terminal and on what is no terminal. POSIX only: on Windows the
// question is put to the console instead.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "cli/progress_meter.h"
#include "platform/process.h"
#include "testing/standard_error_on.h"
#include "testing/temp_dir.h"

namespace varnholt::cli {
namespace {

// What can be read from descriptor now, waiting a little for more; nothing
// for -1.
std::string Readable(int descriptor) {
  std::string text;
  if (descriptor < 0) return text;
  pollfd ready{descriptor, POLLIN, 0};
  char buffer[4096];
  while (poll(&ready, 1, 200) > 0) {
    const ssize_t count = read(descriptor, buffer, sizeof buffer);
    if (count <= 0) break;
    text.append(buffer, static_cast<std::size_t>(count));
  }
  return text;
}

// Only a terminal gets the meter, and its line then reaches that terminal.
// /dev/null is a character device like a terminal, and is not one.
TEST(ProgressMeterForStandardErrorTest, ShownOnATerminalOnly) {
  int controller = -1;
  int terminal = -1;
  ASSERT_EQ(openpty(&controller, &terminal, nullptr, nullptr, nullptr), 0);
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  testing::TempDir dir;
  const std::string file_path = dir.File("stderr.txt");
  const int file = open(file_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int file_reader = open(file_path.c_str(), O_RDONLY);
  const int null = open("/dev/null", O_WRONLY);
  ASSERT_GE(file, 0);
  ASSERT_GE(file_reader, 0);
  ASSERT_GE(null, 0);

  struct Case {
    const char* name;
    int standard_error;
    int reader;  // where what standard error got is read back; -1 for nowhere
    bool shown;
  };
  const Case cases[] = {
      {"a pseudo-terminal", terminal, controller, true},
      {"a pipe", pipe_ends[1], pipe_ends[0], false},
      {"a regular file", file, file_reader, false},
      {"/dev/null", null, -1, false},
  };
  platform::Process process(0, nullptr);
  const tracers::TraceCounts counts{.numbers_total = 3, .numbers_sent = 3, .answer_bytes = 0, .records = 3};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      testing::StandardErrorOn on(c.standard_error);
      std::optional<ProgressMeter> meter = ProgressMeter::ForStandardError(process);
      EXPECT_EQ(meter.has_value(), c.shown);
      if (meter) meter->Update(counts);
    }
    const std::string got = Readable(c.reader);
    if (c.shown) {
      EXPECT_NE(got.find("received 3/3"), std::string::npos) << got;
    } else {
      EXPECT_EQ(got, "");
    }
  }
  for (int descriptor : {controller, terminal, pipe_ends[0], pipe_ends[1], file, file_reader, null}) close(descriptor);
}

}  // namespace
}  // namespace varnholt::cli
