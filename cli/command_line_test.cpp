/*
 * Calls cli::Run in the test process and checks the text it prints, its exit status and whether it
 * asked for the control panel. Each test runs in a temporary current directory, so relative names
 * such as token.txt and in.txt stay inside it. No test gets as far as sending numbers: the list
 * commands end at the usage, a refused input or output name, an unknown command word, or a stop
 * requested beforehand. Where the order of checks matters, a case has several things wrong at
 * once, and the text printed shows which check came first.
 */
#include "cli/command_line.h"

#include <filesystem>
#include <optional>
#include <sstream>
#include <stop_token>

#include <gtest/gtest.h>

#include "path/windows_name.h"
#include "testing/system_reasons.h"
#include "testing/temp_dir.h"

namespace varnholt::cli {
namespace {

// /opt/v is the args[0] the tests pass; the usage repeats it as given. The first two lines are the
// connect usage, which Run prints before the rest.
constexpr std::string_view kFullUsage =
    "Usage:\n/opt/v connect <username>:<token>\n/opt/v phones <input_file> <output.csv>\n"
    "Supported input formats: .csv, .txt, .ods, .xls, .xlsx\n";
constexpr std::string_view kConnectUsage = "Usage:\n/opt/v connect <username>:<token>\n";

class CommandLineTest : public ::testing::Test {
 protected:
  struct Outcome {
    int status;
    std::string printed;
    // True once the callback was called, even if it then returned an error.
    bool opened_panel;
  };

  // panel_error: what opening the control panel fails with; nothing when it opens.
  Outcome RunWith(std::vector<std::string> args, std::optional<std::string> panel_error = std::nullopt,
                  const StopRequest& stop = {}) {
    std::ostringstream out;
    bool opened = false;
    // The empty meter source means no progress line is made, so printed holds just the command's
    // own text.
    int status = cli::Run(
        args, out,
        [&]() -> ErrorOr<void> {
          opened = true;
          if (panel_error) return Error(*panel_error);
          return {};
        },
        {}, stop);
    return {status, out.str(), opened};
  }

  // dir_ must be declared before cwd_, which is built from its path. Members are destroyed in
  // reverse order, so cwd_ goes first, while dir_ still exists.
  testing::TempDir dir_;
  testing::ScopedCurrentDir cwd_{dir_.Path()};
};

TEST_F(CommandLineTest, NoArgumentsOpensThePanelAndPrintsNothing) {
  auto outcome = RunWith({"/opt/v"});
  EXPECT_TRUE(outcome.opened_panel);
  EXPECT_EQ(outcome.printed, "");
  EXPECT_EQ(outcome.status, kSuccess);
}

// The panel's error text goes to the same stream as other output, with one line feed added, and
// the status becomes 1.
TEST_F(CommandLineTest, APanelWithNoWindowIsAFailureWithItsText) {
  auto outcome = RunWith({"/opt/v"}, "Не удалось открыть окно: нет доступа к графической среде");
  EXPECT_TRUE(outcome.opened_panel);
  EXPECT_EQ(outcome.printed, "Не удалось открыть окно: нет доступа к графической среде\n");
  EXPECT_EQ(outcome.status, kFailed);
}

// connect needs just one argument after the word: further ones are ignored, and the credentials
// are stored as given, even without a colon or empty.
TEST_F(CommandLineTest, Connect) {
  struct Case {
    std::vector<std::string> args;
    std::string printed;
    int status;
    bool file_exists;
    std::string stored;
  } cases[] = {
      {{"/opt/v", "connect"}, std::string(kConnectUsage), kUsage, false, ""},
      {{"/opt/v", "connect", "alice:t0k"}, "Connection credentials saved successfully\n", kSuccess, true, "alice:t0k"},
      {{"/opt/v", "connect", "no colon", "extra", "more"},
       "Connection credentials saved successfully\n",
       kSuccess,
       true,
       "no colon"},
      {{"/opt/v", "connect", ""}, "Connection credentials saved successfully\n", kSuccess, true, ""},
  };
  for (const auto& c : cases) {
    // Without this, a file left by the previous case would make file_exists true for the next one.
    std::filesystem::remove("token.txt");
    auto outcome = RunWith(c.args);
    EXPECT_EQ(outcome.printed, c.printed) << c.args.size();
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(std::filesystem::exists("token.txt"), c.file_exists);
    if (c.file_exists) {
      EXPECT_EQ(dir_.Read("token.txt"), c.stored);
    }
  }
}

TEST_F(CommandLineTest, ConnectReportsTheStoreError) {
  // A directory under the token file's name makes opening it for writing fail.
  std::filesystem::create_directory("token.txt");
  auto outcome = RunWith({"/opt/v", "connect", "a:b"});
  EXPECT_TRUE(outcome.printed.starts_with("open token.txt: ")) << outcome.printed;
  // The first line feed is also the last character, so the error is exactly one line. The reason
  // after the prefix comes from the system and is not compared.
  EXPECT_EQ(outcome.printed.find('\n'), outcome.printed.size() - 1);
  EXPECT_EQ(outcome.status, kFailed);
}

// With fewer than four arguments the command word is not judged, so lookup gets the usage and not
// the unknown command text. Connect and CONNECT land here too, since only the lower-case word is
// matched.
TEST_F(CommandLineTest, TooFewArgumentsPrintTheFullUsage) {
  dir_.Write("in.txt", "1\n");
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"/opt/v", "phones"},
           {"/opt/v", "phones", "in.txt"},
           {"/opt/v", "Connect", "a:b"},
           {"/opt/v", "CONNECT"},
           {"/opt/v", "lookup", "in.txt"},
       }) {
    auto outcome = RunWith(args);
    EXPECT_EQ(outcome.printed, kFullUsage) << args[1];
    EXPECT_EQ(outcome.status, kUsage);
    EXPECT_FALSE(outcome.opened_panel);
  }
}

