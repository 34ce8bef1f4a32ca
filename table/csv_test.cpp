/*
 * Pins down ParseCsv on bytes held in memory and csvget on real files: which first fields come
 * back, and the exact text of each failure. The two tables of cases are run the same way, each
 * input being read again at each size in kChunks, because the result must not depend on where one
 * read ends and the next begins. A read gives either the whole list or one error, so no test
 * expects part of a list. The tests share only constants and can run in any order.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "table/readers.h"
#include "testing/byte_sources.h"
#include "testing/system_reasons.h"
#include "testing/temp_dir.h"

namespace varnholt::table {
namespace {

// One-byte reads put a boundary between any two bytes, such as a carriage return and its line feed
// or the two quotes of an escaped quote. The last value is the largest size_t, which leaves the
// input uncut.
constexpr std::size_t kChunks[] = {1, 2, 3, 7, 4096, static_cast<std::size_t>(-1)};

// Three bytes, and columns are counted in bytes, so a quote right after the mark is reported at
// column 4.
const std::string kBom = "\xEF\xBB\xBF";

// A digit is neither separator, quote nor line end, so these bytes add length to a field and
// nothing else. The count goes in parentheses because braces would pick the initializer-list
// constructor.
std::string Bytes(std::size_t count) { return std::string(count, '7'); }

// The rules behind the cases: blank lines between records give no entry, while a record with an
// empty first field gives an empty one. A carriage return is dropped only before a line feed or at
// the very end of the input; elsewhere it is data. Inside quotes a doubled quote becomes one, and
// a carriage return with its line feed becomes a plain line feed.
TEST(CsvTest, KeepsTheFirstFieldOfEveryRecordExactly) {
  struct Case {
    const char* name;
    // The size cases count the whole record, quotes and line ends included: 65533 digits plus 3
    // bytes make 65536, and so do 1 + 65528 + 2 + 5 for the quoted record. A last record without a
    // line feed may hold one byte less, 65535.
    std::string input;
    NumberList entries;
  } cases[] = {
      {"header is an entry", "phone;name\n111;A\n222;B\n", {"phone", "111", "222"}},
      {"empty file", "", {}},
      {"only empty lines", "\n\r\n\n\r", {}},
      {"no line end at the end", "111;A\n222;B", {"111", "222"}},
      {"crlf line ends", "111;A\r\n222;B\r\n", {"111", "222"}},
      {"final carriage return dropped", "111\r", {"111"}},
      {"other carriage returns are data", "1\r1;x\n\r;\r\n", {"1\r1", "\r"}},
      {"empty first field", ";x\n", {""}},
      {"empty last field", "a;\nb;c", {"a", "b"}},
      {"spaces kept", "  \n a ", {"  ", " a "}},
      {"comma is data", "1,2;3", {"1,2"}},
      {"bom kept", kBom + "111;x\n222;y", {kBom + "111", "222"}},
      {"quoted", "\"+7 900\";x", {"+7 900"}},
      {"quoted empty", "\"\"\n\"\"\"\"", {"", "\""}},
      {"quoted with semicolons, quotes and line ends", "\"a;b\"\"c\r\nd\";x\nz;y", {"a;b\"c\nd", "z"}},
      {"quoted field ends at the end of the file", "\"a\"", {"a"}},
      {"quoted later field dropped", "a;\"b;\nc\"\r\nd;\"\"", {"a", "d"}},
      {"empty lines inside a quoted field kept", "\"a\n\n\r\nb\"", {"a\n\n\nb"}},
      {"longest record with a line feed", Bytes(65533) + ";x\nz;y", {Bytes(65533), "z"}},
      {"longest last record", "a\n" + Bytes(65535), {"a", Bytes(65535)}},
      {"longest record spanning lines, crlf counted", "\"" + Bytes(65528) + "\r\n\";x\r\n", {Bytes(65528) + "\n"}},
  };
  for (const auto& c : cases) {
    for (std::size_t chunk : kChunks) {
      testing::MemorySource source(c.input, chunk);
      auto list = ParseCsv(source, "n.csv");
      // ASSERT leaves the test here, so Value() is not asked of a failed result.
      ASSERT_FALSE(list.IsError()) << c.name << ": " << list.GetError().Text();
      EXPECT_EQ(list.Value(), c.entries) << c.name << ", chunk " << chunk;
    }
  }
}

TEST(CsvTest, FailsWholeWithTheRecordsPosition) {
  struct Case {
    const char* name;
    // The size cases sit just past the longest accepted records: 1 + 65529 + 2 + 5 is 65537 bytes
    // for the quoted one, and an unended last line already fails at 65536, here 65535 digits and a
    // semicolon.
    std::string input;
    // The whole text is compared. Only the length errors carry the read prefix with the file's
    // name; parse and field count errors start with the position.
    std::string error;
  } cases[] = {
      {"fewer fields", "111\n222;B\n", "record on line 2: wrong number of fields"},
      {"more fields after a good record", "a;b\nc;d\ne;f;g", "record on line 3: wrong number of fields"},
      {"skipped lines are counted", "a\n\n\r\nb;c\n", "record on line 4: wrong number of fields"},
      {"record starts where its quoted field starts", "a;b\n\"x\ny\"\n", "record on line 2: wrong number of fields"},
      {"bare quote", "ab\"c\n", "parse error on line 1, column 3: bare \" in non-quoted-field"},
      {"bare quote in a later field", "a;b;c\"d", "parse error on line 1, column 6: bare \" in non-quoted-field"},
      {"space before a quote", "1;2\n \"a\";b", "parse error on line 2, column 2: bare \" in non-quoted-field"},
      {"bom before a quote", kBom + "\"111\";x", "parse error on line 1, column 4: bare \" in non-quoted-field"},
      {"bare quote after skipped lines", "\n\nab\"c", "parse error on line 3, column 3: bare \" in non-quoted-field"},
      {"bare quote on a later line of the record", "\"a\nb\";x\"y\n",
       "record on line 1; parse error on line 2, column 5: bare \" in non-quoted-field"},
      {"text after a closing quote", "\"ab\"x;y",
       "parse error on line 1, column 4: extraneous or missing \" in quoted-field"},
      {"quote after an escaped quote", "\"a\"\"\"x",
       "parse error on line 1, column 5: extraneous or missing \" in quoted-field"},
      {"closing quote on a later line", "\"ab\r\ncd\"x\n",
       "record on line 1; parse error on line 2, column 3: extraneous or missing \" in quoted-field"},
      {"end of file in a quoted field", "\"abc",
       "parse error on line 1, column 5: extraneous or missing \" in quoted-field"},
      {"end of file after an escaped quote", "\"a\"\"",
       "parse error on line 1, column 5: extraneous or missing \" in quoted-field"},
      {"end of file after a line end in a quoted field", "\"abc\n",
       "parse error on line 1, column 6: extraneous or missing \" in quoted-field"},
      {"crlf counts as one byte", "\"abc\r\n",
       "parse error on line 1, column 6: extraneous or missing \" in quoted-field"},
      {"final carriage return is no line", "\"abc\n\r",
       "parse error on line 1, column 6: extraneous or missing \" in quoted-field"},
      {"end of file on a later line", "x;\"ab\ncd",
       "record on line 1; parse error on line 2, column 3: extraneous or missing \" in quoted-field"},
      {"end of file after blank lines", "ok\n\"a\n\n",
       "record on line 2; parse error on line 3, column 2: extraneous or missing \" in quoted-field"},
      {"parse error wins over the field count", "a;b\n\"c\nd\";e\nf\"",
       "parse error on line 4, column 2: bare \" in non-quoted-field"},
      {"line beyond the limit", "a\n\n" + Bytes(65536) + "\nb",
       "read n.csv: record on line 3 is longer than 65536 bytes"},
      {"last line at the limit", "a;b\n" + Bytes(65535) + ";",
       "read n.csv: record on line 2 is longer than 65536 bytes"},
      {"far beyond the limit", Bytes(300000) + ";x", "read n.csv: record on line 1 is longer than 65536 bytes"},
      {"the limit wins over a bare quote in the same line", "ab\"" + Bytes(70000),
       "read n.csv: record on line 1 is longer than 65536 bytes"},
      {"quoted field whose lines add up beyond the limit", "a;b\n\"" + Bytes(65529) + "\r\n\";x\r\n",
       "read n.csv: record on line 2 is longer than 65536 bytes"},
      {"later line of a quoted field beyond the limit", "x;\"a\n" + Bytes(65536) + "\"\n",
       "read n.csv: record on line 1 is longer than 65536 bytes"},
  };
  for (const auto& c : cases) {
    for (std::size_t chunk : kChunks) {
      testing::MemorySource source(c.input, chunk);
      auto list = ParseCsv(source, "n.csv");
      ASSERT_TRUE(list.IsError()) << c.name << ", chunk " << chunk;
      EXPECT_EQ(list.GetError().Text(), c.error) << c.name << ", chunk " << chunk;
    }
  }
}

// The bytes break off inside the third record. Taken for the end of the input, 33 would be a
// record with one field instead of two and give a field count error, so the expected text also
// shows that a failure is told apart from an end. The source's text comes through unchanged, with
// no second prefix.
TEST(CsvTest, ReadFailureLosesTheWholeList) {
  testing::FailingSource source("111;a\n222;b\n33", "read n.csv: Input/output error");
  auto list = ParseCsv(source, "n.csv");
  ASSERT_TRUE(list.IsError());
  EXPECT_EQ(list.GetError().Text(), "read n.csv: Input/output error");
}

TEST(CsvTest, FileErrorsAreThePlatformsTexts) {
  testing::TempDir dir;
  std::string missing = dir.File("missing.csv");
  auto list = csvget(missing);
  ASSERT_TRUE(list.IsError());
  EXPECT_EQ(list.GetError().Text(), "open " + missing + ": " + testing::MissingFileReason());

  std::string folder = dir.File("folder.csv");
  std::filesystem::create_directory(folder);
  list = csvget(folder);
  ASSERT_TRUE(list.IsError());
#ifdef _WIN32  // Windows refuses to open a directory at all
  EXPECT_EQ(list.GetError().Text(), "open " + folder + ": " + testing::DirectoryReason());
#else
  // Here a directory can be opened, and the error comes from the first read. It is not a regular
  // file, so LineCountHint passes over it without reading.
  EXPECT_EQ(list.GetError().Text(), "read " + folder + ": Is a directory");
#endif
}

// Goes through the file path rather than ParseCsv alone: the lines are counted first and the file
// rewound, so a lost rewind would show here as an empty list. The byte order mark stays on the
// header entry, and spaces around a number are kept.
TEST(CsvTest, ReadsAFileWithBomCrlfAndAFieldSpanningLines) {
  auto list = csvget(testing::SourcePath("table/testdata/bom_crlf.csv"));
  ASSERT_FALSE(list.IsError()) << list.GetError().Text();
  EXPECT_EQ(list.Value(), (NumberList{kBom + "phone", "+79001234567", "+7 900\n123", " 8 800 "}));
}

}  // namespace
}  // namespace varnholt::table
