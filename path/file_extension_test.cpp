/*
 * Runs FileExtension over a table of paths and compares each result with the exact text expected,
 * so dots in folder names, a trailing dot and both separators are all pinned down.
 */
#include "path/file_extension.h"

#include <gtest/gtest.h>

namespace varnholt::path {
namespace {

TEST(FileExtensionTest, FromTheLastDotOfTheLastElement) {
  struct Case {
    std::string_view path, extension;
  } cases[] = {
      {"out.csv", ".csv"},
      {"dir/out.tar.csv", ".csv"},
      {".csv", ".csv"},
      {"out.csv.", "."},
      {"out", ""},
      {"data.csv\\out", ""},
      {"data.old/numbers", ""},
      {"C:\\in\\list.TXT", ".TXT"},
      {"", ""},
      {"a.b/", ""},
      {"C:.csv", ".csv"},
      {"file.тхт", ".тхт"},
  };
  for (const auto& c : cases) EXPECT_EQ(FileExtension(c.path), c.extension) << c.path;
}

}  // namespace
}  // namespace varnholt::path
