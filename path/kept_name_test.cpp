/*
 * Checks the two ways of naming kept rows and the split of a path into folder and name, all as
 * plain text. The folder cases pass the Windows switch explicitly, so both rules are tested
 * whatever the platform.
 */
#include "path/kept_name.h"

#include <gtest/gtest.h>

namespace varnholt::path {
namespace {

TEST(KeptNameTest, TheOutputsNameWithPartialThenANumber) {
  struct Case {
    std::string_view output;
    unsigned number;
    std::string_view kept;
  } cases[] = {
      {"out.csv", 1, "out.partial.csv"},
      {"out.csv", 2, "out.partial-2.csv"},
      {"out.csv", 10, "out.partial-10.csv"},
      {"папка/итог.csv", 1, "папка/итог.partial.csv"},
      {"C:\\x\\r.tar.csv", 3, "C:\\x\\r.tar.partial-3.csv"},
      {".csv", 1, ".partial.csv"},
      {"out.partial.csv", 1, "out.partial.partial.csv"},
  };
  for (const auto& c : cases) EXPECT_EQ(KeptName(c.output, c.number), c.kept) << c.output << " " << c.number;
}

TEST(KeptNameTest, AShortNameOfTheRunsStart) {
  const CivilTime started{2026, 3, 7, 9, 5, 1};
  EXPECT_EQ(ShortKeptName(started, 1), "varnholt-partial-20260307-090501.csv");
  EXPECT_EQ(ShortKeptName(started, 2), "varnholt-partial-20260307-090501-2.csv");
  // The padding sets a least width and cuts nothing: year 12345 stays whole, so the date part
  // grows to nine digits, and second 60 is written as given.
  EXPECT_EQ(ShortKeptName({12345, 12, 31, 23, 59, 60}, 1), "varnholt-partial-123451231-235960.csv");
}

TEST(KeptNameTest, WhereTheFolderEnds) {
  struct Case {
    std::string_view path;
    std::string_view posix_folder, windows_folder;
  } cases[] = {
      {"out.csv", "", ""},
      {"dir/out.csv", "dir/", "dir/"},
      {"/out.csv", "/", "/"},
      {"a/b/c.csv", "a/b/", "a/b/"},
      {"dir\\out.csv", "", "dir\\"},
      {"C:out.csv", "", "C:"},
      {"C:\\x/y\\out.csv", "C:\\x/", "C:\\x/y\\"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FolderPart(c.path, false), c.posix_folder) << c.path;
    EXPECT_EQ(FolderPart(c.path, true), c.windows_folder) << c.path;
    // Joined again, the two parts must give back the path with nothing lost or doubled: "C:" and
    // "out.csv" for "C:out.csv".
    EXPECT_EQ(std::string(FolderPart(c.path, true)) + std::string(NamePart(c.path, true)), c.path);
  }
}

}  // namespace
}  // namespace varnholt::path
