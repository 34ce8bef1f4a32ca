// Drives the panel as a user would, with no display: an ImGui context with the
// real fonts and style, mouse and keys injected through ImGuiIO between frames,
// widgets found by the places the panel recorded while drawing.
#include "gui/panel.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gui/file_dialog.h"
#include "gui/job_thread.h"
#include "gui/ui_queue.h"
#include "testing/temp_dir.h"

namespace varnholt::gui {
namespace {

// Key indices that the test's ImGuiIO maps ImGui's named keys to.
constexpr int kEnter = 1;
constexpr int kKeyA = 2;
constexpr int kBackspace = 3;

class FakeFileDialog final : public FileDialog {
 public:
  void Open(Done done) override {
    ++opened;
    pending = std::move(done);
  }
  void CloseOpen() override {}
  // Delivers the user's answer, as the UI queue would, on the UI thread.
  void Answer(ErrorOr<std::optional<std::string>> result) {
    Done done = std::move(pending);
    done(std::move(result));
  }
  int opened = 0;
  Done pending;
};

class PanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(600, 450);
    io.KeyMap[ImGuiKey_Enter] = kEnter;
    io.KeyMap[ImGuiKey_A] = kKeyA;
    io.KeyMap[ImGuiKey_Backspace] = kBackspace;
    ApplyPanelStyle(1);
    fonts_ = LoadFonts(1);
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsAlpha8(&pixels, &width, &height);
  }
  void TearDown() override {
    panel_.reset();
    ImGui::DestroyContext();
  }

  Panel& Open(std::string token = "") {
    PanelDependencies dependencies{
        [this](std::string_view text) -> ErrorOr<void> {
          stored_.emplace_back(text);
          if (storeError_) return Error(*storeError_);
          return {};
        },
        &fileDialog_, [this](TraceJobParams params) { launched_.push_back(std::move(params)); }};
    panel_.emplace(std::move(dependencies), fonts_, 1.0f, std::move(token));
    Frames(2);
    return *panel_;
  }

  void Frames(int count = 1) {
    for (int i = 0; i < count; ++i) {
      ImGui::GetIO().DeltaTime = 1.0f / 60;
      ImGui::NewFrame();
      panel_->Draw();
      ImGui::Render();
      ImGui::GetIO().ClearInputCharacters();
    }
  }

  WidgetPlace Place(Widget widget) {
    auto place = panel_->Place(widget);
    EXPECT_TRUE(place.has_value()) << "widget " << static_cast<int>(widget) << " was not drawn";
    return place.value_or(WidgetPlace{});
  }
  bool Drawn(Widget widget) { return panel_->Place(widget).has_value(); }

  void ClickAt(ImVec2 point) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = point;
    Frames();
    io.MouseDown[0] = true;
    Frames();
    io.MouseDown[0] = false;
    Frames(2);
  }
  void Click(Widget widget) { ClickAt(Place(widget).Centre()); }

  void Type(const char* text) {
    ImGui::GetIO().AddInputCharactersUTF8(text);
    Frames(2);
  }
  // Replaces the text of the field being edited.
  void SelectAllAndType(const char* text) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = true;
    io.KeysDown[kKeyA] = true;
    Frames();
    io.KeysDown[kKeyA] = false;
    io.KeyCtrl = false;
    io.KeysDown[kBackspace] = true;
    Frames();
    io.KeysDown[kBackspace] = false;
    Frames();
    Type(text);
  }
  void PressEnter() {
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[kEnter] = true;
    Frames();
    io.KeysDown[kEnter] = false;
    Frames(2);
  }

  std::string DialogText() {
    const Panel::Dialog* dialog = panel_->CurrentDialog();
    if (dialog == nullptr) return "(no dialog)";
    return (dialog->kind == Panel::Dialog::Kind::kError ? "error " : "info ") + dialog->title + " | " + dialog->message;
  }
  void CloseDialog() {
    ASSERT_NE(panel_->CurrentDialog(), nullptr);
    Click(Widget::kDialogOk);
  }

  Fonts fonts_;
  FakeFileDialog fileDialog_;
  std::vector<std::string> stored_;
  std::optional<std::string> storeError_;
  std::vector<TraceJobParams> launched_;
  std::optional<Panel> panel_;
};

