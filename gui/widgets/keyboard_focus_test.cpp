// A small form of its own (a field, two buttons, a select of three items)
// driven by the keyboard and the mouse through ImGuiIO, with no display.
// What the panel's own form shows (its Tab order, Enter in its fields, the
// focus after its dialogs) is in panel_test.cpp.
#include "gui/widgets/keyboard_focus.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <string>
#include <vector>

#include "gui/widgets/imgui_test_input.h"

namespace varnholt::gui {
namespace {

using namespace test_input;

enum Control : KeyboardFocus::Control { kField, kOne, kTwo, kSelect, kControlCount };
constexpr KeyboardFocus::Control kRing[] = {kField, kOne, kTwo, kSelect};
constexpr const char* kItems[] = {"alpha", "beta", "gamma"};
const ImVec2 kNowhere(390, 290);  // in the form, on no control

class KeyboardFocusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ImGui::CreateContext();
    SetUpIo(ImVec2(400, 300));
    BuildDefaultFont();
    Frames(2);
    ClickAt(kNowhere);  // the form's window has the keyboard
  }
  void TearDown() override { ImGui::DestroyContext(); }

  void Draw() {
    focus_.BeginFrame(kRing);
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("form", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    if (focus_.Field(kField, ImGui::InputText("##field", &text_, ImGuiInputTextFlags_EnterReturnsTrue))) ++entered_;
    if (focus_.Button(kOne, ImGui::Button("one"))) ++one_;
    ImGui::BeginDisabled(two_disabled_);
    if (focus_.Button(kTwo, ImGui::Button("two"))) ++two_;
    ImGui::EndDisabled();
    const ImVec2 select_at = ImGui::GetCursorScreenPos();
    select_place_ = ImRect(select_at.x, select_at.y, select_at.x + 100, select_at.y + ImGui::GetFrameHeight());
    if (auto chosen = focus_.Select(kSelect, "##select", kItems, selected_, "(none)")) selected_ = *chosen;
    ImGui::End();
    if (focus_.TakeEnter()) ++handed_on_;
    focus_.EndFrame();
  }

  void Frames(int count = 1) {
    for (int i = 0; i < count; ++i) {
      ImGui::GetIO().DeltaTime = 1.0f / 60;
      ImGui::NewFrame();
      Draw();
      ImGui::Render();
      ImGui::GetIO().ClearInputCharacters();
    }
  }
  void PressKey(int key, bool shift = false) {
    test_input::PressKey([this](int count) { Frames(count); }, key, shift);
  }
  void ClickAt(ImVec2 point) {
    test_input::ClickAt([this](int count) { Frames(count); }, point);
  }

  // The control that shows the focus; -1 for none, -2 for more than one.
  int Focused() const {
    int focused = -1;
    for (KeyboardFocus::Control control : kRing) {
      if (!KeyboardFocus::Shows(focus_.IdOf(control), control == kField)) continue;
      focused = focused == -1 ? static_cast<int>(control) : -2;
    }
    return focused;
  }
  static bool ListOpen() { return ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId); }

  KeyboardFocus focus_{kControlCount};
  std::string text_ = "text";
  int selected_ = 0;
  bool two_disabled_ = false;
  int entered_ = 0, one_ = 0, two_ = 0, handed_on_ = 0;
  ImRect select_place_;
};

TEST_F(KeyboardFocusTest, TabSkipsWhatIsDisabledAndEnterPressesTheFocusedButtonOnly) {
  two_disabled_ = true;
  Frames();
  const struct {
    int key;
    bool shift;
    int focused;
    int one, two, entered, handed_on;  // counts afterwards
  } steps[] = {
      {kEnter, false, -1, 0, 0, 0, 1},                                         // no focus: handed on
      {kTab, false, kField, 0, 0, 0, 1}, {kEnter, false, kField, 0, 0, 1, 1},  // the field's own; the ring stays
      {kTab, false, kOne, 0, 0, 1, 1},   {kEnter, false, kOne, 1, 0, 1, 1},
      {kSpace, false, kOne, 2, 0, 1, 1}, {kTab, false, kSelect, 2, 0, 1, 1},  // past the disabled button
      {kTab, false, kField, 2, 0, 1, 1},                                      // round
      {kTab, true, kSelect, 2, 0, 1, 1}, {kTab, true, kOne, 2, 0, 1, 1},
  };
  for (const auto& step : steps) {
    PressKey(step.key, step.shift);
    EXPECT_EQ(Focused(), step.focused);
    EXPECT_EQ((std::vector<int>{one_, two_, entered_, handed_on_}),
              (std::vector<int>{step.one, step.two, step.entered, step.handed_on}))
        << "one, two, entered, handed on";
  }
  EXPECT_FALSE(ListOpen());
}

