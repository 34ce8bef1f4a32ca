#include "gui/file_dialog_zenity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varnholt::gui {
namespace {

// Stand-ins for zenity: shell commands that answer the way it does.
TEST(RunFileChooserTest, ReadsThePathOrCancelOrFailure) {
  struct Case {
    const char* script;
    const char* path;   // the chosen path, or nullptr
    const char* error;  // the start of the error text, or nullptr
  };
  const Case cases[] = {
      {"printf '/home/u/Документы/numbers list.csv\\n'", "/home/u/Документы/numbers list.csv", nullptr},
      {"printf '/tmp/ends in blank \\n'", "/tmp/ends in blank ", nullptr},  // only the line feed goes
      {"printf 'C:\\\\data\\\\in.csv\\n'", "C:\\data\\in.csv", nullptr},       // the panel converts, not the chooser
      {"exit 1", nullptr, nullptr},                                          // cancelled
      {"printf '/tmp/x\\n'; exit 1", nullptr, nullptr},                      // cancelled wins
      {"exit 5", nullptr, "Диалог выбора файла завершился с кодом 5"},
      {"kill -9 $$", nullptr, "Диалог выбора файла завершился аварийно (сигнал 9)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    auto chosen = runFileChooser({"sh", "-c", c.script});
    if (c.error != nullptr) {
      ASSERT_TRUE(chosen.IsError());
      EXPECT_EQ(chosen.GetError().Text(), c.error);
      continue;
    }
    ASSERT_FALSE(chosen.IsError()) << chosen.GetError().Text();
    if (c.path == nullptr) {
      EXPECT_FALSE(chosen.Value().has_value());
    } else {
      EXPECT_EQ(chosen.Value().value_or("(cancelled)"), c.path);
    }
  }
}

TEST(RunFileChooserTest, AMissingChooserIsAnErrorThatNamesIt) {
  int startedPid = 0;
  auto chosen = runFileChooser({"varnholt-no-such-chooser", "--file-selection"},
                               [&startedPid](int pid) { startedPid = pid; });
  ASSERT_TRUE(chosen.IsError());
  EXPECT_NE(chosen.GetError().Text().find("varnholt-no-such-chooser"), std::string::npos) << chosen.GetError().Text();
  EXPECT_EQ(chosen.GetError().Text().rfind("Не удалось открыть диалог выбора файла", 0), 0u)
      << chosen.GetError().Text();
}

}  // namespace
}  // namespace varnholt::gui
