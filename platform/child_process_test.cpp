/*
 * Runs real children through RunChild, two of them small sh scripts, and checks what comes back:
 * the bytes of the pipe, how the child ended and whether the callbacks ran. The callbacks run on
 * the test's own thread inside RunChild, so they set plain local variables that are read after it
 * returns.
 */
#include "platform/child_process.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace varnholt::platform {
namespace {

TEST(ChildProcessTest, ReadsTheOutputAndHowTheChildEnded) {
  struct Case {
    const char* script;
    std::string output;
    bool exited;
    int code;
  };
  // The second row states its length, 3, because a string made from the literal alone would end at
  // the zero byte and lose the b.
  const Case cases[] = {
      {"printf 'список.csv\\n'", "список.csv\n", true, 0},
      {"printf 'a\\0b'; exit 3", std::string("a\0b", 3), true, 3},
      {"echo on error >&2; exit 1", "", true, 1},  // standard error is not the output
      {"printf partial; kill -9 $$", "partial", false, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    long id = 0;
    auto run = RunChild({"sh", "-c", c.script}, [&id](long started) { id = started; });
    ASSERT_FALSE(run.IsError()) << run.GetError().Text();
    EXPECT_EQ(run.Value().start_error, 0);
    EXPECT_EQ(run.Value().output, c.output);
    EXPECT_EQ(run.Value().exited, c.exited);
    EXPECT_EQ(run.Value().code, c.code);
    EXPECT_GT(id, 0);
    EXPECT_NE(id, getpid());
  }
}

TEST(ChildProcessTest, WaitingRunsUntilTheChildAnswers) {
  // The child answers only once the waiting callback has run.
  testing::TempDir dir;
  const std::string go = dir.File("go");
  int waited = 0;
  // sh takes the argument after the script as $0, so the path reaches the script without being
  // quoted into its text.
  auto run = RunChild({"sh", "-c", "while [ ! -e \"$0\" ]; do sleep 0.01; done; printf done", go}, {}, [&] {
    if (++waited == 1) dir.Write("go", "");
  });
  ASSERT_FALSE(run.IsError()) << run.GetError().Text();
  EXPECT_EQ(run.Value().output, "done");
  EXPECT_GE(waited, 1);
}

TEST(ChildProcessTest, AMissingProgramIsAStartErrorAndStartsNothing) {
  bool started = false;
  // A failed start is a value with start_error set, not an Error, so IsError() is false here.
  auto run = RunChild({"varnholt-no-such-program", "--help"}, [&started](long) { started = true; });
  ASSERT_FALSE(run.IsError()) << run.GetError().Text();
  EXPECT_EQ(run.Value().start_error, ENOENT);
  EXPECT_EQ(run.Value().output, "");
  EXPECT_FALSE(started);
}

}  // namespace
}  // namespace varnholt::platform