TEST_F(KeyboardFocusTest, InTheOpenListTheArrowsMoveEnterChoosesAndEscapeChangesNothing) {
  const struct {
    const char* name;
    std::vector<int> keys;  // from the focused select; the first opens the list, the last closes it
    int selected;
  } cases[] = {
      {"Enter, Enter: the selected one", {kEnter, kEnter}, 0},
      {"two down, Enter", {kEnter, kDown, kDown, kEnter}, 2},
      {"down, up, down, Space", {kSpace, kDown, kUp, kDown, kSpace}, 1},
      {"two down, Escape", {kEnter, kDown, kDown, kEscape}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    selected_ = 0;
    ClickAt(kNowhere);
    for (int i = 0; i < 4; ++i) PressKey(kTab);
    ASSERT_EQ(Focused(), kSelect);
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
      PressKey(c.keys[i]);
      EXPECT_EQ(ListOpen(), i + 1 < c.keys.size()) << "after key " << i + 1;
    }
    EXPECT_EQ(selected_, c.selected);
    EXPECT_EQ(Focused(), kSelect) << "the select has the focus again";
    EXPECT_EQ(handed_on_ + one_ + entered_, 0) << "the list's Enter went nowhere else";
  }

  // Opened with the mouse, Enter takes the item under the mouse.
  ClickAt(select_place_.GetCenter());
  ASSERT_TRUE(ListOpen());
  const ImGuiWindow* list = ImGui::GetCurrentContext()->OpenPopupStack.back().Window;
  ASSERT_NE(list, nullptr);
  ImGui::GetIO().MousePos =
      ImVec2(list->Pos.x + 20, list->Pos.y + ImGui::GetStyle().WindowPadding.y + ImGui::GetTextLineHeight() * 2.5f);
  Frames(2);
  PressKey(kEnter);
  EXPECT_FALSE(ListOpen());
  EXPECT_EQ(selected_, 2);
  EXPECT_EQ(handed_on_, 0);
}

// Something over the form (a modal popup opened by the owner) takes the
// keyboard; when it closes, the control that had the focus has it again.
TEST_F(KeyboardFocusTest, TheFocusReturnsToTheControlThatHadItWhenWhatWasOverTheFormCloses) {
  for (int key : {kEnter, kSpace, kEscape}) {
    SCOPED_TRACE(key);
    ClickAt(kNowhere);
    PressKey(kTab);
    PressKey(kTab);
    ASSERT_EQ(Focused(), kOne);
    ImGui::NewFrame();
    Draw();
    ImGui::OpenPopup("over");
    ImGui::BeginPopupModal("over", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
    ImGui::EndPopup();
    ImGui::Render();
    EXPECT_EQ(Focused(), -1) << "the popup has the keyboard";
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[key] = true;
    io.DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    Draw();
    if (ImGui::BeginPopupModal("over", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
      ImGui::CloseCurrentPopup();  // closed by the key
      ImGui::EndPopup();
    }
    ImGui::Render();
    io.KeysDown[key] = false;
    Frames(2);
    EXPECT_EQ(Focused(), kOne);
    EXPECT_EQ(one_, 0) << "the closing key pressed nothing";
    PressKey(kEscape);
    EXPECT_EQ(Focused(), kOne) << "Escape on a button leaves the focus on it";
  }
}

}  // namespace
}  // namespace varnholt::gui
