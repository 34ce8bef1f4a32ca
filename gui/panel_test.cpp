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
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gui/desktop/file_dialog.h"
#include "gui/desktop/input_file.h"
#include "gui/desktop/taskbar_progress.h"
#include "gui/job/job_thread.h"
#include "gui/job/ui_queue.h"
#include "gui/widgets/imgui_test_input.h"
#include "gui/widgets/progress_text.h"
#include "gui/window/input_queue.h"
#include "testing/system_reasons.h"
#include "testing/temp_dir.h"

namespace varnholt::gui {
namespace {

using namespace test_input;

class FakeFileDialog final : public FileDialog {
 public:
  void Open(const std::string& folder, Done done) override {
    ++opened;
    folders.push_back(folder);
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
  std::vector<std::string> folders;  // where each opened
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
    SetUpIo(ImVec2(600, 450));
    ImGuiIO& io = ImGui::GetIO();
    io.SetClipboardTextFn = [](void* clipboard, const char* text) {
      static_cast<std::vector<std::string>*>(clipboard)->push_back(text);
    };
    io.ClipboardUserData = &clipboard_;
    ApplyPanelStyle(1);
    // The system's fonts stay out of it: the stand-in finds what
    // find_system_faces_ says and records what it was asked.
    fonts_.emplace(1.0f, [this](const std::vector<ImWchar>& code_points, FontStyle style) {
      asked_system_.push_back({style, code_points});
      return find_system_faces_ ? find_system_faces_(code_points, style) : std::vector<FaceGlyphs>();
    });
  }
  void TearDown() override {
    panel_.reset();
    fonts_.reset();
    ImGui::DestroyContext();
  }

