#include "table/table.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/system_reasons.h"
#include "testing/temp_dir.h"

namespace varnholt::table {
namespace {

class GetTest : public ::testing::Test {
 protected:
  GetTest() {
    // Distinct base names: on Windows, names differing in case only are one file.
    dir_.Write("numbers.CSV", "111;a\n222;b\n");
    dir_.Write("single.Csv", "111;a\n");
    dir_.Write("numbers.TXT", "111;a\n222\n");
    dir_.Write("archive.tar.csv", "333\n");
    dir_.Write(".csv", "444\n");
    dir_.Write("list.\xC3\x84TXT", "x\n");  // "Ä": lower-cased to "ä", so no reader
    std::filesystem::create_directory(dir_.Path() / "data.old");
    dir_.Write("data.old/numbers", "555\n");
  }

  testing::TempDir dir_;
  testing::ScopedCurrentDir cwd_{dir_.Path()};
};

TEST_F(GetTest, ChoosesTheReaderByTheLowerCasedExtensionOfTheTrimmedPath) {
  struct Case {
    const char* path;
    std::vector<std::string> entries;
  } cases[] = {
      {"numbers.CSV", {"111", "222"}},
      {"single.Csv", {"111"}},
      {"numbers.TXT", {"111;a", "222"}},
      {"archive.tar.csv", {"333"}},
      {".csv", {"444"}},
      {"  numbers.TXT\n", {"111;a", "222"}},
      {"\t\xC2\xA0single.Csv\xE3\x80\x80\r\n", {"111"}},  // no-break and ideographic spaces
  };
  for (const auto& c : cases) {
    auto list = Get(c.path);
    ASSERT_FALSE(list.IsError()) << c.path << ": " << list.GetError().Text();
    EXPECT_EQ(list.Value(), c.entries) << c.path;
  }
}

TEST_F(GetTest, RefusesOtherExtensionsWithoutOpeningTheFile) {
  struct Case {
    const char* path;
    const char* error;
  } cases[] = {
      {"book.xlsx", "XLSX format support not implemented yet. Please convert to CSV or TXT"},
      {"book.XLS", "XLS format support not implemented yet. Please convert to CSV or TXT"},
      {" sheet.ods ", "ODS format support not implemented yet. Please convert to CSV or TXT"},
      {"data.old/numbers", "unsupported file type: "},
      {"data.old\\numbers", "unsupported file type: "},
      {"list.", "unsupported file type: ."},
      {"list.DOCX", "unsupported file type: .docx"},
      {"list.\xC3\x84TXT", "unsupported file type: .\xC3\xA4txt"},
      {"numbers.csv.bak", "unsupported file type: .bak"},
      {"", "unsupported file type: "},
  };
  for (const auto& c : cases) {
    auto list = Get(c.path);
    ASSERT_TRUE(list.IsError()) << c.path;
    EXPECT_EQ(list.GetError().Text(), c.error) << c.path;
  }
}

TEST_F(GetTest, OpenErrorNamesTheTrimmedPath) {
  auto list = Get(" \nmissing.csv\t");
  ASSERT_TRUE(list.IsError());
  EXPECT_EQ(list.GetError().Text(), "open missing.csv: " + testing::MissingFileReason());
  list = Get("\xC2\xA0missing.txt ");
  ASSERT_TRUE(list.IsError());
  EXPECT_EQ(list.GetError().Text(), "open missing.txt: " + testing::MissingFileReason());
}

TEST_F(GetTest, ReadsAFixtureByAnAbsolutePath) {
  auto list = Get(testing::SourcePath("table/testdata/crlf.txt"));
  ASSERT_FALSE(list.IsError()) << list.GetError().Text();
  EXPECT_EQ(list.Value().size(), 4u);
}

}  // namespace
}  // namespace varnholt::table
