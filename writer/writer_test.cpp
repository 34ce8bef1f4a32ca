/*
 * Calls Write with lists already in memory and reads the file back from disk. One record with
 * awkward values pins down the CSV text, quoting included, and the other tests cover replacing an
 * old file, refusing an empty list, and the wording and cause of errors.
 */
#include "writer/writer.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "testing/system_reasons.h"
#include "testing/temp_dir.h"

namespace varnholt::writer {
namespace {

using record::PhoneTraceResponse;

// Opened in binary so that line ends are compared as they are on disk. A file that cannot be
// opened reads as an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// A value for every column, several chosen for a quoting rule: a comma, quotes, a leading space
// and a line break each force quotes round the field.
PhoneTraceResponse FullRecord() {
  PhoneTraceResponse r;
  r.Data.Exist = true;
  r.Data.Valid = true;
  r.Data.Legit = false;
  r.Data.Status = {"active", "ported"};
  r.Data.Type = "mobile";
  r.Data.Value = "+79001234567";
  r.Data.Normalized = "79001234567";
  r.Data.Checkstamp = "2026-12-01T10:00:00Z";
  // A third has no exact float, so the row shows how many digits are printed: 0.33333334.
  r.Data.Cost = 1.0f / 3.0f;
  r.Country = "Russia";
  r.CountryCode = "RU";
  r.Carrier.Name = "MTS, PJSC";
  r.Carrier.Net = "say \"hi\"";
  r.Carrier.MCC = "250";
  r.Carrier.MNC = "01";
  r.LineType = " mobile";
  r.TimeZones = {"Europe/Moscow"};
  r.Region = "line\nbreak";
  r.Messengers.WhatsApp = true;
  return r;
}

constexpr std::string_view kHeader =
    "Data_Exist,Data_Valid,Data_Legit,Data_Status,Data_Type,Data_Value,Data_Normalized,Data_Checkstamp,"
    "Data_Cost,Country,CountryCode,Carrier_Name,Carrier_Net,Carrier_MCC,Carrier_MNC,LineType,TimeZones,"
    "Region,Messengers_WhatsApp\n";

TEST(WriterTest, WritesHeaderAndOneRowPerRecord) {
  testing::TempDir dir;
  std::string path = dir.File("out.csv");
  // The default record after the full one shows that nothing of the first row is carried into the
  // second.
  ASSERT_FALSE(Write({FullRecord(), PhoneTraceResponse{}}, path).IsError());
  std::string expected(kHeader);
  expected +=
      "true,true,false,\"[active,ported]\",mobile,+79001234567,79001234567,2026-12-01T10:00:00Z,0.33333334,"
      "Russia,RU,\"MTS, PJSC\",\"say \"\"hi\"\"\",250,01,\" mobile\",[Europe/Moscow],\"line\nbreak\",true\n";
  expected += "false,false,false,[],,,,,0,,,,,,,,[],,false\n";
  EXPECT_EQ(ReadFile(path), expected);
}

TEST(WriterTest, ReplacesAnExistingFile) {
  testing::TempDir dir;
  // Far longer than the 267 bytes that replace it, so a file written over without being cut would
  // keep a tail of x.
  std::string path = dir.Write("out.csv", std::string(100000, 'x'));
  ASSERT_FALSE(Write({PhoneTraceResponse{}}, path).IsError());
  EXPECT_EQ(ReadFile(path), std::string(kHeader) + "false,false,false,[],,,,,0,,,,,,,,[],,false\n");
}

TEST(WriterTest, EmptyListTouchesNoFile) {
  testing::TempDir dir;
  std::string kept = dir.Write("kept.csv", "old content");
  auto written = Write({}, kept);
  ASSERT_TRUE(written.IsError());
  EXPECT_EQ(written.GetError().Text(), "empty slice");
  EXPECT_EQ(ReadFile(kept), "old content");
  // The same refusal where no file exists: none may be created.
  EXPECT_TRUE(Write({}, dir.File("new.csv")).IsError());
  EXPECT_FALSE(std::filesystem::exists(dir.File("new.csv")));
}

TEST(WriterTest, Failures) {
  testing::TempDir dir;
  std::vector<PhoneTraceResponse> one(1);
  // The first record alone overflows a write block: the failure surfaces on it, row 0.
  std::vector<PhoneTraceResponse> huge(1);
  // Row 0 starts at byte 223 and runs past 100,000, so the write that fails falls within it.
  huge[0].Region.assign(100000, 'r');
  // The records are held by pointer, so the huge list is not copied into the table.
  struct Case {
    const char* name;
    const std::vector<PhoneTraceResponse>* records;
    std::string path;
    std::string text;
    std::string cause;
  } cases[] = {
      {"missing folder", &one, dir.File("missing/out.csv"),
       "failed to create file: open " + dir.File("missing/out.csv") + ": " + testing::MissingFolderReason(),
       "open " + dir.File("missing/out.csv") + ": " + testing::MissingFolderReason()},
      {"folder as file", &one, dir.Path().string(),
       "failed to create file: open " + dir.Path().string() + ": " + testing::DirectoryReason(),
       "open " + dir.Path().string() + ": " + testing::DirectoryReason()},
      // Small output waits in the buffer: only the final flush can report it.
      {"full disk, small", &one, "/dev/full", "failed to write file: write /dev/full: " + testing::DiskFullReason(),
       "write /dev/full: " + testing::DiskFullReason()},
      {"full disk, large", &huge, "/dev/full", "failed to write row 0: write /dev/full: " + testing::DiskFullReason(),
       "write /dev/full: " + testing::DiskFullReason()},
  };
  for (const auto& c : cases) {
    auto written = Write(*c.records, c.path);
    ASSERT_TRUE(written.IsError()) << c.name;
    EXPECT_EQ(written.GetError().Text(), c.text) << c.name;
    ASSERT_NE(written.GetError().Cause(), nullptr) << c.name;
    // The cause is the text without its "failed to" prefix: the operation, the path as given and
    // the system's reason.
    EXPECT_EQ(written.GetError().Cause()->Text(), c.cause) << c.name;
  }
}

}  // namespace
}  // namespace varnholt::writer
