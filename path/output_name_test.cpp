/*
 * Puts each name through CheckOutputName with the Windows rules off and on, so one table shows
 * which refusals depend on the platform. A wrong extension is refused alike in both columns, since
 * that check comes before the switch is looked at.
 */
#include "path/output_name.h"

#include <gtest/gtest.h>

namespace varnholt::path {
namespace {

using Trouble = OutputNameTrouble;

TEST(OutputNameTest, TheExtensionFirstThenTheNamesWindowsKeeps) {
  struct Case {
    std::string_view name;
    std::optional<Trouble> elsewhere;  // on Linux
    // The device comes back in capitals, not as typed: "dir\Com1 .tar.csv" loses its folder, then
    // everything from the first dot, then the space, and the "Com1" left is reported as "COM1".
    std::optional<Trouble> windows;
  } cases[] = {
      {"out.csv", std::nullopt, std::nullopt},
      {"dir/out.tar.csv", std::nullopt, std::nullopt},
      {".csv", std::nullopt, std::nullopt},
      {"C:x.csv", std::nullopt, std::nullopt},
      {"out.CSV", Trouble{Trouble::kExtension, {}}, Trouble{Trouble::kExtension, {}}},
      {"out.csv.", Trouble{Trouble::kExtension, {}}, Trouble{Trouble::kExtension, {}}},
      {"data.csv\\out", Trouble{Trouble::kExtension, {}}, Trouble{Trouble::kExtension, {}}},
      {"nul.txt", Trouble{Trouble::kExtension, {}}, Trouble{Trouble::kExtension, {}}},  // the extension is told first
      {"nul.csv", std::nullopt, Trouble{Trouble::kWindowsDevice, "NUL"}},
      {"dir\\Com1 .tar.csv", std::nullopt, Trouble{Trouble::kWindowsDevice, "COM1"}},
      {"data:x.csv", std::nullopt, Trouble{Trouble::kWindowsCharacter, ":"}},
      {"what?.csv", std::nullopt, Trouble{Trouble::kWindowsCharacter, "?"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CheckOutputName(c.name, false), c.elsewhere) << c.name;
    EXPECT_EQ(CheckOutputName(c.name, true), c.windows) << c.name;
  }
}

}  // namespace
}  // namespace varnholt::path
