/*
 * Exercises file reading, rewinding, truncating creation and error texts against real files, with
 * a fresh temporary directory in each test that touches the disk. Results are checked for an error
 * before their value is used wherever a failure is plausible. Preprocessor branches hold the
 * expectations that differ between Windows and POSIX, such as whether a directory opens at all.
 */
#include "platform/file.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/system_error.h"
#else
#include <sys/stat.h>
#endif

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace varnholt::platform {
namespace {

TEST(FileTest, ReadWholeFileReturnsEveryByte) {
  testing::TempDir dir;
  // 12305 bytes, so the content ends partway through a 4096-byte block; the NUL in front would cut
  // short anything that treats it as a C string.
  std::string big(3 * 4096 + 17, 'x');
  big[0] = '\0';
  big.back() = '\xff';
  EXPECT_EQ(ReadWholeFile(dir.Write("big", big)).Value(), big);
  EXPECT_EQ(ReadWholeFile(dir.Write("empty", "")).Value(), "");
}

TEST(FileTest, ErrorsNameTheOperationThePathAndTheReason) {
  testing::TempDir dir;
  auto missing = OpenForReading(dir.File("nope"));
  ASSERT_TRUE(missing.IsError());
  // POSIX opens a directory for reading and fails only at the first read, so this has to go
  // through a read to get an error.
  auto directory = ReadWholeFile(dir.Path().string());
  ASSERT_TRUE(directory.IsError());
#ifdef _WIN32  // the system's sentences; Windows refuses to open a directory at all
  EXPECT_EQ(missing.GetError().Text(), "open " + dir.File("nope") + ": " + SystemErrorText(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(directory.GetError().Text(), "open " + dir.Path().string() + ": " + SystemErrorText(ERROR_ACCESS_DENIED));
#else
  EXPECT_EQ(missing.GetError().Text(), "open " + dir.File("nope") + ": No such file or directory");
  EXPECT_EQ(directory.GetError().Text(), "read " + dir.Path().string() + ": Is a directory");
#endif
}

TEST(FileTest, OnlyARegularFileReadsAgainAfterRewind) {
  testing::TempDir dir;
  auto file = OpenForReading(dir.Write("f", "abc"));
  ASSERT_FALSE(file.IsError());
  EXPECT_TRUE(file.Value().IsRegular());
  char bytes[8];
  ASSERT_EQ(file.Value().Read(bytes, sizeof bytes).Value(), 3u);
  // Zero bytes proves the position is at the end, so the next three can only come from the rewind.
  ASSERT_EQ(file.Value().Read(bytes, sizeof bytes).Value(), 0u);
  ASSERT_FALSE(file.Value().Rewind().IsError());
  ASSERT_EQ(file.Value().Read(bytes, sizeof bytes).Value(), 3u);
  EXPECT_EQ(std::string_view(bytes, 3), "abc");
#ifndef _WIN32  // a device and a folder: what a reader must not take for a file it may read twice
  for (const std::string& other : {std::string("/dev/null"), dir.Path().string()}) {
    auto opened = OpenForReading(other);
    ASSERT_FALSE(opened.IsError()) << other;
    EXPECT_FALSE(opened.Value().IsRegular()) << other;
  }
#endif
}

TEST(FileTest, CreateTruncatedReplacesContentAndSetsBitsOnlyWhenNew) {
#ifdef _WIN32
  GTEST_SKIP() << "permission bits are a POSIX matter; FileWindowsTest covers the ordinary writable file Windows gets";
#else
  testing::TempDir dir;
  // A umask of 077 would turn 0640 into 0600 and hide which call set the bits.
  mode_t previous = umask(0);
  {
    auto file = CreateTruncated(dir.File("f"), 0640);
    ASSERT_FALSE(file.IsError());
    ASSERT_FALSE(file.Value().Write("longer content").IsError());
  }
  {
    // Shorter content and another mode: without truncation the file would read "shortr content",
    // and reapplied bits would show as 0600.
    auto file = CreateTruncated(dir.File("f"), 0600);
    ASSERT_FALSE(file.IsError());
    ASSERT_FALSE(file.Value().Write("short").IsError());
    ASSERT_FALSE(file.Value().Close().IsError());
  }
  umask(previous);
  EXPECT_EQ(dir.Read("f"), "short");
  struct stat info {};
  ASSERT_EQ(stat(dir.File("f").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
#endif
}

}  // namespace
}  // namespace varnholt::platform