constexpr Widget kFormControls[] = {Widget::kTokenField, Widget::kSaveButton, Widget::kOpenButton,
                                    Widget::kOutputNameField, Widget::kCommandSelect};

TEST_F(PanelTest, OpensIdleWithTheFormFilledAsBuilt) {
  Panel& panel = Open("user:secret\r\n");  // the token file's content, line end included
  EXPECT_EQ(panel.Token(), "user:secret\r\n");
  EXPECT_EQ(panel.InputPath(), "");
  EXPECT_EQ(panel.OutputName(), "output.csv");
  EXPECT_EQ(panel.Command(), "phones");
  EXPECT_EQ(panel.Status(), "Готов к работе");
  EXPECT_FALSE(panel.Busy());
  EXPECT_EQ(panel.CurrentDialog(), nullptr);

  EXPECT_TRUE(Drawn(Widget::kRunButton));
  EXPECT_FALSE(Drawn(Widget::kProgressBar));
  for (Widget control : kFormControls) EXPECT_TRUE(Place(control).enabled);
  EXPECT_FALSE(Place(Widget::kInputPathField).enabled);
}

TEST_F(PanelTest, HeadingOnTopFormBelowRunAreaPinnedToTheBottom) {
  Open();
  const Widget topToBottom[] = {Widget::kHeading,       Widget::kTokenField,    Widget::kInputPathField,
                                Widget::kOutputNameField, Widget::kCommandSelect, Widget::kRunButton,
                                Widget::kStatusLabel};
  for (std::size_t i = 1; i < std::size(topToBottom); ++i) {
    EXPECT_LT(Place(topToBottom[i - 1]).max.y, Place(topToBottom[i]).min.y) << "row " << i;
  }
  // The buttons of the field rows sit at the right end, beside their fields.
  EXPECT_LT(Place(Widget::kTokenField).max.x, Place(Widget::kSaveButton).min.x);
  EXPECT_LT(Place(Widget::kInputPathField).max.x, Place(Widget::kOpenButton).min.x);
  EXPECT_NEAR(Place(Widget::kSaveButton).max.x, Place(Widget::kOutputNameField).max.x, 1);

  const float statusBottom = Place(Widget::kStatusLabel).max.y;
  const float commandBottom = Place(Widget::kCommandSelect).max.y;
  EXPECT_GT(statusBottom, 450 - 30);
  // Extra height goes between the form and the run area.
  ImGui::GetIO().DisplaySize = ImVec2(600, 700);
  Frames(2);
  EXPECT_NEAR(Place(Widget::kStatusLabel).max.y, statusBottom + 250, 1);
  EXPECT_NEAR(Place(Widget::kCommandSelect).max.y, commandBottom, 1);
}

