// Drives the panel as a user would, with no display: an ImGui context with the
// real fonts and style, mouse and keys injected through ImGuiIO between frames,
// widgets found by the places the panel recorded while drawing.
#include "gui/panel.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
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
#include "gui/progress_text.h"
#include "gui/taskbar_progress.h"
#include "gui/ui_queue.h"
#include "testing/system_reasons.h"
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
  void BringForward() override { ++brought_forward; }
  void CloseOpen() override {}
  // Delivers the user's answer, as the UI queue would, on the UI thread.
  void Answer(ErrorOr<std::optional<std::string>> result) {
    Done done = std::move(pending);
    done(std::move(result));
  }
  int opened = 0;
  int brought_forward = 0;
  Done pending;
};

class FakeTaskbar final : public TaskbarProgress {
 public:
  void ShowIndeterminate() override { calls.push_back("indeterminate"); }
  void ShowValue(std::uint64_t done, std::uint64_t total) override {
    calls.push_back(std::to_string(done) + "/" + std::to_string(total));
  }
  void Clear() override { calls.push_back("none"); }
  std::vector<std::string> calls;
};

// Every status text that a job shows, in the order it shows them.
class StatusRecorder final : public TraceJobView {
 public:
  void SetStatus(std::string text) override { statuses.push_back(std::move(text)); }
  void ShowError(std::string) override {}
  void ShowInformation(std::string, std::string) override {}
  void setBusy(bool) override {}
  void ShowProgress(const tracers::TraceCounts&) override {}
  std::vector<std::string> statuses;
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

  // The fonts and sizes of another screen scale, as the window rebuilds them.
  void Rescale(float scale) {
    ImGui::GetStyle() = ImGuiStyle();
    ApplyPanelStyle(scale);
    ImGuiIO& io = ImGui::GetIO();
    io.Fonts->Clear();
    fonts_ = LoadFonts(scale);
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsAlpha8(&pixels, &width, &height);
    panel_->Rescale(fonts_, scale);
    Frames(2);
  }

  // Draws until the panel has nothing left to do between frames (a long
  // message broken into lines), at most limit frames.
  void SettleFrames(int limit) {
    for (int i = 0; i < limit && panel_->WantsFrames(); ++i) Frames();
  }

  // The message region of the dialog on screen.
  const ImGuiWindow* MessageRegion() {
    const ImGuiWindow* dialog = ImGui::GetTopMostPopupModal();
    if (dialog == nullptr || dialog->DC.ChildWindows.empty()) return nullptr;
    return dialog->DC.ChildWindows[0];
  }

