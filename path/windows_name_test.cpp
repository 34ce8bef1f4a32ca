/*
 * Runs FindWindowsNameTrouble over one table of paths and compares the whole optional result, so
 * the kind and the reported text must both match, and an ordinary name must give nothing. The
 * function takes no platform switch, so the same expectations hold wherever the test is built.
 */
#include "path/windows_name.h"

#include <gtest/gtest.h>

#include <string>

namespace varnholt::path {
namespace {

using Kind = WindowsNameTrouble::Kind;

// The device check looks at the last element alone, the character check at the whole path after
// its prefix: "nul/out.csv" passes, but "папка:x/out.csv" is refused for its folder's colon.
TEST(WindowsNameTest, DeviceNamesAndForbiddenCharactersAreFound) {
  struct Case {
    std::string_view path;
    std::optional<WindowsNameTrouble> trouble;
  };
  // The base name ends at the first dot and then loses trailing spaces, so "nul. " and "NUL .csv"
  // both come down to the device; a leading space stays, which makes " nul.csv" ordinary.
  const WindowsNameTrouble nul{Kind::kDevice, "NUL"};
  // A colon counts only after the drive prefix is taken off: "C::x.csv" still holds one, while
  // "x:y.csv" leaves just "y.csv".
  const WindowsNameTrouble colon{Kind::kCharacter, ":"};
  // The forbidden character that comes first in the path is the one reported, so "a<b>.csv" gives
  // "<".
  const Case cases[] = {
      // Devices, whatever the case, extension, folder or trailing dots and spaces.
      {"NUL.csv", nul},
      {"nul.csv", nul},
      {"Nul.tar.csv", nul},
      {"NUL .csv", nul},
      {"NUL", nul},
      {"nul. ", nul},
      {"NUL...", nul},
      {"C:\\Users\\анна\\nul.csv", nul},
      {"папка/NUL.csv", nul},
      {"C:NUL.csv", nul},
      {"\\\\?\\C:\\data\\nul.csv", nul},
      {"\\\\.\\NUL", nul},
      {"CON.csv", WindowsNameTrouble{Kind::kDevice, "CON"}},
      {"prn.csv", WindowsNameTrouble{Kind::kDevice, "PRN"}},
      {"aux.csv", WindowsNameTrouble{Kind::kDevice, "AUX"}},
      {"com1.csv", WindowsNameTrouble{Kind::kDevice, "COM1"}},
      {"COM9.csv", WindowsNameTrouble{Kind::kDevice, "COM9"}},
      {"COM0.csv", WindowsNameTrouble{Kind::kDevice, "COM0"}},
      {"lpt1.csv", WindowsNameTrouble{Kind::kDevice, "LPT1"}},
      {"LPT9.csv", WindowsNameTrouble{Kind::kDevice, "LPT9"}},
      {"COM\u00b9.csv", WindowsNameTrouble{Kind::kDevice, "COM\u00b9"}},
      {"lpt\u00b3.csv", WindowsNameTrouble{Kind::kDevice, "LPT\u00b3"}},
      // Streams and the characters no name may hold.
      {"data:x.csv", colon},
      {"out.csv:hidden.csv", colon},
      {"C:\\data\\x:y.csv", colon},
      {"папка:x/out.csv", colon},
      {"C::x.csv", colon},
      {"out?.csv", WindowsNameTrouble{Kind::kCharacter, "?"}},
      {"out*.csv", WindowsNameTrouble{Kind::kCharacter, "*"}},
      {"a<b>.csv", WindowsNameTrouble{Kind::kCharacter, "<"}},
      {"a|b.csv", WindowsNameTrouble{Kind::kCharacter, "|"}},
      {"\"out\".csv", WindowsNameTrouble{Kind::kCharacter, "\""}},
      // Ordinary names: devices only as the last element's whole base name.
      {"out.csv", std::nullopt},
      {"C:\\data\\out.csv", std::nullopt},
      {"C:out.csv", std::nullopt},  // drive-relative: the current folder of drive C:
      {"x:y.csv", std::nullopt},    // likewise, drive X:
      {"c:/nul/out.csv", std::nullopt},
      {"nul/out.csv", std::nullopt},
      {"null.csv", std::nullopt},
      {"nul_.csv", std::nullopt},
      {"anul.csv", std::nullopt},
      {" nul.csv", std::nullopt},
      {"COM10.csv", std::nullopt},
      {"LPT.csv", std::nullopt},
      {"COM\u00b4.csv", std::nullopt},
      {"CONOUT.csv", std::nullopt},
      {"console.csv", std::nullopt},
      {"\\\\?\\C:\\data\\out.csv", std::nullopt},
      {"\\\\server\\share\\out.csv", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindWindowsNameTrouble(c.path), c.trouble) << c.path;
  }
}

}  // namespace
}  // namespace varnholt::path