// The first case has a missing list, a bad output name and an unknown word, and only the list is
// reported. in.docx does not exist either, yet its type is what gets refused, so the type is
// checked before the file is opened. NUL.CSV fails on its extension before the device name counts.
// Where Windows names are refused, a device is recognized after a backslash, in lower case and
// with a space before the extension, and a colon is refused in data:x.csv but accepted after the
// single letter of C:x.csv.
TEST_F(CommandLineTest, InputIsReadFirstThenTheOutputNameThenTheCommandWord) {
  dir_.Write("in.txt", "79001234567\n");
  const std::string kUnknownLookup = "Unknown command: lookup\nAvailable commands: connect, phones\n";
  struct Case {
    std::vector<std::string> args;
    std::string printed;
    int status;
  } cases[] = {
      {{"v", "lookup", "missing.txt", "out.txt"}, "open missing.txt: " + testing::MissingFileReason() + "\n", kFailed},
      {{"v", "phones", "missing.txt", "out.txt"}, "open missing.txt: " + testing::MissingFileReason() + "\n", kFailed},
      {{"v", "phones", "in.docx", "out.csv"}, "unsupported file type: .docx\n", kFailed},
      {{"v", "lookup", "in.txt", "out.txt"}, "Output file must have .csv extension\n", kFailed},
      {{"v", "lookup", "in.txt", "out.csv"}, "Unknown command: lookup\nAvailable commands: connect, phones\n", kUsage},
      {{"v", "Phones", "in.txt", "out.csv", "extra"},
       "Unknown command: Phones\nAvailable commands: connect, phones\n",
       kUsage},
      // Names Windows keeps for itself: refused there right after the extension, ordinary elsewhere.
      {{"v", "lookup", "missing.txt", "NUL.csv"}, "open missing.txt: " + testing::MissingFileReason() + "\n", kFailed},
      {{"v", "lookup", "in.txt", "NUL.CSV"}, "Output file must have .csv extension\n", kFailed},
      {{"v", "lookup", "in.txt", "папка\\nul .csv"},
       path::kRefuseWindowsNames ? "Output file name is reserved on Windows (device NUL): папка\\nul .csv\n"
                                 : kUnknownLookup,
       path::kRefuseWindowsNames ? kFailed : kUsage},
      {{"v", "lookup", "in.txt", "data:x.csv"},
       path::kRefuseWindowsNames
           ? "Output file name holds ':', which Windows does not allow in file names: data:x.csv\n"
           : kUnknownLookup,
       path::kRefuseWindowsNames ? kFailed : kUsage},
      {{"v", "lookup", "in.txt", "C:x.csv"}, kUnknownLookup, kUsage},
  };
  for (const auto& c : cases) {
    auto outcome = RunWith(c.args);
    EXPECT_EQ(outcome.printed, c.printed) << c.args[1] << " " << c.args[2];
    EXPECT_EQ(outcome.status, c.status);
  }
  // Checking the output name must not create the file, even in the cases where out.csv was
  // accepted and only the command word failed.
  EXPECT_FALSE(std::filesystem::exists("out.csv"));
}

// Ctrl+C while the list is read: nothing is sent or written, and the command
// ends with the status the request asks for.
TEST_F(CommandLineTest, AStopBeforeTheTraceSendsNothing) {
  dir_.Write("in.txt", "1\n");
  std::stop_source stop;
  // Requested before Run is called, so the token is already stopped when the command starts.
  stop.request_stop();
  auto outcome = RunWith({"v", "phones", "in.txt", "out.csv"}, std::nullopt, {stop.get_token(), [] { return 130; }});
  // No colon and no second line: nothing was kept, and no numbers are counted as unsent.
  EXPECT_EQ(outcome.printed, "stopped\n");
  EXPECT_EQ(outcome.status, 130);
  // The one entry is in.txt itself, so neither an output file nor a temporary one was left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.Path()), std::filesystem::directory_iterator()), 1);
}

TEST_F(CommandLineTest, OutputNameMustEndInLowerCaseCsv) {
  // The list must be readable, or its error would come before the check of the name.
  dir_.Write("in.txt", "1\n");
  const std::string refused = "Output file must have .csv extension\n";
  const std::string accepted = "Unknown command: x\nAvailable commands: connect, phones\n";
  struct Case {
    std::string name;
    // Refers to refused or accepted above, which outlive the table.
    const std::string& printed;
  } cases[] = {
      {"out.csv", accepted},     {"dir/out.tar.csv", accepted}, {".csv", accepted}, {"C:.csv", accepted},
      {"out.CSV", refused},      {"out.csv.", refused},         {"out", refused},   {"data.csv\\out", refused},
      {"data.csv/out", refused}, {" out.csv ", refused},        {"", refused},
  };
  // The match is on the exact end of the name: .csv alone passes, while a trailing dot or space,
  // upper case, or .csv in a directory part does not.
  for (const auto& c : cases) {
    // An unknown command word shows whether the name passed without tracing anything.
    EXPECT_EQ(RunWith({"v", "x", "in.txt", c.name}).printed, c.printed) << c.name;
  }
}

}  // namespace
}  // namespace varnholt::cli