  Panel& Open(std::string token = "") {
    PanelDependencies dependencies{
        [this](std::string_view text) -> ErrorOr<void> {
          stored_.emplace_back(text);
          if (store_error_) return Error(*store_error_);
          return {};
        },
        &file_dialog_, [this](TraceJobParams params) { launched_.push_back(std::move(params)); }, &taskbar_};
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
  FakeFileDialog file_dialog_;
  FakeTaskbar taskbar_;
  std::vector<std::string> stored_;
  std::optional<std::string> store_error_;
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
  const Widget top_to_bottom[] = {Widget::kHeading,       Widget::kTokenField,    Widget::kInputPathField,
                                Widget::kOutputNameField, Widget::kCommandSelect, Widget::kRunButton,
                                Widget::kStatusLabel};
  for (std::size_t i = 1; i < std::size(top_to_bottom); ++i) {
    EXPECT_LT(Place(top_to_bottom[i - 1]).max.y, Place(top_to_bottom[i]).min.y) << "row " << i;
  }
  // The buttons of the field rows sit at the right end, beside their fields.
  EXPECT_LT(Place(Widget::kTokenField).max.x, Place(Widget::kSaveButton).min.x);
  EXPECT_LT(Place(Widget::kInputPathField).max.x, Place(Widget::kOpenButton).min.x);
  EXPECT_NEAR(Place(Widget::kSaveButton).max.x, Place(Widget::kOutputNameField).max.x, 1);

  const float status_bottom = Place(Widget::kStatusLabel).max.y;
  const float command_bottom = Place(Widget::kCommandSelect).max.y;
  EXPECT_GT(status_bottom, 450 - 30);
  // Extra height goes between the form and the run area.
  ImGui::GetIO().DisplaySize = ImVec2(600, 700);
  Frames(2);
  EXPECT_NEAR(Place(Widget::kStatusLabel).max.y, status_bottom + 250, 1);
  EXPECT_NEAR(Place(Widget::kCommandSelect).max.y, command_bottom, 1);
}

TEST_F(PanelTest, SaveStoresTheFieldTextUnchangedOrRefusesAnEmptyOne) {
  struct Case {
    const char* name;
    const char* initial;
    const char* typed;  // nullptr: the field is left as it opened
    const char* store_error;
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
    store_error_ = c.store_error ? std::optional<std::string>(c.store_error) : std::nullopt;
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
  ASSERT_EQ(file_dialog_.opened, 1);
  Click(Widget::kOpenButton);
  EXPECT_EQ(file_dialog_.opened, 1) << "one chooser at a time";

  file_dialog_.Answer(std::optional<std::string>("C:\\Users\\u\\numbers.csv"));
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
    ASSERT_TRUE(file_dialog_.pending);
    file_dialog_.Answer(std::move(step.answer));
    Frames();
    EXPECT_EQ(panel.InputPath(), step.path);
    EXPECT_EQ(DialogText(), step.dialog);
  }
}

TEST_F(PanelTest, TheRunButtonChecksTheFormBeforeItStartsAJob) {
  struct Case {
    const char* name;
    const char* input_path;  // nullptr: never chosen
    const char* output_name;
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
    if (c.input_path != nullptr) {
      Click(Widget::kOpenButton);
      file_dialog_.Answer(std::optional<std::string>(c.input_path));
    }
    Click(Widget::kOutputNameField);
    SelectAllAndType(c.output_name);
    ASSERT_EQ(panel.OutputName(), c.output_name);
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
  file_dialog_.Answer(std::optional<std::string>("/data/in.csv"));
  Click(Widget::kOutputNameField);
  SelectAllAndType("out dir/результат.csv");
  Click(Widget::kRunButton);

  ASSERT_EQ(launched_.size(), 1u);
  EXPECT_EQ(launched_[0].input_path, "/data/in.csv");
  EXPECT_EQ(launched_[0].command, "phones");
  EXPECT_EQ(launched_[0].output_name, "out dir/результат.csv");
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
  EXPECT_EQ(file_dialog_.opened, 0);
  EXPECT_EQ(panel.Token(), "demo:token");
  EXPECT_TRUE(launched_.empty());
  EXPECT_EQ(DialogText(), "(no dialog)");

  panel.SetStatus("Ошибка");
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
  panel.ShowError("первая");
  panel.ShowInformation("Успех", "Результаты сохранены в:\nresult.csv");
  panel.ShowError("третья");
  Frames();
  EXPECT_EQ(panel.DialogCount(), 3u);
  EXPECT_EQ(DialogText(), "error Error | первая");

  // The form beneath does not respond while a dialog is open.
  Click(Widget::kOpenButton);
  EXPECT_EQ(file_dialog_.opened, 0);

  CloseDialog();
  EXPECT_EQ(DialogText(), "info Успех | Результаты сохранены в:\nresult.csv");
  PressEnter();
  EXPECT_EQ(DialogText(), "error Error | третья");
  CloseDialog();
  EXPECT_EQ(panel.CurrentDialog(), nullptr);

  Click(Widget::kOpenButton);
  EXPECT_EQ(file_dialog_.opened, 1) << "the form responds again";
}

TEST_F(PanelTest, ALongMessageWrapsInsideTheWindow) {
  Panel& panel = Open();
  panel.ShowError("Ошибка чтения: " + std::string(40, 'x') + " " +
                  "очень длинное сообщение об ошибке, которое никак не помещается в одну строку окна");
  Frames(2);
  const ImGuiWindow* dialog = ImGui::GetTopMostPopupModal();
  ASSERT_NE(dialog, nullptr);
  EXPECT_GT(dialog->Pos.x, 0);
  EXPECT_LT(dialog->Pos.x + dialog->Size.x, 600);
  EXPECT_GT(dialog->Size.y, 3 * ImGui::GetFontSize()) << "the message should take several lines";
}

TEST_F(PanelTest, TheBusyLookShowsTheCountsUnderTheBarFromTheFirstSampleOn) {
  Panel& panel = Open();
  panel.setBusy(true);
  Frames();
  EXPECT_FALSE(panel.Progress().has_value());
  EXPECT_FALSE(Drawn(Widget::kProgressCounts)) << "no counts before the first sample";
  const WidgetPlace bar = Place(Widget::kProgressBar);
  const WidgetPlace status = Place(Widget::kStatusLabel);

  panel.SetProgress(tracers::TraceCounts{1'000'000, 350'000, 41'000'000, 0});
  panel.SetProgress(tracers::TraceCounts{1'000'000, 1'000'000, 90'000'000, 120'000});
  Frames();
  ASSERT_TRUE(panel.Progress().has_value());
  EXPECT_EQ(SentText(*panel.Progress()), "Отправлено 1\u00a0000\u00a0000 из 1\u00a0000\u00a0000 номеров");
  EXPECT_EQ(ReceivedText(*panel.Progress()), "Получено 120\u00a0000 записей");
  EXPECT_EQ(panel.Status(), "Выполняется обработка...") << "the status is the job's alone";
  // Under the still animated bar, above the status, and nothing moved to make room.
  const WidgetPlace counts = Place(Widget::kProgressCounts);
  EXPECT_TRUE(Drawn(Widget::kProgressBar));
  EXPECT_GT(counts.min.y, bar.max.y);
  EXPECT_LT(counts.max.y, status.min.y);
  EXPECT_GE(counts.min.x, bar.min.x);
  EXPECT_LE(counts.max.x, bar.max.x);
  EXPECT_GT(counts.max.y - counts.min.y, 1.5f * ImGui::GetFontSize()) << "two lines";
  EXPECT_EQ(Place(Widget::kProgressBar).min.y, bar.min.y);
  EXPECT_EQ(Place(Widget::kStatusLabel).min.y, status.min.y);

  panel.setBusy(false);
  panel.SetProgress(tracers::TraceCounts{1'000'000, 1'000'000, 0, 1'000'000});  // late, after the job
  Frames();
  EXPECT_FALSE(Drawn(Widget::kProgressCounts));
  EXPECT_FALSE(panel.Progress().has_value());

  panel.setBusy(true);
  Frames();
  EXPECT_FALSE(Drawn(Widget::kProgressCounts)) << "a new job starts with no counts";
  EXPECT_FALSE(panel.Progress().has_value());
  panel.setBusy(false);

  const std::vector<std::string> taskbar = {"indeterminate", "indeterminate", "120000/1000000", "none",
                                            "indeterminate", "none"};
  EXPECT_EQ(taskbar_.calls, taskbar);
}

TEST_F(PanelTest, TheTaskbarShowsRecordsOfTheTotal) {
  Panel& panel = Open();
  panel.setBusy(true);
  const tracers::TraceCounts samples[] = {
      {0, 0, 0, 0},           // the list's size not known yet
      {10, 10, 500, 0},       // all sent, nothing back yet
      {10, 10, 900, 3},
      {10, 10, 1'800, 12},    // more records than numbers: the bar is full, no more
  };
  for (const auto& counts : samples) panel.SetProgress(counts);
  const std::vector<std::string> expected = {"indeterminate", "indeterminate", "indeterminate", "3/10", "10/10"};
  EXPECT_EQ(taskbar_.calls, expected);
}

TEST_F(PanelTest, ADroppedFileBecomesTheInputPathAsIfChosen) {
  testing::TempDir dir;
  // The panel keeps paths with "/" on every platform.
  auto slashed = [](std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
  };
  const std::string first = dir.Write("номера.csv", "1;\n");
  const std::string second = dir.Write("second.txt", "2\n");
  std::filesystem::create_directory(dir.Path() / std::filesystem::path(u8"папка"));
  const std::string folder = dir.File("папка");
  const std::string missing = dir.File("нет.csv");

  struct Case {
    const char* name;
    std::vector<std::string> dropped;
    std::string path;  // the input path afterwards
    std::string dialog;
  };
  const Case cases[] = {
      {"one file", {first}, slashed(first), "(no dialog)"},
      {"several files: the first", {second, first}, slashed(second), "(no dialog)"},
      {"a folder", {folder, first}, "/chosen/before.csv", "(no dialog)"},
      {"nothing", {}, "/chosen/before.csv", "(no dialog)"},
      {"a file that cannot be opened", {missing}, "/chosen/before.csv",
       "error Error | open " + slashed(missing) + ": " + testing::MissingFileReason()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Panel& panel = Open();
    Click(Widget::kOpenButton);
    file_dialog_.Answer(std::optional<std::string>("/chosen/before.csv"));
    panel.DropFiles(c.dropped);
    Frames();
    EXPECT_EQ(panel.InputPath(), c.path);
    EXPECT_EQ(DialogText(), c.dialog);
  }
}

TEST_F(PanelTest, ADropChangesNothingWhileTheFormIsNotTheUsers) {
  testing::TempDir dir;
  const std::string file = dir.Write("numbers.txt", "1\n");
  const std::string missing = dir.File("missing.txt");
  Panel& panel = Open();

  panel.setBusy(true);
  panel.DropFiles({file});
  panel.DropFiles({missing});
  panel.setBusy(false);

  panel.ShowInformation("Успех", "Токен сохранен");
  Frames(2);
  panel.DropFiles({file});
  CloseDialog();

  Click(Widget::kOpenButton);
  ASSERT_TRUE(panel.ChoosingFile()) << DialogText();
  panel.DropFiles({file});
  panel.DropFiles({missing});
  file_dialog_.Answer(std::optional<std::string>());  // cancelled

  Frames();
  EXPECT_EQ(panel.InputPath(), "");
  EXPECT_EQ(DialogText(), "(no dialog)");
}

TEST_F(PanelTest, WhileTheChooserIsOpenOnlyItsButtonRespondsAndBringsItForward) {
  Panel& panel = Open("demo:token");
  Click(Widget::kOpenButton);
  ASSERT_EQ(file_dialog_.opened, 1);
  EXPECT_TRUE(panel.ChoosingFile());
  Frames();
  for (Widget control : {Widget::kTokenField, Widget::kSaveButton, Widget::kOutputNameField,
                         Widget::kCommandSelect, Widget::kRunButton}) {
    EXPECT_FALSE(Place(control).enabled) << static_cast<int>(control);
  }
  EXPECT_TRUE(Place(Widget::kOpenButton).enabled);

  Click(Widget::kSaveButton);
  Click(Widget::kRunButton);
  Click(Widget::kTokenField);
  Type("x");
  EXPECT_TRUE(stored_.empty());
  EXPECT_TRUE(launched_.empty());
  EXPECT_EQ(panel.Token(), "demo:token");
  EXPECT_EQ(DialogText(), "(no dialog)");

  Click(Widget::kOpenButton);
  EXPECT_EQ(file_dialog_.opened, 1);
  EXPECT_EQ(file_dialog_.brought_forward, 1);

  file_dialog_.Answer(std::optional<std::string>("/data/in.csv"));
  Frames();
  EXPECT_FALSE(panel.ChoosingFile());
  EXPECT_EQ(panel.InputPath(), "/data/in.csv");
  for (Widget control : kFormControls) EXPECT_TRUE(Place(control).enabled) << static_cast<int>(control);
  EXPECT_TRUE(Place(Widget::kRunButton).enabled);
}

TEST_F(PanelTest, AChoiceThatArrivesWhileBusyIsIgnored) {
  struct Case {
    const char* name;
    ErrorOr<std::optional<std::string>> answer;
  };
  Case cases[] = {
      {"a path", std::optional<std::string>("/data/late.csv")},
      {"an error", Error("open /data/late.csv: Permission denied")},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Panel& panel = Open();
    Click(Widget::kOpenButton);
    panel.setBusy(true);  // as a job that started meanwhile would
    file_dialog_.Answer(std::move(c.answer));
    Frames();
    EXPECT_EQ(panel.InputPath(), "");
    EXPECT_EQ(DialogText(), "(no dialog)");
    EXPECT_FALSE(panel.ChoosingFile());
  }
}

TEST_F(PanelTest, AtItsMinimumSizeTheWindowShowsEverythingInBothLooks) {
  // Every status a job can show: the steps of a successful one, and a failure.
  StatusRecorder recorder;
  TraceOperations operations{
      .get_token = [] { return std::string(); },
      .store_token = [](std::string_view) -> ErrorOr<void> { return {}; },
      .read_numbers = [](std::string_view) -> ErrorOr<table::NumberList> { return table::NumberList{"1"}; },
      .trace_phone = [](const table::NumberList& numbers, tracers::RecordSink& sink,
                       const tracers::TraceWatch&) -> ErrorOr<std::uint64_t> {
        for (std::size_t i = 0; i < numbers.size(); ++i) sink.Take(tracers::PhoneTraceResponse{});
        return numbers.size();
      },
  };
  testing::TempDir dir;
  runTraceJob(TraceJobParams{"in.csv", "phones", dir.File("out.csv")}, operations, recorder);
  std::vector<std::string> statuses = {"Готов к работе", "Выполняется обработка...", "Ошибка"};
  statuses.insert(statuses.end(), recorder.statuses.begin(), recorder.statuses.end());
  ASSERT_GE(statuses.size(), 8u);

  Panel& panel = Open();
  for (float scale : {1.0f, 2.0f}) {
    SCOPED_TRACE(scale);
    ImGui::GetIO().DisplaySize = ImVec2(600 * scale, 450 * scale);
    Rescale(scale);
    const ImVec2 minimum = panel.MinimumSize();
    EXPECT_GT(minimum.x, 200 * scale);
    EXPECT_LE(minimum.x, 600 * scale) << "the window opens no smaller than its minimum";
    EXPECT_LE(minimum.y, 450 * scale);
    ImGui::GetIO().DisplaySize = minimum;
    Frames(2);
    EXPECT_EQ(panel.MinimumSize().x, minimum.x) << "the minimum does not depend on the window's size";
    EXPECT_EQ(panel.MinimumSize().y, minimum.y);

    for (bool busy : {false, true}) {
      panel.setBusy(busy);
      if (busy) panel.SetProgress(tracers::TraceCounts{1'000'000'000, 999'999'999, 0, 888'888'888});
      for (const std::string& status : statuses) {
        SCOPED_TRACE(status);
        panel.SetStatus(status);
        Frames();
        std::vector<Widget> shown = {Widget::kHeading,        Widget::kTokenField,    Widget::kSaveButton,
                                     Widget::kInputPathField, Widget::kOpenButton,    Widget::kOutputNameField,
                                     Widget::kCommandSelect,  Widget::kStatusLabel};
        if (busy) {
          shown.push_back(Widget::kProgressBar);
          shown.push_back(Widget::kProgressCounts);
        } else {
          shown.push_back(Widget::kRunButton);
        }
        for (Widget widget : shown) {
          const WidgetPlace place = Place(widget);
          EXPECT_GE(place.min.x, 0) << static_cast<int>(widget);
          EXPECT_GE(place.min.y, 0) << static_cast<int>(widget);
          EXPECT_LE(place.max.x, minimum.x) << static_cast<int>(widget);
          EXPECT_LE(place.max.y, minimum.y) << static_cast<int>(widget);
        }
        // The run area does not ride over the form.
        const Widget slot = busy ? Widget::kProgressBar : Widget::kRunButton;
        EXPECT_GT(Place(slot).min.y, Place(Widget::kCommandSelect).max.y);
        EXPECT_GT(Place(Widget::kStatusLabel).min.y, Place(slot).max.y);
      }
    }
    panel.setBusy(false);
  }
}

TEST_F(PanelTest, AHugeMessageIsBrokenOnceAndScrollsInABoundedDialog) {
  Panel& panel = Open();
  // A million short lines, then one long line without a single blank.
  std::string message;
  constexpr int kLines = 1'000'000;
  for (int i = 0; i < kLines; ++i) message += "строка " + std::to_string(i) + "\n";
  message += std::string(100'000, 'x');
  panel.ShowError(message);
  Frames();
  EXPECT_TRUE(panel.WantsFrames()) << "a message this long is broken over several frames";
  SettleFrames(1000);
  ASSERT_FALSE(panel.WantsFrames());
  Frames(2);  // ImGui measures a region's content a frame late

  const ImGuiWindow* dialog = ImGui::GetTopMostPopupModal();
  ASSERT_NE(dialog, nullptr);
  EXPECT_GE(dialog->Pos.y, 0);
  EXPECT_LE(dialog->Pos.y + dialog->Size.y, 450);
  EXPECT_GE(dialog->Pos.x, 0);
  EXPECT_LE(dialog->Pos.x + dialog->Size.x, 600);
  const WidgetPlace ok = Place(Widget::kDialogOk);
  EXPECT_LE(ok.max.y, 450);

  // Every line is there to scroll to: the short ones, and the long one
  // broken into at least as many lines as its width needs.
  const ImGuiWindow* region = MessageRegion();
  ASSERT_NE(region, nullptr);
  const float line_height = ImGui::GetTextLineHeightWithSpacing();
  const float lines = region->ContentSize.y / line_height;
  const float advance = ImGui::CalcTextSize(std::string(1000, 'x').c_str()).x / 1000;
  const float long_line_lines = 100'000 * advance / region->ContentRegionRect.GetWidth();
  EXPECT_GE(lines - static_cast<float>(kLines), 0.9f * long_line_lines);
  EXPECT_LE(lines - static_cast<float>(kLines), 1.5f * long_line_lines);
  EXPECT_GT(region->ScrollMax.y, 0);

  // Only what is in view is drawn: a few hundred glyphs, not millions.
  EXPECT_LT(ImGui::GetDrawData()->TotalVtxCount, 40'000);
  ImGui::GetIO().MousePos = Place(Widget::kDialogMessage).Centre();
  ImGui::GetIO().MouseWheel = -1e6f;
  Frames(2);
  EXPECT_NEAR(MessageRegion()->Scroll.y, MessageRegion()->ScrollMax.y, 1) << "scrolled to the end";
  EXPECT_LT(ImGui::GetDrawData()->TotalVtxCount, 40'000);

  CloseDialog();
  EXPECT_EQ(panel.CurrentDialog(), nullptr);
  EXPECT_FALSE(panel.WantsFrames());
}

TEST_F(PanelTest, AMessageBreaksAtItsLineFeedsAndBetweenWords) {
  struct Case {
    std::string message;
    int lines;
  };
  const Case cases[] = {
      {"", 1},
      {"одна строка", 1},
      {"a\n", 2},
      {"a\n\nb", 3},
      {"\n", 2},
      {"a   \nb", 2},  // blanks before a line feed make no line of their own
      {std::string(30, 'w') + " " + std::string(30, 'w') + " " + std::string(30, 'w'), 3},
  };
  Panel& panel = Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    panel.ShowError(c.message);
    Frames(2);
    const ImGuiWindow* region = MessageRegion();
    ASSERT_NE(region, nullptr);
    EXPECT_NEAR(region->ContentSize.y / ImGui::GetTextLineHeightWithSpacing(), c.lines, 0.5);
    CloseDialog();
  }
}

TEST_F(PanelTest, AJobChangesTheWindowOnlyThroughTheQueueAppliedOnTheUiThread) {
  auto queue = std::make_shared<UiQueue>();
  std::atomic<bool> release = false;
  TraceOperations operations{
      .get_token = [] { return std::string(); },
      .store_token = [](std::string_view) -> ErrorOr<void> { return {}; },
      .read_numbers = [](std::string_view) -> ErrorOr<table::NumberList> { return table::NumberList{"1"}; },
      .trace_phone = [&release](const table::NumberList& numbers, tracers::RecordSink& sink,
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
// its transfer gives up within a tick, the output keeps every byte, the
// records that had arrived are kept beside it, and nothing more reaches the
// window.
TEST_F(PanelTest, ClosingTheWindowStopsARunningJobAndKeepsTheOldResult) {
  auto queue = std::make_shared<UiQueue>();
  std::atomic<bool> tracing = false;
  TraceOperations operations{
      .get_token = [] { return std::string(); },
      .store_token = [](std::string_view) -> ErrorOr<void> { return {}; },
      .read_numbers = [](std::string_view) -> ErrorOr<table::NumberList> { return table::NumberList{"1", "2"}; },
      .trace_phone = [&tracing](const table::NumberList&, tracers::RecordSink& sink,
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
  EXPECT_TRUE(dir.Read("out.partial.csv").starts_with("Data_Exist,"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 2);
}

}  // namespace
}  // namespace varnholt::gui