TEST_F(PanelTest, SaveStoresTheFieldTextUnchangedOrRefusesAnEmptyOne) {
  struct Case {
    const char* name;
    const char* initial;
    const char* typed;  // nullptr: the field is left as it opened
    const char* storeError;
    std::vector<std::string> stored;
    const char* dialog;
  };
  const Case cases[] = {
      {"empty field", "", nullptr, nullptr, {}, "error Error | Введите токен"},
      {"typed token", "", "demo:token", nullptr, {"demo:token"}, "info Успех | Токен сохранен"},
      {"only spaces", "", "   ", nullptr, {"   "}, "info Успех | Токен сохранен"},
      {"line end from the file", "user:secret\n", nullptr, nullptr, {"user:secret\n"}, "info Успех | Токен сохранен"},
      {"store fails", "", "demo:token", "open token.txt: Permission denied", {"demo:token"},
       "error Error | Ошибка сохранения токена: open token.txt: Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stored_.clear();
    storeError_ = c.storeError ? std::optional<std::string>(c.storeError) : std::nullopt;
    Panel& panel = Open(c.initial);
    if (c.typed != nullptr) {
      Click(Widget::kTokenField);
      Type(c.typed);
    }
    Click(Widget::kSaveButton);
    EXPECT_EQ(stored_, c.stored);
    EXPECT_EQ(DialogText(), c.dialog);
    EXPECT_EQ(panel.Token(), c.typed ? c.typed : c.initial) << "the field keeps its text";
  }
}

TEST_F(PanelTest, TheInputPathFieldCannotBeTypedInto) {
  Panel& panel = Open();
  Click(Widget::kInputPathField);
  Type("/etc/passwd");
  EXPECT_EQ(panel.InputPath(), "");
  EXPECT_FALSE(Place(Widget::kInputPathField).enabled);
}

TEST_F(PanelTest, TheFileDialogSetsThePathAndOnlyIt) {
  Panel& panel = Open();
  Click(Widget::kOpenButton);
  ASSERT_EQ(fileDialog_.opened, 1);
  Click(Widget::kOpenButton);
  EXPECT_EQ(fileDialog_.opened, 1) << "one chooser at a time";

  fileDialog_.Answer(std::optional<std::string>("C:\\Users\\u\\numbers.csv"));
  EXPECT_EQ(panel.InputPath(), "C:/Users/u/numbers.csv");

  struct Step {
    ErrorOr<std::optional<std::string>> answer;
    const char* path;
    const char* dialog;
  };
  Step steps[] = {
      {std::optional<std::string>("/home/u/второй.txt"), "/home/u/второй.txt", "(no dialog)"},  // replaces
      {std::optional<std::string>(), "/home/u/второй.txt", "(no dialog)"},                      // cancelled
      {Error("Не удалось открыть диалог выбора файла: программа zenity не найдена"), "/home/u/второй.txt",
       "error Error | Не удалось открыть диалог выбора файла: программа zenity не найдена"},
  };
  for (Step& step : steps) {
    SCOPED_TRACE(step.path);
    Click(Widget::kOpenButton);
    ASSERT_TRUE(fileDialog_.pending);
    fileDialog_.Answer(std::move(step.answer));
    Frames();
    EXPECT_EQ(panel.InputPath(), step.path);
    EXPECT_EQ(DialogText(), step.dialog);
  }
}

TEST_F(PanelTest, TheRunButtonChecksTheFormBeforeItStartsAJob) {
  struct Case {
    const char* name;
    const char* inputPath;  // nullptr: never chosen
    const char* outputName;
    const char* dialog;
  };
  const Case cases[] = {
      {"nothing filled", nullptr, "", "error Error | Выберите входной файл"},
      {"no input", nullptr, "result.csv", "error Error | Выберите входной файл"},
      {"no output", "/data/in.csv", "", "error Error | Укажите имя выходного файла"},
      {"wrong extension", "/data/in.csv", "result.CSV", "error Error | Выходной файл должен иметь расширение .csv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Panel& panel = Open();
    if (c.inputPath != nullptr) {
      Click(Widget::kOpenButton);
      fileDialog_.Answer(std::optional<std::string>(c.inputPath));
    }
    Click(Widget::kOutputNameField);
    SelectAllAndType(c.outputName);
    ASSERT_EQ(panel.OutputName(), c.outputName);
    Click(Widget::kRunButton);
    EXPECT_EQ(DialogText(), c.dialog);
    EXPECT_TRUE(launched_.empty());
    EXPECT_FALSE(panel.Busy());
    EXPECT_EQ(panel.Status(), "Готов к работе");
  }
}

TEST_F(PanelTest, ARunStartsOneJobWithCopiesAndShowsTheBusyLookAtOnce) {
  Panel& panel = Open();
  Click(Widget::kOpenButton);
  fileDialog_.Answer(std::optional<std::string>("/data/in.csv"));
  Click(Widget::kOutputNameField);
  SelectAllAndType("out dir/результат.csv");
  Click(Widget::kRunButton);

  ASSERT_EQ(launched_.size(), 1u);
  EXPECT_EQ(launched_[0].inputPath, "/data/in.csv");
  EXPECT_EQ(launched_[0].command, "phones");
  EXPECT_EQ(launched_[0].outputName, "out dir/результат.csv");
  EXPECT_EQ(DialogText(), "(no dialog)");
  EXPECT_TRUE(panel.Busy());
  EXPECT_EQ(panel.Status(), "Выполняется обработка...");
  EXPECT_FALSE(Drawn(Widget::kRunButton));
  EXPECT_TRUE(Drawn(Widget::kProgressBar));
}

TEST_F(PanelTest, TheBusyLookDisablesTheFormAndIdleRestoresAllButTheStatus) {
  Panel& panel = Open("demo:token");
  const WidgetPlace run = Place(Widget::kRunButton);
  panel.setBusy(true);
  Frames();
  EXPECT_EQ(panel.Status(), "Выполняется обработка...");
  EXPECT_FALSE(Drawn(Widget::kRunButton));
  EXPECT_TRUE(Drawn(Widget::kProgressBar));
  for (Widget control : kFormControls) EXPECT_FALSE(Place(control).enabled) << static_cast<int>(control);
  EXPECT_FALSE(Place(Widget::kInputPathField).enabled);

  // Nothing in the form responds.
  Click(Widget::kSaveButton);
  Click(Widget::kOpenButton);
  Click(Widget::kTokenField);
  Type("x");
  ClickAt(run.Centre());
  EXPECT_TRUE(stored_.empty());
  EXPECT_EQ(fileDialog_.opened, 0);
  EXPECT_EQ(panel.Token(), "demo:token");
  EXPECT_TRUE(launched_.empty());
  EXPECT_EQ(DialogText(), "(no dialog)");

  panel.setStatus("Ошибка");
  panel.setBusy(false);
  Frames();
  EXPECT_EQ(panel.Status(), "Ошибка");
  EXPECT_TRUE(Drawn(Widget::kRunButton));
  EXPECT_FALSE(Drawn(Widget::kProgressBar));
  for (Widget control : kFormControls) EXPECT_TRUE(Place(control).enabled) << static_cast<int>(control);
  EXPECT_FALSE(Place(Widget::kInputPathField).enabled);
}

TEST_F(PanelTest, DialogsComeOneAfterAnotherAndCloseByMouseOrEnter) {
  Panel& panel = Open();
  panel.showError("первая");
  panel.showInformation("Успех", "Результаты сохранены в:\nresult.csv");
  panel.showError("третья");
  Frames();
  EXPECT_EQ(panel.DialogCount(), 3u);
  EXPECT_EQ(DialogText(), "error Error | первая");

  // The form beneath does not respond while a dialog is open.
  Click(Widget::kOpenButton);
  EXPECT_EQ(fileDialog_.opened, 0);

  CloseDialog();
  EXPECT_EQ(DialogText(), "info Успех | Результаты сохранены в:\nresult.csv");
  PressEnter();
  EXPECT_EQ(DialogText(), "error Error | третья");
  CloseDialog();
  EXPECT_EQ(panel.CurrentDialog(), nullptr);

  Click(Widget::kOpenButton);
  EXPECT_EQ(fileDialog_.opened, 1) << "the form responds again";
}

TEST_F(PanelTest, ALongMessageWrapsInsideTheWindow) {
  Panel& panel = Open();
  panel.showError("Ошибка чтения: " + std::string(40, 'x') + " " +
                  "очень длинное сообщение об ошибке, которое никак не помещается в одну строку окна");
  Frames(2);
  const ImGuiWindow* dialog = ImGui::GetTopMostPopupModal();
  ASSERT_NE(dialog, nullptr);
  EXPECT_GT(dialog->Pos.x, 0);
  EXPECT_LT(dialog->Pos.x + dialog->Size.x, 600);
  EXPECT_GT(dialog->Size.y, 3 * ImGui::GetFontSize()) << "the message should take several lines";
}

TEST_F(PanelTest, AJobChangesTheWindowOnlyThroughTheQueueAppliedOnTheUiThread) {
  auto queue = std::make_shared<UiQueue>();
  std::atomic<bool> release = false;
  TraceOperations operations{
      .getToken = [] { return std::string(); },
      .storeToken = [](std::string_view) -> ErrorOr<void> { return {}; },
      .readNumbers = [](std::string_view) -> ErrorOr<table::NumberList> { return table::NumberList{"1"}; },
      .tracePhone = [&release](const table::NumberList& numbers, tracers::RecordSink& sink,
                               const tracers::TraceWatch&) -> ErrorOr<std::uint64_t> {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (std::size_t i = 0; i < numbers.size(); ++i) sink.Take(tracers::PhoneTraceResponse{});
        return numbers.size();
      },
  };
  testing::TempDir dir;
  const std::string output = dir.File("out.csv");
  JobThreads jobs(operations, queue);
  Panel& panel = Open();
  panel.setBusy(true);
  jobs.Launch(TraceJobParams{"/data/in.csv", "phones", output}, panel);
  release = true;
  jobs.Join();

  // The job has finished, yet the window has not changed.
  EXPECT_TRUE(panel.Busy());
  EXPECT_EQ(panel.Status(), "Выполняется обработка...");
  EXPECT_EQ(panel.CurrentDialog(), nullptr);

  EXPECT_EQ(queue->Drain(), 8u);  // four steps, the final counts, success status, dialog, idle
  Frames();
  EXPECT_FALSE(panel.Busy());
  EXPECT_EQ(panel.Status(), "Готов");
  EXPECT_EQ(DialogText(), "info Успех | Результаты сохранены в:\n" + output);
  EXPECT_EQ(dir.Read("out.csv").substr(0, 11), "Data_Exist,");
  EXPECT_TRUE(Drawn(Widget::kRunButton));
  queue->Close();
}

// Closing the window mid-trace: the queue is closed, the job is told to stop,
// its transfer gives up within a tick, the output keeps every byte and no new
// file is left beside it, and nothing more reaches the window.
TEST_F(PanelTest, ClosingTheWindowStopsARunningJobAndKeepsTheOldResult) {
  auto queue = std::make_shared<UiQueue>();
  std::atomic<bool> tracing = false;
  TraceOperations operations{
      .getToken = [] { return std::string(); },
      .storeToken = [](std::string_view) -> ErrorOr<void> { return {}; },
      .readNumbers = [](std::string_view) -> ErrorOr<table::NumberList> { return table::NumberList{"1", "2"}; },
      .tracePhone = [&tracing](const table::NumberList&, tracers::RecordSink& sink,
                               const tracers::TraceWatch& watch) -> ErrorOr<std::uint64_t> {
        // Records keep coming until the transfer is told to stop, as a long answer would.
        tracing = true;
        while (!watch.stop.stop_requested()) {
          sink.Take(tracers::PhoneTraceResponse{});
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return Error("ошибка чтения ответа: cancelled");
      },
  };
  testing::TempDir dir;
  const std::string output = dir.Write("out.csv", "old,result\n");
  JobThreads jobs(operations, queue);
  Panel& panel = Open();
  panel.setBusy(true);
  jobs.Launch(TraceJobParams{"/data/in.csv", "phones", output}, panel);
  while (!tracing) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));

  queue->Close();
  jobs.Stop();
  EXPECT_EQ(queue->Drain(), 0u);
  EXPECT_EQ(dir.Read("out.csv"), "old,result\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 1);
}

}  // namespace
}  // namespace varnholt::gui
