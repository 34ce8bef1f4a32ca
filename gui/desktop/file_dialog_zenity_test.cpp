#include "gui/desktop/file_dialog_zenity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gui/desktop/file_dialog.h"
#include "gui/job/ui_queue.h"
#include "testing/temp_dir.h"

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
      {"printf 'C:\\\\data\\\\in.csv\\n'", "C:\\data\\in.csv", nullptr},    // the panel converts, not the chooser
      {"exit 1", nullptr, nullptr},                                         // cancelled
      {"printf '/tmp/x\\n'; exit 1", nullptr, nullptr},                     // cancelled wins
      {"exit 5", nullptr, "Диалог выбора файла завершился с кодом 5"},
      {"kill -9 $$", nullptr, "Диалог выбора файла завершился аварийно (сигнал 9)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    auto chosen = RunFileChooser({"sh", "-c", c.script});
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
  long started_pid = 0;
  auto chosen =
      RunFileChooser({"varnholt-no-such-chooser", "--file-selection"}, [&started_pid](long pid) { started_pid = pid; });
  ASSERT_TRUE(chosen.IsError());
  EXPECT_NE(chosen.GetError().Text().find("varnholt-no-such-chooser"), std::string::npos) << chosen.GetError().Text();
  EXPECT_EQ(chosen.GetError().Text().rfind("Не удалось открыть диалог выбора файла", 0), 0u)
      << chosen.GetError().Text();
}

TEST(RunFileChooserTest, TheChoosersOwnWarningsStayOffTheProgramsStandardError) {
  testing::TempDir dir;
  const std::string captured = dir.File("stderr");
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  const int file = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  dup2(file, STDERR_FILENO);
  close(file);
  auto chosen = RunFileChooser({"sh", "-c",
                                "echo 'Gtk-WARNING: mapped without a transient parent' >&2; "
                                "printf '/tmp/x\\n'"});
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  EXPECT_EQ(dir.Read("stderr"), "");
  ASSERT_FALSE(chosen.IsError()) << chosen.GetError().Text();
  EXPECT_EQ(chosen.Value().value_or("(cancelled)"), "/tmp/x");
}

// The dialog itself, with a stand-in "zenity" first on PATH that records its
// arguments, waits until the test lets it answer, and answers a given path.
class ZenityFileDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    saved_path_ = path != nullptr ? path : "";
    setenv("PATH", (dir_.Path().string() + ":" + saved_path_).c_str(), 1);
  }
  void TearDown() override { setenv("PATH", saved_path_.c_str(), 1); }

  void InstallChooser(const std::string& answer) {
    const std::string script = dir_.Write(
        "zenity", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + dir_.File("arguments") + "'\n" + "while [ ! -e '" +
                      dir_.File("answer") + "' ]; do sleep 0.02; done\n" + "printf '%s\\n' '" + answer + "'\n");
    chmod(script.c_str(), 0755);
  }
  void Answer() { dir_.Write("answer", ""); }

  // Drains the queue until the dialog's outcome arrives.
  std::optional<ErrorOr<std::optional<std::string>>> Outcome(UiQueue& queue,
                                                             std::optional<ErrorOr<std::optional<std::string>>>& got) {
    for (int i = 0; i < 1000 && !got; ++i) {
      queue.Drain();
      if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::move(got);
  }

  testing::TempDir dir_;
  std::string saved_path_;
};

TEST_F(ZenityFileDialogTest, AttachesToThePanelAndChecksTheChosenFile) {
  const std::string readable = dir_.Write("номера.txt", "1\n");
  struct Case {
    std::string answer;
    std::string path;  // the outcome's path; empty when it is an error
    std::string error;
  };
  const Case cases[] = {
      {readable, readable, ""},
      {dir_.File("gone.csv"), "", "open " + dir_.File("gone.csv") + ": No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    InstallChooser(c.answer);
    std::remove(dir_.File("answer").c_str());
    std::remove(dir_.File("arguments").c_str());
    auto queue = std::make_shared<UiQueue>();
    std::vector<long> attached, raised;
    auto dialog = MakePlatformFileDialog(queue, DialogParent{44040199,
                                                             [&attached](long pid) {
                                                               attached.push_back(pid);
                                                               return attached.size() == 2;
                                                             },
                                                             [&raised](long pid) { raised.push_back(pid); }});
    std::optional<ErrorOr<std::optional<std::string>>> got;
    dialog->Open("/home/u/рабочая папка",
                 [&got](ErrorOr<std::optional<std::string>> result) { got = std::move(result); });

    // While it runs its windows are attached on the UI thread, until that
    // succeeds (here at the second try), and brought forward on request.
    for (int i = 0; i < 1000 && (dir_.Read("arguments").empty() || attached.size() < 2); ++i) {
      queue->Drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (int i = 0; i < 20; ++i) {  // long enough for several more tries, were there any
      queue->Drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(attached.size(), 2u) << "no more tries once attached";
    dialog->BringForward();
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_GT(raised[0], 0);
    EXPECT_NE(raised[0], getpid());
    EXPECT_EQ(attached[0], raised[0]);

    Answer();
    auto outcome = Outcome(*queue, got);
    ASSERT_TRUE(outcome.has_value()) << "no outcome";
    // In the folder given, its name ending in "/" so that zenity opens it;
    // lists of numbers (any case of their extensions) offered first.
    EXPECT_EQ(dir_.Read("arguments"),
              "--file-selection\n--title=Выберите входной файл\n--filename=/home/u/рабочая папка/\n"
              "--file-filter=Списки номеров (*.csv, *.txt) | *.[cC][sS][vV] *.[tT][xX][tT]\n"
              "--file-filter=Все файлы | *\n--attach=44040199\n");
    if (c.error.empty()) {
      ASSERT_FALSE(outcome->IsError()) << outcome->GetError().Text();
      EXPECT_EQ(outcome->Value().value_or("(cancelled)"), c.path);
    } else {
      ASSERT_TRUE(outcome->IsError());
      EXPECT_EQ(outcome->GetError().Text(), c.error);
    }
    dialog->BringForward();
    EXPECT_EQ(raised.size(), 1u) << "nothing to bring forward once it has closed";
    queue->Close();
  }
}

}  // namespace
}  // namespace varnholt::gui
