/*
 * Drives a ResultFile from Open through Take or TakeElement to Commit against real files, then
 * compares the bytes on disk, the error text and the names left in the folder with what was
 * expected. Records are mostly default ones, which give rows of one fixed length, so a byte offset
 * can be turned into a row number by arithmetic. Failures come from the system itself: missing or
 * protected folders, /dev/full, a file size limit, and a small tmpfs mounted in a forked child
 * that reports back through a pipe. The tests that need POSIX calls are left out on Windows.
 */
#include "writer/result_file.h"

#ifndef _WIN32
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "testing/system_reasons.h"
#include "testing/temp_dir.h"
#ifndef _WIN32
#include "testing/write_protect.h"
#endif

namespace varnholt::writer {
namespace {

using record::PhoneTraceResponse;

// 223 bytes with its newline. The row numbers expected further down are worked out from this
// length, so a column added to the record must be added here too.
constexpr std::string_view kHeader =
    "Data_Exist,Data_Valid,Data_Legit,Data_Status,Data_Type,Data_Value,Data_Normalized,Data_Checkstamp,"
    "Data_Cost,Country,CountryCode,Carrier_Name,Carrier_Net,Carrier_MCC,Carrier_MNC,LineType,TimeZones,"
    "Region,Messengers_WhatsApp\n";
// The row of a default record, 44 bytes with its newline. Both lists print as [] and the cost as
// 0, while empty strings leave nothing between their commas.
constexpr std::string_view kEmptyRow = "false,false,false,[],,,,,0,,,,,,,,[],,false\n";

// The whole file expected for count default records: 223 + 44 * count bytes, so 3 records make
// 355.
std::string Rows(std::size_t count) {
  std::string rows(kHeader);
  for (std::size_t i = 0; i < count; ++i) rows += kEmptyRow;
  return rows;
}

// The plain run: open, take, commit. An error from Open is returned before a record is taken. The
// file has no folder but the output's to go on in, so a write failure here ends in an error from
// Commit.
ErrorOr<void> WriteRows(const std::string& path, std::size_t count) {
  ResultFile file(path);
  TRY(file.Open());
  for (std::size_t i = 0; i < count; ++i) file.Take(PhoneTraceResponse{});
  return file.Commit();
}

// Sorted because a directory iterator gives its entries in no fixed order. A leftover file shows
// up whatever it is called.
std::vector<std::string> Names(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Every way a result can end, and what it leaves: the output exactly as before
// unless the run succeeded, and never a stray file beside it.
TEST(ResultFileTest, TheOutputIsReplacedOnlyByACompleteFile) {
  testing::TempDir dir;
  std::filesystem::create_directory(dir.Path() / "out");
  // 10,011 bytes, longer than the 355 of a three-row result, so an overwrite that left the old
  // tail in place would show.
  const std::string old_content = "old,result\n" + std::string(10000, 'x');
  struct Case {
    const char* name;
    bool existing;        // an old result is there
    std::size_t records;  // records the trace gave
    bool commit;          // the trace succeeded
    std::string error;    // empty: success
  } cases[] = {
      {"new file", false, 3, true, ""},
      {"replaces an old one", true, 3, true, ""},
      {"large result", true, 20000, true, ""},
      {"no records, none before", false, 0, true, "empty slice"},
      {"no records, old one kept", true, 0, true, "empty slice"},
      {"trace failed midway, none before", false, 5000, false, ""},
      {"trace failed midway, old one kept", true, 5000, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File("out/result.csv");
    // The cases share one path, so the result of the case before has to go first. Removing a file
    // that is not there is no error.
    std::filesystem::remove(path);
    if (c.existing) dir.Write("out/result.csv", old_content);
    {
      // The inner block ends the ResultFile before the folder is looked at. Where commit is false,
      // its destructor is what has to drop the new file.
      ResultFile file(path);
      ASSERT_FALSE(file.Open().IsError());
      for (std::size_t i = 0; i < c.records; ++i) file.Take(PhoneTraceResponse{});
      if (c.commit) {
        auto committed = file.Commit();
        EXPECT_EQ(committed.IsError() ? committed.GetError().Text() : "", c.error);
      }
    }
    // Only a commit expected to succeed changes the output. "empty slice" counts as a failure
    // here, so an old file must survive it.
    const bool replaced = c.commit && c.error.empty();
    if (replaced) {
      EXPECT_EQ(dir.Read("out/result.csv"), Rows(c.records));
    } else if (c.existing) {
      EXPECT_EQ(dir.Read("out/result.csv"), old_content);
    } else {
      EXPECT_FALSE(std::filesystem::exists(path));
    }
    EXPECT_EQ(Names(dir.Path() / "out"),
              (replaced || c.existing) ? std::vector<std::string>{"result.csv"} : std::vector<std::string>{});
  }
}

// Rows made straight from elements' bytes and rows of decoded records go
// into one file in the order they came, under one header, even when the
// first element offered could not be read that way.
TEST(ResultFileTest, RowsFromElementsAndFromRecordsMakeOneFile) {
  testing::TempDir dir;
  // The same values as a default record, in the compact shape, so its row must equal kEmptyRow and
  // the file can be compared with Rows.
  const std::string element =
      R"({"data":{"exist":false,"valid":false,"legit":false,"status":[],"type":"","value":"","normalized":"",)"
      R"("checkstamp":"","cost":0},"country":"","country_code":"","carrier":{"name":"","net":"","mcc":"","mnc":""},)"
      R"("line_type":"","time_zones":[],"region":"","messengers":{"whatsApp":false}})";
  const std::string padded = element + "," + std::string(32, ' ');
  ResultFile file(dir.File("result.csv"));
  ASSERT_FALSE(file.Open().IsError());
  // A return of 0 means that no row was made and the caller must decode the element itself, which
  // the Take after it stands for.
  EXPECT_EQ(file.TakeElement(R"({"data":null})" + std::string(32, ' ')), 0u);  // left to decoding
  file.Take(PhoneTraceResponse{});
  // The count returned covers the element alone, not the comma and the spaces after it.
  EXPECT_EQ(file.TakeElement(padded), element.size());
  file.Take(PhoneTraceResponse{});
  EXPECT_EQ(file.TakeElement(padded), element.size());
  // Two elements and two records. The element that returned 0 added no row.
  EXPECT_EQ(file.Rows(), 4u);
  ASSERT_FALSE(file.Commit().IsError());
  EXPECT_EQ(dir.Read("result.csv"), Rows(4));

  // The other order: here an element, not a decoded record, has to bring out the header.
  ResultFile first_by_element(dir.File("second.csv"));
  ASSERT_FALSE(first_by_element.Open().IsError());
  EXPECT_EQ(first_by_element.TakeElement(padded), element.size());
  first_by_element.Take(PhoneTraceResponse{});
  ASSERT_FALSE(first_by_element.Commit().IsError());
  EXPECT_EQ(dir.Read("second.csv"), Rows(2));
}

TEST(ResultFileTest, CreateFailuresNameTheOutputAsGiven) {
  testing::TempDir dir;
  struct Case {
    const char* name;
    std::string path;
    std::string error;
  } cases[] = {
      {"missing folder", dir.File("missing/out.csv"),
       "failed to create file: open " + dir.File("missing/out.csv") + ": " + testing::MissingFolderReason()},
      {"a folder of that name", dir.Path().string(),
       "failed to create file: open " + dir.Path().string() + ": " + testing::DirectoryReason()},
  };
  for (const auto& c : cases) {
    auto written = WriteRows(c.path, 2);
    ASSERT_TRUE(written.IsError()) << c.name;
    EXPECT_EQ(written.GetError().Text(), c.error) << c.name;
    // The system's error stays reachable as the cause beneath the "failed to create file" wording.
    ASSERT_NE(written.GetError().Cause(), nullptr) << c.name;
  }
  // Neither failed attempt may leave a new file behind in the folder.
  EXPECT_TRUE(Names(dir.Path()).empty());
}

#ifndef _WIN32

TEST(ResultFileTest, WhatMayNotBeWrittenIsNeverReplaced) {
  testing::TempDir dir;
  {
    const std::string path = dir.Write("locked.csv", "kept");
    // Protection is tried, not assumed: where it has no effect on this user or file system, the
    // test is skipped, the second half with it.
    testing::WriteProtect locked(path);
    if (!locked.Active()) GTEST_SKIP() << "no way to protect a file here";
    auto written = WriteRows(path, 2);
    ASSERT_TRUE(written.IsError());
    EXPECT_EQ(written.GetError().Text(), "failed to create file: open " + path + ": " + locked.Reason());
    EXPECT_EQ(dir.Read("locked.csv"), "kept");
  }
  {
    std::filesystem::create_directory(dir.Path() / "shut");
    const std::string path = dir.Write("shut/out.csv", "kept");
    // The old file has to be written before its folder is protected. The file itself stays
    // writable here: it is the replacement beside it that cannot be made, and the error still
    // names the output.
    testing::WriteProtect shut((dir.Path() / "shut").string());
    if (!shut.Active()) GTEST_SKIP() << "no way to protect a folder here";
    auto written = WriteRows(path, 2);
    ASSERT_TRUE(written.IsError());
    EXPECT_EQ(written.GetError().Text(), "failed to create file: open " + path + ": " + shut.Reason());
    EXPECT_EQ(dir.Read("shut/out.csv"), "kept");
    EXPECT_EQ(Names(dir.Path() / "shut"), std::vector<std::string>{"out.csv"});
  }
}

TEST(ResultFileTest, KeepsBitsOfAnOldFileAndGivesNewOnesTheUsual) {
  testing::TempDir dir;
  const std::string old_path = dir.Write("old.csv", "x");
  // 0640 differs from the 0644 that a new file gets under the umask below, so finding it again
  // shows that the bits were carried over.
  chmod(old_path.c_str(), 0640);
  // The umask belongs to the whole process, so it is fixed for these two writes and then put back.
  // With 022 a new file asked for with 0666 gets 0644.
  const mode_t previous = umask(022);
  ASSERT_FALSE(WriteRows(old_path, 1).IsError());
  ASSERT_FALSE(WriteRows(dir.File("new.csv"), 1).IsError());
  umask(previous);
  struct stat info {};
  ASSERT_EQ(stat(old_path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  ASSERT_EQ(stat(dir.File("new.csv").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
}

TEST(ResultFileTest, ALinkIsFollowedAndADeviceWrittenInPlace) {
  testing::TempDir dir;
  std::filesystem::create_directory(dir.Path() / "real");
  dir.Write("real/target.csv", "old");
  // A relative target is resolved from the link's own folder, not from the working directory.
  std::filesystem::create_symlink("real/target.csv", dir.Path() / "link.csv");
  ASSERT_FALSE(WriteRows(dir.File("link.csv"), 2).IsError());
  EXPECT_TRUE(std::filesystem::is_symlink(dir.Path() / "link.csv"));
  EXPECT_EQ(dir.Read("real/target.csv"), Rows(2));
  EXPECT_EQ(Names(dir.Path() / "real"), std::vector<std::string>{"target.csv"});

  // A link to a file not there yet makes it, where the link points.
  std::filesystem::create_symlink("real/fresh.csv", dir.Path() / "dangling.csv");
  ASSERT_FALSE(WriteRows(dir.File("dangling.csv"), 1).IsError());
  EXPECT_EQ(dir.Read("real/fresh.csv"), Rows(1));

  // Replacing the path would put a regular file where the device was. The check for a character
  // device below shows that it was written in place.
  ASSERT_FALSE(WriteRows("/dev/null", 3).IsError());
  struct stat info {};
  ASSERT_EQ(stat("/dev/null", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
}

// A write failure names the row that a 4,096-byte buffer would have been
// writing: the one holding the first byte past the last block that went
// through. Whatever the failure, the output is as it was.
TEST(ResultFileTest, AWriteFailureNamesTheRowOfItsBlock) {
  const std::size_t header = kHeader.size();
  const std::size_t row = kEmptyRow.size();
  // The row that holds byte offset at.
  auto row_at = [&](std::size_t at) { return std::to_string((at - header) / row); };
  // Worked through: byte 4096 lies in row (4096 - 223) / 44 = 88. With a limit of 8,292 bytes two
  // blocks fit and the third fails, and the row named holds byte 12,288, the first past that
  // block: 274. With 2,000,000 bytes 488 blocks fit, and byte 489 * 4096 gives row 45516. Ten rows
  // make 663 bytes, less than a block, so only the final flush can fail.
  struct Case {
    const char* name;
    std::size_t records;
    std::uint64_t limit;  // bytes the file may hold; 0 for /dev/full
    std::string error;
  } cases[] = {
      {"full device, small result", 10, 0, "failed to write file: write /dev/full: No space left on device"},
      {"full device, result past one block", 200, 0,
       "failed to write row " + row_at(4096) + ": write /dev/full: No space left on device"},
      {"full device, large result", 60000, 0,
       "failed to write row " + row_at(4096) + ": write /dev/full: No space left on device"},
      {"room for two blocks", 60000, 2 * 4096 + 100, "failed to write row " + row_at(3 * 4096) + ": "},
      {"room for most of a large result", 60000, 2'000'000,
       "failed to write row " + row_at((2'000'000 / 4096 + 1) * 4096) + ": "},
      {"the last block alone fails", 60000, Rows(60000).size() / 4096 * 4096 + 1, "failed to write file: "},
  };
  // Keeps the last case meaningful: 60,000 rows make 2,640,223 bytes, 644 blocks and a tail of
  // 2,399. The limit lets through the blocks and one byte of the tail, so the tail must be longer
  // than that.
  ASSERT_LT(Rows(60000).size() / 4096 * 4096 + 1, Rows(60000).size());
  testing::TempDir dir;
  // A write past the file size limit raises SIGXFSZ, which ends the process by default. Ignored,
  // it lets the write fail with "File too large".
  std::signal(SIGXFSZ, SIG_IGN);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.limit == 0 ? std::string("/dev/full") : dir.File("out.csv");
    if (c.limit != 0) dir.Write("out.csv", "old");
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    if (c.limit != 0) {
      rlimit limited = saved;
      // Only the soft limit is lowered, so the old value can be restored without privileges.
      limited.rlim_cur = c.limit;
      setrlimit(RLIMIT_FSIZE, &limited);
    }
    auto written = WriteRows(path, c.records);
    // Put back before anything is checked, since the limit holds for whatever file the process
    // writes.
    setrlimit(RLIMIT_FSIZE, &saved);
    ASSERT_TRUE(written.IsError());
    EXPECT_TRUE(written.GetError().Text().starts_with(c.error)) << written.GetError().Text();
    if (c.limit != 0) {
      EXPECT_TRUE(written.GetError().Text().ends_with(": write " + path + ": File too large"))
          << written.GetError().Text();
      EXPECT_EQ(dir.Read("out.csv"), "old");
      EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"out.csv"});
    }
  }
}

// A file system with no room left: the rows go on in a file on another file
// system of the kept file's chain, the rows so far copied there first, and
// none is lost. Where the chain has no other file system, the complete rows
// written are kept and no more are taken. Shown on a small tmpfs mounted in
// a mount namespace of its own, in a child.
TEST(ResultFileTest, WithNoRoomLeftTheRowsGoOnElsewhere) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may mount a small file system";
  struct Case {
    const char* name;
    bool elsewhere;  // the chain has a folder on another file system
  } cases[] = {{"another file system", true}, {"no other file system", false}};
  // More than twice the 1,048,576 bytes of the tmpfs, so the room runs out midway.
  constexpr std::size_t kRecords = 60000;  // about 2.6 MB of rows
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    std::filesystem::create_directory(dir.Path() / "small");
    std::filesystem::create_directory(dir.Path() / "elsewhere");
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Ends the child at once with _exit, so that it neither runs the remaining tests nor
      // destroys its copy of dir, whose folder the parent still uses.
      auto send = [&](const std::string& text) {
        (void)!::write(report[1], text.data(), text.size());
        ::_exit(0);
      };
      // Making the mounts private first keeps the tmpfs from spreading back to the parent's
      // namespace.
      if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          ::mount("tmpfs", dir.File("small").c_str(), "tmpfs", 0, "size=1m") != 0) {
        send("skip: no private mount namespace with a small tmpfs here");
      }
      // Without another file system, the one folder in the chain is the output's own, which is
      // just as full.
      const std::string fallback = c.elsewhere ? dir.File("elsewhere/") : dir.File("small/");
      ResultFile file(KeptPlaces{dir.File("small/out.csv"), {{fallback, fallback, false}}, {}});
      if (file.Open().IsError()) send("skip: cannot open");
      std::size_t taken = 0;
      // Stops as the decoding side would, once Refuses turns true. When the rows go on elsewhere
      // it stays false and the loop takes them all.
      for (; taken < kRecords && !file.Refuses(); ++taken) file.Take(PhoneTraceResponse{});
      auto committed = file.Commit();
      auto kept = file.KeepAside();
      if (kept.IsError()) send("keep failed: " + kept.GetError().Text());
      // The file's size is measured here because the tmpfs exists only in the child's namespace;
      // the parent could not see a file kept on it.
      send(std::to_string(taken) + "\n" + (committed.IsError() ? committed.GetError().Text() : "") + "\n" +
           std::to_string(kept.Value().rows) + "\n" + kept.Value().path + "\n" +
           kept.Value().output_folder_refusal.value_or("-") + "\n" + std::to_string(file.Refuses()) + "\n" +
           (kept.Value().path.empty() ? "" : std::to_string(std::filesystem::file_size(kept.Value().path))));
    }
    ::close(report[1]);
    char buffer[4096];
    std::string text;
    // Reads until the child's end closes. The parent had to close its own write end first, or this
    // loop would wait forever.
    for (ssize_t count; (count = ::read(report[0], buffer, sizeof buffer)) > 0;) text.append(buffer, count);
    ::close(report[0]);
    ::waitpid(child, nullptr, 0);
    if (text.starts_with("skip: ")) GTEST_SKIP() << text.substr(6);
    std::istringstream lines(text);
    std::string taken, error, rows, path, refusal, refuses, size;
    // The order must match what the child sent. A "keep failed" message fills only the first line,
    // which leaves error empty, so the next check fails and prints the text.
    for (std::string* line : {&taken, &error, &rows, &path, &refusal, &refuses, &size}) std::getline(lines, *line);
    // Commit reports the first failure in both cases, naming the output, even when the rows were
    // carried on elsewhere and none was lost.
    EXPECT_TRUE(error.starts_with("failed to write row ")) << text;
    EXPECT_TRUE(error.ends_with(": write " + dir.File("small/out.csv") + ": No space left on device")) << text;
    if (c.elsewhere) {
      EXPECT_EQ(taken, std::to_string(kRecords));
      EXPECT_EQ(rows, std::to_string(kRecords));
      EXPECT_EQ(path, dir.File("elsewhere/out.partial.csv"));
      EXPECT_EQ(refusal, "No space left on device");
      EXPECT_EQ(refuses, "0");
      EXPECT_EQ(dir.Read("elsewhere/out.partial.csv"), Rows(kRecords));
    } else {
      EXPECT_LT(std::stoul(taken), kRecords);
      EXPECT_EQ(refuses, "1");
      EXPECT_EQ(path, dir.File("small/out.partial.csv"));
      // No refusal is given, because the kept file lies beside the output.
      EXPECT_EQ(refusal, "-");
      // The complete rows the small file system took: as many as fit.
      EXPECT_EQ(std::stoul(size), Rows(std::stoul(rows)).size());
      // At 44 bytes a row, 1 MiB holds at most 23,826 rows after the header. The bound leaves
      // slack but would catch a file cut back much too far.
      EXPECT_GT(std::stoul(size), 1'000'000u - 100'000u);
    }
  }
}

#endif  // _WIN32

}  // namespace
}  // namespace varnholt::writer
