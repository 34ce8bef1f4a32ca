#include "gui/widgets/wrap_text.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cfloat>
#include <string>
#include <string_view>
#include <vector>

#include "gui/widgets/imgui_test_input.h"

namespace varnholt::gui {
namespace {

// An ImGui context with its own font (ProggyClean, 7 pixels a character),
// inside a frame, as the panel breaks its texts.
class WrapTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ImGui::CreateContext();
    test_input::SetUpIo(ImVec2(800, 600));
    test_input::BuildDefaultFont();
    ImGui::NewFrame();
  }
  void TearDown() override {
    ImGui::EndFrame();
    ImGui::DestroyContext();
  }
  // Unrounded, as the lines are measured.
  static float Width(std::string_view text) {
    return ImGui::GetFont()->CalcTextSizeA(ImGui::GetFontSize(), FLT_MAX, 0, text.data(), text.data() + text.size()).x;
  }
  static std::vector<std::string> Lines(std::string_view text, float width) {
    std::vector<std::string> lines;
    for (std::string_view line : WrapLines(text, width)) lines.emplace_back(line);
    return lines;
  }
};

TEST_F(WrapTextTest, BreaksOnlyAtBlanksAndCutsOnlyAWordWiderThanTheWholeLine) {
  const struct {
    const char* text;
    const char* fits;  // the line is as wide as this
    std::vector<std::string> lines;
  } cases[] = {
      // ImGui's own wrapping would break after the dots of the name.
      {"итог 1000.partial.csv", "итог 1000.partial", {"итог", "1000.partial.csv"}},
      {"в /home/user/итог 1000.partial.csv", "в /home/user/итог 10", {"в /home/user/итог", "1000.partial.csv"}},
      {"a,b;c!d?e\"f g", "a,b;c!d?e\"f", {"a,b;c!d?e\"f", "g"}},
      // A word wider than the line starts a line of its own and is cut there.
      {"x aaaaaaaaaaaaaaaaaaaaaaaaa", "aaaaaaaaaa", {"x", "aaaaaaaaaa", "aaaaaaaaaa", "aaaaa"}},
      {"aaaaaaaaaaaaaaa b", "aaaaaaaaaa", {"aaaaaaaaaa", "aaaaa b"}},
      // A no-break space joins: digit groups stay whole.
      {"Получено 1\u00a0000\u00a0000 записей", "Получено 1\u00a0000", {"Получено", "1\u00a0000\u00a0000", "записей"}},
      // Blanks at a break go with it; line feeds break.
      {"one   two", "one ", {"one", "two"}},
      {"one\ntwo three", "two three", {"one", "two three"}},
      {"", "x", {""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Lines(c.text, Width(c.fits) + 0.5f), c.lines);
  }
  // Narrower than one character: each character on a line of its own.
  EXPECT_EQ(Lines("ab", 1), (std::vector<std::string>{"a", "b"}));
}

TEST_F(WrapTextTest, NoLineIsWiderThanTheWidthUnlessItIsOneCharacter) {
  const std::string text =
      "Получено записей: 300. Они сохранены в /home/user/Документы/итог 1000.partial.csv, "
      "а остальные не пришли: соединение закрыто сервером (HTTP/2 stream 1 was not closed cleanly)";
  for (float width = 7; width < 700; width += 13) {
    for (std::string_view line : WrapLines(text, width)) {
      if (line.size() > 2) {
        EXPECT_LE(Width(line), width) << "'" << line << "' at " << width;
      }
      EXPECT_FALSE(line.starts_with(' ') || line.ends_with(' ')) << "'" << line << "'";
    }
  }
}

}  // namespace
}  // namespace varnholt::gui