  // The fonts and sizes of another screen scale, as the window rebuilds them.
  void Rescale(float scale) {
    ImGui::GetStyle() = ImGuiStyle();
    ApplyPanelStyle(scale);
    fonts_->SetScale(scale);
    panel_->FontsChanged();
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
    PanelDependencies dependencies{[this](std::string_view text) -> ErrorOr<void> {
                                     stored_.emplace_back(text);
                                     if (store_error_) return Error(*store_error_);
                                     return {};
                                   },
                                   &file_dialog_,
                                   [this](TraceJobParams params, Panel& launching) {
                                     EXPECT_EQ(&launching, &*panel_) << "the job would tell another panel";
                                     launched_.push_back(std::move(params));
                                   },
                                   [this] { ++stop_requests_; },
                                   &taskbar_,
                                   [this](std::string_view text) { primary_.emplace_back(text); },
                                   longest_copy_};
    panel_.emplace(std::move(dependencies), *fonts_, std::move(token));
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
    test_input::ClickAt([this](int count) { Frames(count); }, point);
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
  void PressEnter() { PressKey(kEnter); }
  void PressKey(int key, bool shift = false, bool ctrl = false) {
    test_input::PressKey([this](int count) { Frames(count); }, key, shift, ctrl);
  }
  // The control that shows the keyboard focus; none when no control or more than one does.
  std::optional<Widget> Focused() {
    std::optional<Widget> focused;
    for (std::size_t i = 0; i < kWidgetCount; ++i) {
      const auto place = panel_->Place(static_cast<Widget>(i));
      if (!place || !place->focused) continue;
      if (focused) return std::nullopt;
      focused = static_cast<Widget>(i);
    }
    return focused;
  }
  // Presses the mouse at from, moves it to to and lets go, a frame each.
  void DragFromTo(ImVec2 from, ImVec2 to) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = from;
    Frames();
    io.MouseDown[0] = true;
    Frames();
    io.MousePos = to;
    Frames();
    io.MouseDown[0] = false;
    Frames();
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

  std::optional<PanelFonts> fonts_;
  struct SystemFontQuestion {
    FontStyle style;
    std::vector<ImWchar> code_points;
  };
  std::vector<SystemFontQuestion> asked_system_;
  FindSystemFaces find_system_faces_;
  FakeFileDialog file_dialog_;
  FakeTaskbar taskbar_;
  std::vector<std::string> stored_;
  std::optional<std::string> store_error_;
  std::vector<TraceJobParams> launched_;
  int stop_requests_ = 0;
  std::vector<std::string> clipboard_;  // what reached the clipboard, oldest first
  std::vector<std::string> primary_;    // what was offered as the desktop's selection, oldest first
  std::size_t longest_copy_ = static_cast<std::size_t>(-1);  // what the desktop's clipboard takes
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
  const Widget top_to_bottom[] = {Widget::kHeading,         Widget::kTokenField,    Widget::kInputPathField,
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
      {"store fails",
       "",
       "demo:token",
       "open token.txt: Permission denied",
       {"demo:token"},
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

// What is saved and run is what the user typed or pasted, byte for byte,
// characters beyond U+FFFF (emoji) included.
TEST_F(PanelTest, FieldsKeepEveryCharacterTypedOrPasted) {
  ImGuiIO& io = ImGui::GetIO();
  io.GetClipboardTextFn = [](void* clipboard) {
    const auto& texts = *static_cast<std::vector<std::string>*>(clipboard);
    return texts.empty() ? "" : texts.back().c_str();
  };
  Panel& panel = Open();
  Click(Widget::kTokenField);
  Type("Ґ € 中 😀🦊 ");
  clipboard_.push_back("\U0001F98A 𝄞 \uE000");  // the fox again, a musical clef, a private-use character
  PressKey(kKeyV, false, true);
  const std::string token = "Ґ € 中 😀🦊 \U0001F98A 𝄞 \uE000";
  EXPECT_EQ(panel.Token(), token);
  Click(Widget::kSaveButton);
  EXPECT_EQ(stored_, std::vector<std::string>{token});
  CloseDialog();

  const std::string input = "/data/Ґ € 中 😀🦊/номера 🦊.txt";
  Click(Widget::kOpenButton);
  file_dialog_.Answer(std::optional<std::string>(input));
  Click(Widget::kOutputNameField);
  SelectAllAndType("итог Ґ € 中 😀🦊 ");
  PressKey(kKeyV, false, true);
  Type(".csv");
  EXPECT_EQ(panel.OutputName(), "итог Ґ € 中 😀🦊 \U0001F98A 𝄞 \uE000.csv");
  Click(Widget::kRunButton);
  ASSERT_EQ(launched_.size(), 1u);
  EXPECT_EQ(launched_[0].input_path, input);
  EXPECT_EQ(launched_[0].output_name, panel.OutputName());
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

TEST_F(PanelTest, TheChooserStartsInTheInputFilesFolderElseTheLastChosenElseTheWorkingOne) {
  testing::TempDir dir;
  auto folder = [&dir](const char* name) {
    std::filesystem::create_directory(dir.Path() /
                                      std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(name))));
    return dir.File(name);
  };
  const std::string chosen_folder = folder("выбранная папка");
  const std::string dropped_folder = folder("перетащенная");
  const std::string chosen = dir.Write("выбранная папка/номера.csv", "1;\n");
  const std::string dropped = dir.Write("перетащенная/номера.txt", "1\n");
  auto slashed = [](std::string path) { return WithForwardSlashes(std::move(path)); };
  std::error_code error;
  const std::u8string working = std::filesystem::current_path(error).generic_u8string();

  Panel& panel = Open();
  // Each step starts with the chooser open from the step before, if any.
  auto cancel = [this] {
    if (file_dialog_.pending) file_dialog_.Answer(std::optional<std::string>());
  };
  struct Step {
    const char* name;
    std::function<void()> action;
    std::string folder;  // where the chooser opens next
  };
  const Step steps[] = {
      {"nothing chosen yet", [] {}, std::string(working.begin(), working.end())},
      {"a file chosen", [&] { file_dialog_.Answer(std::optional<std::string>(chosen)); }, slashed(chosen_folder)},
      {"a file dropped from elsewhere",
       [&] {
         cancel();
         panel.DropFiles({dropped});
       },
       slashed(dropped_folder)},
      {"its folder gone", [&] { std::filesystem::remove_all(dir.Path() / u8"перетащенная"); }, slashed(chosen_folder)},
      {"that one gone too", [&] { std::filesystem::remove_all(dir.Path() / u8"выбранная папка"); },
       std::string(working.begin(), working.end())},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.action();
    cancel();
    Frames();
    Click(Widget::kOpenButton);
    ASSERT_FALSE(file_dialog_.folders.empty());
    EXPECT_EQ(file_dialog_.folders.back(), step.folder);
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
  EXPECT_TRUE(panel.WantsFrames()) << "the bar sweeps";
  const WidgetPlace bar = Place(Widget::kProgressBar);
  const WidgetPlace status = Place(Widget::kStatusLabel);

  panel.SetProgress(tracers::TraceCounts{1'000'000, 350'000, 41'000'000, 0});
  panel.SetProgress(tracers::TraceCounts{1'000'000, 1'000'000, 90'000'000, 120'000});
  Frames();
  ASSERT_TRUE(panel.Progress().has_value());
  EXPECT_EQ(panel.CountsShown()[0], "Отправлено 1\u00a0000\u00a0000 из 1\u00a0000\u00a0000 номеров");
  EXPECT_EQ(panel.CountsShown()[1], "Получено 120\u00a0000 записей\u00a0· 0:00");
  EXPECT_EQ(panel.Status(), "Выполняется обработка...") << "the status is the job's alone";
  // Under the bar, above the status, and nothing moved to make room.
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
  EXPECT_TRUE(panel.WantsFrames()) << "and a sweeping bar";
  panel.setBusy(false);

  const std::vector<std::string> taskbar = {"indeterminate", "350000/1000000", "120000/1000000",
                                            "none",          "indeterminate",  "none"};
  EXPECT_EQ(taskbar_.calls, taskbar);
}

// The share of the bar that is filled, as drawn in the last frame: the
// extent of the fill's colour within the bar.
float FilledShare(const WidgetPlace& bar) {
  const ImU32 fill = ImGui::GetColorU32(ImGuiCol_PlotHistogram);
  float left = bar.max.x, right = bar.min.x;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int i = 0; i < data->CmdListsCount; ++i) {
    for (const ImDrawVert& vertex : data->CmdLists[i]->VtxBuffer) {
      if (vertex.col != fill || vertex.pos.y < bar.min.y || vertex.pos.y > bar.max.y) continue;
      left = std::min(left, vertex.pos.x);
      right = std::max(right, vertex.pos.x);
    }
  }
  const float border = ImGui::GetStyle().FrameBorderSize;
  return right <= left ? 0 : (right - left) / (bar.max.x - bar.min.x - 2 * border);
}

TEST_F(PanelTest, TheBarFillsWithTheNumbersSentThenWithTheRecordsReceivedWithTheRateAndTime) {
  Panel& panel = Open();
  panel.setBusy(true);
  const double began = ImGui::GetTime();
  Frames();
  auto at = [this, began](double seconds) {  // a frame, seconds after the job began
    ImGui::GetIO().DeltaTime = static_cast<float>(began + seconds - ImGui::GetTime());
    ImGui::NewFrame();
    panel_->Draw();
    ImGui::Render();
  };
  struct Step {
    tracers::TraceCounts counts;
    double seconds;
    float filled;
    const char* sent;
    const char* received;
  };
  const Step steps[] = {
      {{1'000'000, 350'000, 41'000'000, 0},
       2.5,
       0.35f,
       "Отправлено 350\u00a0000 из 1\u00a0000\u00a0000 номеров",
       "Получено 0 записей\u00a0· 0,0 в\u00a0секунду\u00a0· 0:02"},
      {{1'000'000, 1'000'000, 41'000'000, 260'499},
       7.5,
       0.26f,
       "Отправлено 1\u00a0000\u00a0000 из 1\u00a0000\u00a0000 номеров",
       "Получено 260\u00a0499 записей\u00a0· 35\u00a0000 в\u00a0секунду\u00a0· 0:07"},
      {{21, 21, 0, 21},
       61.5,
       1.0f,
       "Отправлено 21 из 21 номера",
       "Получена 21 запись\u00a0· 0,3 в\u00a0секунду\u00a0· 1:01"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.received);
    panel.SetProgress(step.counts);
    at(step.seconds);
    EXPECT_EQ(panel.CountsShown()[0], step.sent);
    EXPECT_EQ(panel.CountsShown()[1], step.received);
    EXPECT_NEAR(FilledShare(Place(Widget::kProgressBar)), step.filled, 0.01);
    EXPECT_FALSE(panel.WantsFrames()) << "a filled bar has no need of frames";
    ASSERT_TRUE(panel.WakeAt().has_value());
    EXPECT_NEAR(*panel.WakeAt() - ImGui::GetTime(), std::ceil(step.seconds) - step.seconds, 0.02)
        << "the next frame when the clock moves on";
  }
  panel.setBusy(false);
  EXPECT_FALSE(panel.WakeAt().has_value());
}

TEST_F(PanelTest, TheTaskbarFollowsThePhases) {
  Panel& panel = Open();
  panel.setBusy(true);
  const tracers::TraceCounts samples[] = {
      {0, 0, 0, 0},                           // the list's size not known yet
      {10, 4, 0, 0},    {10, 10, 500, 0},     // all sent, nothing back yet
      {10, 10, 900, 3}, {10, 10, 1'800, 12},  // more records than numbers: the bar is full, no more
  };
  for (const auto& counts : samples) panel.SetProgress(counts);
  const std::vector<std::string> expected = {"indeterminate", "indeterminate", "4/10", "0/10", "3/10", "10/10"};
  EXPECT_EQ(taskbar_.calls, expected);
}

TEST_F(PanelTest, TheStopButtonUnderTheCountsAsksTheJobToStopOnce) {
  Panel& panel = Open();
  EXPECT_FALSE(Drawn(Widget::kStopButton)) << "not in the idle look";
  panel.setBusy(true);
  Frames();
  const WidgetPlace stop = Place(Widget::kStopButton);
  EXPECT_TRUE(stop.enabled);
  EXPECT_LT(stop.max.y, Place(Widget::kStatusLabel).min.y);
  EXPECT_NEAR(stop.Centre().x, Place(Widget::kProgressBar).Centre().x, 1);

  // The first counts take the room kept for them: the button stays put.
  panel.SetProgress(tracers::TraceCounts{1'000'000, 350'000, 41'000'000, 120'000});
  Frames();
  EXPECT_GT(stop.min.y, Place(Widget::kProgressCounts).max.y);
  EXPECT_EQ(Place(Widget::kStopButton).min.y, stop.min.y);
  EXPECT_EQ(Place(Widget::kStopButton).min.x, stop.min.x);

  Frames(30);  // past a double click's time
  Click(Widget::kStopButton);
  EXPECT_EQ(stop_requests_, 1);
  EXPECT_TRUE(panel.StopRequested());
  EXPECT_TRUE(panel.Busy()) << "the job ends by itself";
  EXPECT_FALSE(Place(Widget::kStopButton).enabled);
  Click(Widget::kStopButton);
  panel.StopTrace();
  EXPECT_EQ(stop_requests_, 1) << "asked once";

  panel.setBusy(false);
  Frames();
  EXPECT_FALSE(Drawn(Widget::kStopButton));
  panel.StopTrace();
  EXPECT_EQ(stop_requests_, 1) << "no job to stop";
  panel.setBusy(true);
  Frames(30);
  EXPECT_TRUE(Place(Widget::kStopButton).enabled) << "the next job may be stopped again";
  Click(Widget::kStopButton);
  EXPECT_EQ(stop_requests_, 2);
}

TEST_F(PanelTest, ADoubleClickOnTheRunButtonDoesNotStopTheJobItStarts) {
  testing::TempDir dir;
  Panel& panel = Open();
  panel.DropFiles({dir.Write("in.csv", "1;\n")});
  const ImVec2 run = Place(Widget::kRunButton).Centre();
  ClickAt(run);
  ASSERT_TRUE(panel.Busy());
  ASSERT_TRUE(Drawn(Widget::kStopButton));
  const WidgetPlace stop = Place(Widget::kStopButton);
  ASSERT_TRUE(run.y >= stop.min.y && run.y <= stop.max.y) << "the stop button is where the run button was";
  ClickAt(run);  // the double click's second click, a few frames later
  EXPECT_EQ(stop_requests_, 0);
  EXPECT_FALSE(panel.StopRequested());
}

const char* WidgetName(std::optional<Widget> widget) {
  if (!widget) return "(none)";
  constexpr const char* kNames[] = {"heading", "token",   "save", "input path",   "path tooltip", "open",
                                    "output",  "command", "run",  "progress bar", "status",       "counts",
                                    "stop",    "message", "OK",   "copy"};
  static_assert(std::size(kNames) == kWidgetCount);
  return kNames[static_cast<std::size_t>(*widget)];
}

TEST_F(PanelTest, TabVisitsEveryEnabledControlInReadingOrderAndShowsWhere) {
  Panel& panel = Open("demo:token");
  EXPECT_EQ(Focused(), std::nullopt) << "no focus shown before the keyboard is used";
  struct Case {
    const char* name;
    std::function<void()> before;
    bool shift;
    std::vector<Widget> visited;  // from the first Tab on; the last one wraps round
  };
  const Case cases[] = {
      {"idle, forward",
       [] {},
       false,
       {Widget::kTokenField, Widget::kSaveButton, Widget::kOpenButton, Widget::kOutputNameField, Widget::kCommandSelect,
        Widget::kRunButton, Widget::kTokenField}},
      {"idle, backward",
       [] {},
       true,
       {Widget::kRunButton, Widget::kCommandSelect, Widget::kOutputNameField, Widget::kOpenButton, Widget::kSaveButton,
        Widget::kTokenField, Widget::kRunButton}},
      {"busy: only the stop button",
       [&panel] { panel.setBusy(true); },
       false,
       {Widget::kStopButton, Widget::kStopButton}},
      // The stop button, gone with the job, is no stop of Tab's.
      {"idle after a job",
       [&] {
         panel.setBusy(true);
         Frames(2);
         panel.setBusy(false);
       },
       false,
       {Widget::kTokenField, Widget::kSaveButton, Widget::kOpenButton, Widget::kOutputNameField, Widget::kCommandSelect,
        Widget::kRunButton, Widget::kTokenField}},
      {"choosing a file: only the open button",
       [this] { Click(Widget::kOpenButton); },
       false,
       {Widget::kOpenButton, Widget::kOpenButton}},
      {"a dialog: its buttons",
       [&panel] { panel.ShowError("сообщение"); },
       false,
       {Widget::kDialogCopy, Widget::kDialogOk, Widget::kDialogCopy}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open("demo:token");
    c.before();
    Frames(2);
    for (std::size_t i = 0; i < c.visited.size(); ++i) {
      PressKey(kTab, c.shift);
      EXPECT_EQ(WidgetName(Focused()), std::string(WidgetName(c.visited[i]))) << "after Tab " << i + 1;
    }
  }
}

TEST_F(PanelTest, SpaceOrEnterPressesTheFocusedButtonEnterInAFieldSavesOrRuns) {
  testing::TempDir dir;
  const std::string input = dir.Write("in.csv", "1;\n");
  struct Case {
    const char* name;
    int tabs;  // Tab presses from the start; 0: the field is clicked instead
    Widget clicked;
    int key;
    std::vector<std::string> stored;
    int opened;
    std::size_t launched;
    const char* dialog;
  };
  const Case cases[] = {
      {"Space on save", 2, Widget::kHeading, kSpace, {"demo:token"}, 0, 0, "info Успех | Токен сохранен"},
      {"Enter on save", 2, Widget::kHeading, kEnter, {"demo:token"}, 0, 0, "info Успех | Токен сохранен"},
      {"Enter on open", 3, Widget::kHeading, kEnter, {}, 1, 0, "(no dialog)"},
      {"Space on run", 6, Widget::kHeading, kSpace, {}, 0, 1, "(no dialog)"},
      {"Enter in the token field", 0, Widget::kTokenField, kEnter, {"demo:token"}, 0, 0, "info Успех | Токен сохранен"},
      {"Enter in the output field", 0, Widget::kOutputNameField, kEnter, {}, 0, 1, "(no dialog)"},
      {"Enter on run", 6, Widget::kHeading, kEnter, {}, 0, 1, "(no dialog)"},
      // Enter runs from the run button and the output name field only.
      {"Enter on the command", 5, Widget::kHeading, kEnter, {}, 0, 0, "(no dialog)"},
      {"Enter with no focus", 0, Widget::kHeading, kEnter, {}, 0, 0, "(no dialog)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stored_.clear();
    launched_.clear();
    file_dialog_.opened = 0;
    Panel& panel = Open("demo:token");
    panel.DropFiles({input});
    Click(c.clicked);
    for (int i = 0; i < c.tabs; ++i) PressKey(kTab);
    PressKey(c.key);
    EXPECT_EQ(stored_, c.stored);
    EXPECT_EQ(file_dialog_.opened, c.opened);
    EXPECT_EQ(launched_.size(), c.launched);
    EXPECT_EQ(DialogText(), c.dialog);
  }
}

TEST_F(PanelTest, EnterAndEscapeCloseADialogEnterOnTheCopyButtonCopies) {
  Panel& panel = Open();
  panel.ShowError("первая");
  panel.ShowError("вторая");
  Frames(2);
  EXPECT_EQ(WidgetName(Focused()), std::string("OK")) << "a new dialog takes the keyboard";
  PressKey(kEscape);
  EXPECT_EQ(DialogText(), "error Error | вторая");
  PressKey(kTab);
  EXPECT_EQ(WidgetName(Focused()), std::string("copy"));
  PressKey(kEnter);
  PressKey(kSpace);
  EXPECT_EQ(DialogText(), "error Error | вторая") << "the copy button leaves the dialog open";
  EXPECT_EQ(clipboard_, (std::vector<std::string>{"вторая", "вторая"}));
  PressKey(kTab);
  PressKey(kSpace);
  EXPECT_EQ(panel.CurrentDialog(), nullptr);
  EXPECT_TRUE(launched_.empty()) << "the Enter that closes a dialog runs nothing";
}

// A stray Enter must not start a paid run: on the command select it opens the
// list, in the open list it chooses the highlighted item and closes the list,
// and the select keeps the focus.
TEST_F(PanelTest, EnterOnTheCommandSelectOpensItsListChoosesAndNeverRuns) {
  testing::TempDir dir;
  const std::string input = dir.Write("in.csv", "1;\n");
  auto list_open = [] { return ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId); };
  struct Case {
    const char* name;
    std::vector<int> keys;  // the first opens the list, the last closes it
  };
  const Case cases[] = {
      {"Enter opens, Enter chooses", {kEnter, kEnter}},
      {"Space opens, the arrows move, Enter chooses", {kSpace, kDown, kUp, kEnter}},
      {"Enter opens, Escape closes", {kEnter, kEscape}},
      {"Enter opens, Space chooses", {kEnter, kSpace}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    launched_.clear();
    Panel& panel = Open("demo:token");
    panel.DropFiles({input});
    Click(Widget::kHeading);
    for (int i = 0; i < 5; ++i) PressKey(kTab);
    ASSERT_EQ(WidgetName(Focused()), std::string("command"));
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
      PressKey(c.keys[i]);
      EXPECT_EQ(list_open(), i + 1 < c.keys.size()) << "after key " << i + 1;
    }
    EXPECT_EQ(panel.Command(), "phones");
    EXPECT_EQ(WidgetName(Focused()), std::string("command")) << "the select keeps the focus";
    EXPECT_TRUE(launched_.empty());
    EXPECT_FALSE(panel.Busy());
    EXPECT_EQ(DialogText(), "(no dialog)");
    PressKey(kEnter);
    EXPECT_TRUE(list_open()) << "Enter opens the list again";
    PressKey(kEscape);
  }

  // Opened with the mouse, Enter chooses as well, and runs nothing.
  Panel& panel = Open("demo:token");
  panel.DropFiles({input});
  Click(Widget::kCommandSelect);
  ASSERT_TRUE(list_open());
  PressKey(kEnter);
  EXPECT_FALSE(list_open());
  EXPECT_EQ(panel.Command(), "phones");
  PressKey(kEnter);
  EXPECT_TRUE(launched_.empty());
}

TEST_F(PanelTest, TheFocusComesBackAfterEscapeAndAfterADialog) {
  testing::TempDir dir;
  const std::string input = dir.Write("in.csv", "1;\n");
  auto tabs = [this](int count) {
    for (int i = 0; i < count; ++i) PressKey(kTab);
  };
  struct Case {
    const char* name;
    std::function<void(Panel&)> act;  // from no focus; leaves no dialog
    std::optional<Widget> focused;    // shown afterwards
  };
  const Case cases[] = {
      {"Escape on a button",
       [&](Panel&) {
         tabs(2);
         PressKey(kEscape);
       },
       Widget::kSaveButton},
      {"Escape on the run button, twice",
       [&](Panel&) {
         tabs(6);
         PressKey(kEscape);
         PressKey(kEscape);
       },
       Widget::kRunButton},
      {"Escape in a field being edited",
       [&](Panel& panel) {
         tabs(4);
         Type("x");
         PressKey(kEscape);
         EXPECT_EQ(panel.OutputName(), "output.csv") << "Escape undoes the editing";
       },
       Widget::kOutputNameField},
      {"a dialog opened with Space, closed with Escape",
       [&](Panel&) {
         tabs(2);
         PressKey(kSpace);
         ASSERT_EQ(DialogText(), "info Успех | Токен сохранен");
         PressKey(kEscape);
       },
       Widget::kSaveButton},
      {"a dialog opened and closed with Enter",
       [&](Panel&) {
         tabs(2);
         PressKey(kEnter);
         ASSERT_NE(panel_->CurrentDialog(), nullptr);
         PressKey(kEnter);
       },
       Widget::kSaveButton},
      {"Enter in the token field, the dialog closed with the mouse",
       [&](Panel&) {
         Click(Widget::kTokenField);
         PressKey(kEnter);
         CloseDialog();
       },
       Widget::kTokenField},
      {"two dialogs, the chooser's error behind the first",
       [&](Panel& panel) {
         tabs(3);
         PressKey(kSpace);
         panel.ShowInformation("Успех", "первое");
         file_dialog_.Answer(Error("open in.csv: Permission denied"));
         Frames(2);
         PressKey(kEscape);
         PressKey(kEscape);
       },
       Widget::kOpenButton},
      {"a run started with Enter, its outcome closed with Enter",
       [&](Panel& panel) {
         tabs(6);
         PressKey(kEnter);
         ASSERT_TRUE(panel.Busy());
         panel.SetStatus("Готов");
         panel.ShowInformation("Успех", "Результаты сохранены в:\noutput.csv");
         panel.setBusy(false);
         Frames(2);
         PressKey(kEnter);
       },
       Widget::kRunButton},
      // The mouse shows no ring: the focus is on the button, unshown.
      {"clicked and closed with the mouse",
       [&](Panel&) {
         Click(Widget::kSaveButton);
         CloseDialog();
       },
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Panel& panel = Open("demo:token");
    panel.DropFiles({input});
    Click(Widget::kHeading);
    c.act(panel);
    EXPECT_EQ(DialogText(), "(no dialog)");
    EXPECT_EQ(WidgetName(Focused()), std::string(WidgetName(c.focused)));
    Frames(10);
    EXPECT_EQ(WidgetName(Focused()), std::string(WidgetName(c.focused))) << "and it stays";
  }
}

// On a loaded machine several input events arrive between two frames; ImGui
// 1.86 samples a key's or button's state once a frame, so the window queues
// them and hands each frame at most one change of each, in order.
TEST_F(PanelTest, EveryTapCountsAndAClickWaitsBehindTheKeysWhenManyArriveWithinOneFrame) {
  auto apply = [](const InputEvent& event) {
    ImGuiIO& io = ImGui::GetIO();
    switch (event.kind) {
      case InputEvent::Kind::kCharacter: return io.AddInputCharacter(static_cast<unsigned int>(event.code));
      case InputEvent::Kind::kKeyPress:
      case InputEvent::Kind::kKeyRelease:
        io.KeysDown[event.code] = event.kind == InputEvent::Kind::kKeyPress;
        io.KeyCtrl = io.KeysDown[kControl];
        return;
      case InputEvent::Kind::kButtonPress:
      case InputEvent::Kind::kButtonRelease:
        io.MouseDown[event.code] = event.kind == InputEvent::Kind::kButtonPress;
        return;
      case InputEvent::Kind::kMove: io.MousePos = ImVec2(event.x, event.y); return;
      case InputEvent::Kind::kKeyRepeat: return;
    }
  };
  auto control = [](InputEvent::Kind kind) {
    InputEvent event{kind, kControl};
    event.modifier = true;
    return event;
  };
  auto tap = [](InputQueue& input, int key) {
    input.Push({InputEvent::Kind::kKeyPress, key});
    input.Push({InputEvent::Kind::kKeyRelease, key});
  };
  auto type = [](InputQueue& input, std::string_view text) {
    for (char c : text) input.Push({InputEvent::Kind::kCharacter, static_cast<unsigned char>(c)});
  };
  auto click = [](InputQueue& input, ImVec2 at) {
    InputEvent move{InputEvent::Kind::kMove};
    move.x = at.x;
    move.y = at.y;
    input.Push(move);
    input.Push({InputEvent::Kind::kButtonPress, 0});
    input.Push({InputEvent::Kind::kButtonRelease, 0});
    move.x = move.y = 1;  // and away, at once
    input.Push(move);
  };
  struct Case {
    const char* name;
    std::function<void(InputQueue&)> burst;
    const char* token;
    std::vector<std::string> stored;
  };
  const Case cases[] = {
      {"ten Backspace taps",
       [&](InputQueue& input) {
         for (int i = 0; i < 10; ++i) tap(input, kBackspace);
       },
       "0123456",
       {}},
      {"taps between characters keep their order",
       [&](InputQueue& input) {
         tap(input, kBackspace);
         type(input, "ab");
         tap(input, kBackspace);
         tap(input, kBackspace);
         type(input, "cd");
         tap(input, kBackspace);
       },
       "0123456789abcdefc",
       {}},
      {"Ctrl+A, Backspace and new text",
       [&](InputQueue& input) {
         input.Push(control(InputEvent::Kind::kKeyPress));
         tap(input, kKeyA);
         input.Push(control(InputEvent::Kind::kKeyRelease));
         tap(input, kBackspace);
         type(input, "new");
       },
       "new",
       {}},
      {"Ctrl let go before A, as xdotool does",
       [&](InputQueue& input) {
         input.Push(control(InputEvent::Kind::kKeyPress));
         input.Push({InputEvent::Kind::kKeyPress, kKeyA});
         input.Push(control(InputEvent::Kind::kKeyRelease));
         input.Push({InputEvent::Kind::kKeyRelease, kKeyA});
         type(input, "x");
       },
       "x",
       {}},
      {"taps, then a click on save",
       [&](InputQueue& input) {
         for (int i = 0; i < 12; ++i) tap(input, kBackspace);
         click(input, Place(Widget::kSaveButton).Centre());
       },
       "01234",
       {"01234"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stored_.clear();
    Panel& panel = Open();
    Click(Widget::kTokenField);
    Type("0123456789abcdefg");
    InputQueue input;
    c.burst(input);  // all of it between two frames
    int frames = 0;
    while (input.Pending() && frames < 100) {
      input.FeedFrame(apply);
      Frames();
      ++frames;
    }
    Frames();
    EXPECT_EQ(panel.Token(), c.token);
    EXPECT_EQ(stored_, c.stored);
    if (panel.CurrentDialog() != nullptr) CloseDialog();
    Click(Widget::kHeading);  // the field lets go of its text before the next case
  }
}

TEST_F(PanelTest, TheMessageIsSelectedWithTheMouseAndCopiedWithCtrlCOrTheButton) {
  Panel& panel = Open();
  const std::string message = "Ошибка трассировки: первая строка\nвторая строка";
  panel.ShowError(message);
  Frames(2);

  // Nothing selected: Ctrl+C and the button copy the whole message.
  PressKey(kKeyC, false, true);
  Click(Widget::kDialogCopy);
  EXPECT_EQ(clipboard_, (std::vector<std::string>{message, message}));
  clipboard_.clear();

  // A drag from the start of the region to its bottom right corner selects
  // all of it, line feed included; a double click selects the word under it.
  const WidgetPlace region = Place(Widget::kDialogMessage);
  DragFromTo(ImVec2(region.min.x + 1, region.min.y + 1), ImVec2(region.max.x - 1, region.max.y - 1));
  PressKey(kKeyC, false, true);
  const float line_height = ImGui::GetTextLineHeightWithSpacing();
  const ImVec2 second_line(region.Centre().x, region.min.y + line_height * 1.5f);
  DragFromTo(ImVec2(region.min.x + 1, second_line.y), ImVec2(region.max.x - 1, second_line.y));
  PressKey(kKeyC, false, true);
  ImGuiIO& io = ImGui::GetIO();
  // Into "вторая", the line's first word; the line is centred.
  const ImVec2 first_word(second_line.x - ImGui::CalcTextSize("вторая строка").x * 0.5f + 10, second_line.y);
  ClickAt(first_word);
  io.MouseDown[0] = true;  // the second click of a double click
  Frames();
  io.MouseDown[0] = false;
  Frames();
  PressKey(kKeyC, false, true);
  Click(Widget::kDialogCopy);  // the button always takes the whole message
  EXPECT_EQ(clipboard_, (std::vector<std::string>{message, "вторая строка", "вторая", message}));
  EXPECT_EQ(DialogText(), "error Error | " + message) << "copying leaves the dialog as it was";
}

// "Копировать" and Ctrl+C say that they worked: the button reads
// "Скопировано" for a moment, in the same place, then "Копировать" again,
// with a frame asked for at the moment it goes.
TEST_F(PanelTest, AfterACopyTheButtonSaysSkopirovanoForAMoment) {
  Panel& panel = Open();
  panel.ShowError("сообщение");
  Frames(2);
  EXPECT_FALSE(panel.ShowsCopied());
  EXPECT_FALSE(panel.WakeAt().has_value());
  const WidgetPlace button = Place(Widget::kDialogCopy);

  struct Case {
    const char* name;
    std::function<void()> copy;
  };
  const Case cases[] = {
      {"the button", [this] { Click(Widget::kDialogCopy); }},
      {"Ctrl+C", [this] { PressKey(kKeyC, false, true); }},
      {"Enter on the focused button",
       [this] {
         PressKey(kTab);  // OK: the mouse showed no focus
         PressKey(kTab);
         ASSERT_EQ(WidgetName(Focused()), std::string("copy"));
         PressKey(kEnter);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t copies = clipboard_.size();
    c.copy();
    EXPECT_EQ(clipboard_.size(), copies + 1);
    EXPECT_TRUE(panel.ShowsCopied());
    ASSERT_TRUE(panel.WakeAt().has_value());
    EXPECT_NEAR(*panel.WakeAt() - ImGui::GetTime(), 1.5, 0.1) << "a frame when the sign goes";
    EXPECT_EQ(Place(Widget::kDialogCopy).min.x, button.min.x);
    EXPECT_EQ(Place(Widget::kDialogCopy).max.x, button.max.x) << "the button keeps its size";
    Frames(80);  // 1.33 s
    EXPECT_TRUE(panel.ShowsCopied());
    Frames(12);  // 1.53 s
    EXPECT_FALSE(panel.ShowsCopied());
    EXPECT_FALSE(panel.WakeAt().has_value()) << "no frames asked for once it has gone";
  }
  Click(Widget::kDialogCopy);
  CloseDialog();
  panel.ShowError("следующее");
  Frames(2);
  EXPECT_FALSE(panel.ShowsCopied()) << "a new dialog starts without the sign";
}

// A text longer than the desktop's clipboard takes is not copied, and the
// button does not say that it was; a selection that fits still is.
TEST_F(PanelTest, ATextTooLongForTheClipboardIsNotCopied) {
  longest_copy_ = 10;
  Panel& panel = Open();
  panel.ShowError("0123456789 и дальше");
  Frames(2);
  Click(Widget::kDialogCopy);
  PressKey(kKeyC, false, true);
  EXPECT_TRUE(clipboard_.empty());
  EXPECT_FALSE(panel.ShowsCopied());
  EXPECT_FALSE(panel.WakeAt().has_value());
  const WidgetPlace region = Place(Widget::kDialogMessage);
  const ImVec2 first_word(region.Centre().x - ImGui::CalcTextSize("0123456789 и дальше").x * 0.5f + 10,
                          region.Centre().y);
  ClickAt(first_word);
  ImGui::GetIO().MouseDown[0] = true;  // the second click of a double click: "0123456789"
  Frames();
  ImGui::GetIO().MouseDown[0] = false;
  Frames();
  PressKey(kKeyC, false, true);
  EXPECT_EQ(clipboard_, std::vector<std::string>{"0123456789"});
  EXPECT_TRUE(panel.ShowsCopied());
}

// A selection made in a dialog is offered as the desktop's selection (a
// middle click pastes it on X11) once the mouse lets go, and again only when
// it changes; the copy button does not change it.
TEST_F(PanelTest, ASelectionInADialogIsOfferedAsTheDesktopsSelection) {
  Panel& panel = Open();
  const std::string message = "Ошибка трассировки: первая строка\nвторая строка";
  panel.ShowError(message);
  Frames(2);
  Click(Widget::kDialogCopy);
  EXPECT_TRUE(primary_.empty()) << "nothing selected, nothing offered";

  const WidgetPlace region = Place(Widget::kDialogMessage);
  const float line_height = ImGui::GetTextLineHeightWithSpacing();
  const ImVec2 second_line(region.Centre().x, region.min.y + line_height * 1.5f);
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = ImVec2(region.min.x + 1, second_line.y);
  Frames();
  io.MouseDown[0] = true;
  Frames();
  io.MousePos = ImVec2(region.max.x - 1, second_line.y);
  Frames(3);
  EXPECT_TRUE(primary_.empty()) << "not while the mouse is held";
  io.MouseDown[0] = false;
  Frames(3);
  EXPECT_EQ(primary_, std::vector<std::string>{"вторая строка"});

  PressKey(kKeyA, false, true);  // Ctrl+A
  Frames(3);
  EXPECT_EQ(primary_, (std::vector<std::string>{"вторая строка", message}));
  Click(Widget::kDialogCopy);
  EXPECT_EQ(primary_.size(), 2u);
  EXPECT_EQ(DialogText(), "error Error | " + message) << "selecting leaves the dialog as it was";
}

}  // namespace
namespace embedded {
extern const unsigned char kFontAwesome[];
extern const std::size_t kFontAwesomeSize;
}  // namespace embedded
namespace {

TEST_F(PanelTest, CharactersTheAtlasLacksComeFromTheEmbeddedThenTheSystemsFonts) {
  // The stand-in "system" has one face: Font Awesome, whose icons beyond the
  // few that the panel shows the atlas lacks.
  testing::TempDir dir;
  const std::string awesome =
      dir.Write("fontawesome.ttf",
                std::string(reinterpret_cast<const char*>(embedded::kFontAwesome), embedded::kFontAwesomeSize));
  find_system_faces_ = [&awesome](const std::vector<ImWchar>& code_points, FontStyle) {
    FaceGlyphs face{{awesome, 0}, {}};
    for (ImWchar c : code_points) {
      if (c >= 0xF000 && c <= 0xF2E0) face.code_points.push_back(c);
    }
    return face.code_points.empty() ? std::vector<FaceGlyphs>() : std::vector<FaceGlyphs>{face};
  };
  const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  EXPECT_LE(atlas.TexWidth * atlas.TexHeight, 512 * 512) << "the atlas starts as small as before";

  Panel& panel = Open();
  // Ґ, € and 😀 (beyond U+FFFF) are DejaVu's, beyond the atlas's first
  // ranges; U+F1EB only the stand-in's; 中 and 🦊 no font's here. The status
  // is drawn in the oblique font.
  constexpr ImWchar kGhe = 0x0490, kEuro = 0x20AC, kZhong = 0x4E2D, kIcon = 0xF1EB, kGrin = 0x1F600, kFox = 0x1F98A;
  panel.ShowError("open /home/u/Ґанок € 中 😀🦊 \uF1EB/номера.txt: No such file or directory");
  panel.SetStatus("中");
  Frames(2);
  const ImFont* regular = fonts_->Get().regular;
  for (ImWchar c : {kGhe, kEuro, kZhong, kIcon, kGrin, kFox}) EXPECT_EQ(regular->FindGlyphNoFallback(c), nullptr) << c;
  ASSERT_TRUE(fonts_->Needed());

  EXPECT_TRUE(fonts_->Update()) << "built again";
  panel.FontsChanged();
  Frames(2);
  regular = fonts_->Get().regular;
  for (ImWchar c : {kGhe, kEuro, kIcon, kGrin}) EXPECT_NE(regular->FindGlyphNoFallback(c), nullptr) << c;
  // Where no font has a glyph, the box: the replacement character's glyph,
  // drawn into the atlas, not a question mark.
  EXPECT_EQ(regular->FallbackChar, IM_UNICODE_CODEPOINT_INVALID);
  for (ImWchar c : {kZhong, kFox}) {
    EXPECT_EQ(regular->FindGlyph(c), regular->FindGlyphNoFallback(IM_UNICODE_CODEPOINT_INVALID)) << c;
  }
  EXPECT_TRUE(regular->FindGlyph(kZhong)->Visible);
  EXPECT_EQ(fonts_->Get().bold->FallbackChar, IM_UNICODE_CODEPOINT_INVALID);

  // The system was asked only for what the embedded fonts lack, once per
  // style, each character whole.
  ASSERT_EQ(asked_system_.size(), 2u);
  EXPECT_EQ(asked_system_[0].style, FontStyle::kRegular);
  EXPECT_EQ(asked_system_[0].code_points, (std::vector<ImWchar>{kZhong, kFox, kIcon}));
  EXPECT_EQ(asked_system_[1].style, FontStyle::kOblique);
  EXPECT_EQ(asked_system_[1].code_points, (std::vector<ImWchar>{kZhong}));

  // The same texts again, and a scale change: nothing is looked for twice,
  // and what was gained stays.
  Frames(2);
  EXPECT_FALSE(fonts_->Needed());
  EXPECT_FALSE(fonts_->Update());
  Rescale(2);
  EXPECT_FALSE(fonts_->Needed());
  EXPECT_NE(fonts_->Get().regular->FindGlyphNoFallback(kIcon), nullptr);
  EXPECT_EQ(asked_system_.size(), 2u);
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
    std::string status;
  };
  const Case cases[] = {
      {"one file", {first}, slashed(first), "(no dialog)", "Готов к работе"},
      {"several files", {second, first}, "/chosen/before.csv", "(no dialog)", "Перетащите один файл"},
      {"a file and a folder", {first, folder}, "/chosen/before.csv", "(no dialog)", "Перетащите один файл"},
      {"a folder", {folder}, "/chosen/before.csv", "(no dialog)", "Перетащите файл, а не папку"},
      {"nothing", {}, "/chosen/before.csv", "(no dialog)", "Готов к работе"},
      {"a file that cannot be opened",
       {missing},
       "/chosen/before.csv",
       "error Error | open " + slashed(missing) + ": " + testing::MissingFileReason(),
       "Готов к работе"},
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
    EXPECT_EQ(panel.Status(), c.status);
  }
}

TEST_F(PanelTest, ADropsHintGivesWayToTheFileThatComesOrToAJob) {
  testing::TempDir dir;
  const std::string file = dir.Write("numbers.txt", "1\n");
  struct Case {
    const char* name;
    std::function<void(Panel&)> then;
    const char* status;
  };
  const Case cases[] = {
      {"a file dropped", [&file](Panel& panel) { panel.DropFiles({file}); }, "Ошибка"},
      {"a file chosen",
       [this](Panel&) {
         Click(Widget::kOpenButton);
         file_dialog_.Answer(std::optional<std::string>("/data/in.csv"));
       },
       "Ошибка"},
      {"a job started", [](Panel& panel) { panel.setBusy(true); }, "Выполняется обработка..."},
      {"a second refusal",
       [&file](Panel& panel) {
         panel.DropFiles({file, file});
       },
       "Перетащите один файл"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Panel& panel = Open();
    panel.SetStatus("Ошибка");  // an earlier job's outcome
    panel.DropFiles({file, file});
    EXPECT_EQ(panel.Status(), "Перетащите один файл");
    c.then(panel);
    EXPECT_EQ(panel.Status(), c.status);
    panel.setBusy(false);
  }
}

TEST_F(PanelTest, ALongInputPathShowsItsEndAndTheWholeInATooltip) {
  testing::TempDir dir;
  std::filesystem::path folder = dir.Path();
  for (const char* name : {"очень длинное имя папки с данными", "рабочая папка номер два", "входные данные"}) {
    folder /= std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(name)));
  }
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / std::filesystem::path(u8"входные номера.txt");
  { std::ofstream(file) << "1\n"; }
  const std::u8string u8 = file.generic_u8string();
  const std::string path(u8.begin(), u8.end());

  Panel& panel = Open();
  EXPECT_FALSE(Drawn(Widget::kInputPathTooltip)) << "no tooltip for an empty field";
  panel.DropFiles({path});
  Frames();
  ASSERT_EQ(panel.InputPath(), path);
  const std::string& shown = panel.InputPathShown();
  EXPECT_EQ(shown.rfind("…", 0), 0u) << shown;
  EXPECT_TRUE(shown.ends_with("/входные номера.txt")) << shown;
  const WidgetPlace field = Place(Widget::kInputPathField);
  EXPECT_LE(ImGui::CalcTextSize(shown.c_str()).x, field.max.x - field.min.x) << "fits its field";
  EXPECT_FALSE(Drawn(Widget::kInputPathTooltip));

  ImGui::GetIO().MousePos = field.Centre();
  Frames(2);
  ASSERT_TRUE(Drawn(Widget::kInputPathTooltip)) << "the whole path on hover";
  const WidgetPlace tooltip = Place(Widget::kInputPathTooltip);
  EXPECT_GE(tooltip.min.x, 0);
  EXPECT_LE(tooltip.max.x, 600) << "broken to fit the window";
  EXPECT_GT(tooltip.max.y - tooltip.min.y, 2 * ImGui::GetTextLineHeight()) << "on several lines";

  // A path that fits shows whole.
  const std::string short_path = dir.Write("a.txt", "1\n");
  panel.DropFiles({short_path});
  ImGui::GetIO().DisplaySize = ImVec2(1000, 450);
  Frames(2);
  EXPECT_EQ(panel.InputPathShown(), panel.InputPath());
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
  for (Widget control : {Widget::kTokenField, Widget::kSaveButton, Widget::kOutputNameField, Widget::kCommandSelect,
                         Widget::kRunButton}) {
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
      .is_token_file = [](std::string_view) { return false; },
      .get_token = [] { return std::string(); },
      .store_token = [](std::string_view) -> ErrorOr<void> { return {}; },
      .read_numbers = [](std::string_view) -> ErrorOr<table::NumberList> { return table::NumberList{"1"}; },
      .trace_phone = [](const table::NumberList& numbers, record::RecordSink& sink,
                        const tracers::TraceWatch&) -> ErrorOr<std::uint64_t> {
        for (std::size_t i = 0; i < numbers.size(); ++i) sink.Take(record::PhoneTraceResponse{});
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
        std::vector<Widget> shown = {Widget::kHeading,        Widget::kTokenField, Widget::kSaveButton,
                                     Widget::kInputPathField, Widget::kOpenButton, Widget::kOutputNameField,
                                     Widget::kCommandSelect,  Widget::kStatusLabel};
        if (busy) {
          shown.push_back(Widget::kProgressBar);
          shown.push_back(Widget::kProgressCounts);
          shown.push_back(Widget::kStopButton);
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
      .is_token_file = [](std::string_view) { return false; },
      .get_token = [] { return std::string(); },
      .store_token = [](std::string_view) -> ErrorOr<void> { return {}; },
      .read_numbers = [](std::string_view) -> ErrorOr<table::NumberList> { return table::NumberList{"1"}; },
      .trace_phone = [&release](const table::NumberList& numbers, record::RecordSink& sink,
                                const tracers::TraceWatch&) -> ErrorOr<std::uint64_t> {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (std::size_t i = 0; i < numbers.size(); ++i) sink.Take(record::PhoneTraceResponse{});
        return numbers.size();
      },
  };
  testing::TempDir dir;
  const std::string output = dir.File("out.csv");
  JobThread job_thread(operations, queue);
  Panel& panel = Open();
  panel.setBusy(true);
  job_thread.Launch(TraceJobParams{"/data/in.csv", "phones", output}, panel);
  release = true;
  job_thread.Join();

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
      .is_token_file = [](std::string_view) { return false; },
      .get_token = [] { return std::string(); },
      .store_token = [](std::string_view) -> ErrorOr<void> { return {}; },
      .read_numbers = [](std::string_view) -> ErrorOr<table::NumberList> {
        return table::NumberList{"1", "2"};
      },
      .trace_phone = [&tracing](const table::NumberList&, record::RecordSink& sink,
                                const tracers::TraceWatch& watch) -> ErrorOr<std::uint64_t> {
        // Records keep coming until the transfer is told to stop, as a long answer would.
        tracing = true;
        while (!watch.stop.stop_requested()) {
          sink.Take(record::PhoneTraceResponse{});
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return Error("ошибка чтения ответа: cancelled");
      },
  };
  testing::TempDir dir;
  const std::string output = dir.Write("out.csv", "old,result\n");
  JobThread job_thread(operations, queue);
  Panel& panel = Open();
  panel.setBusy(true);
  job_thread.Launch(TraceJobParams{"/data/in.csv", "phones", output}, panel);
  while (!tracing) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));

  queue->Close();
  job_thread.Stop();
  EXPECT_EQ(queue->Drain(), 0u);
  EXPECT_EQ(dir.Read("out.csv"), "old,result\n");
  EXPECT_TRUE(dir.Read("out.partial.csv").starts_with("Data_Exist,"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 2);
}

// The stop button's request: the job is told and the window is not held up
// while it winds down.
TEST_F(PanelTest, AStopRequestReachesTheJobWithoutWaitingForIt) {
  auto queue = std::make_shared<UiQueue>();
  std::atomic<bool> tracing = false;
  std::atomic<bool> stop_seen = false;
  std::atomic<bool> release = false;
  TraceOperations operations{
      .is_token_file = [](std::string_view) { return false; },
      .get_token = [] { return std::string(); },
      .store_token = [](std::string_view) -> ErrorOr<void> { return {}; },
      .read_numbers = [](std::string_view) -> ErrorOr<table::NumberList> { return table::NumberList{"1"}; },
      .trace_phone = [&](const table::NumberList&, record::RecordSink&,
                         const tracers::TraceWatch& watch) -> ErrorOr<std::uint64_t> {
        tracing = true;
        while (!watch.stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        stop_seen = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return Error("cancelled");
      },
  };
  testing::TempDir dir;
  JobThread job_thread(operations, queue);
  // Whatever fails, the job is let go before the job thread waits for it.
  struct Releaser {
    std::atomic<bool>& release;
    ~Releaser() { release = true; }
  } releaser{release};
  Panel& panel = Open();
  panel.setBusy(true);
  job_thread.Launch(TraceJobParams{"/data/in.csv", "phones", dir.File("out.csv")}, panel);
  for (int i = 0; i < 5000 && !tracing; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(tracing);
  job_thread.RequestStop();  // returns while the job still runs: it waits for release
  for (int i = 0; i < 5000 && !stop_seen; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(stop_seen);
  release = true;
  job_thread.Join();
  queue->Drain();
  EXPECT_FALSE(panel.Busy());
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "out.csv"));
  queue->Close();
}

}  // namespace
}  // namespace varnholt::gui
