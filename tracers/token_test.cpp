#include "tracers/token.h"

#include <filesystem>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "testing/system_reasons.h"
#include "testing/temp_dir.h"

namespace varnholt::tracers {
namespace {

class TokenTest : public ::testing::Test {
 protected:
  testing::TempDir dir_;
  testing::ScopedCurrentDir cwd_{dir_.Path()};
};

TEST_F(TokenTest, GetReadsTheFileExactly) {
  struct Case {
    const char* name;
    std::string content;
  } cases[] = {
      {"plain", "alice:s3cr3t"},
      {"line feed kept", "alice:s3cr3t\n"},
      {"crlf kept", "alice:s3cr3t\r\n"},
      {"bom kept", "\xEF\xBB\xBF" "alice:s3cr3t"},
      {"spaces kept", "  \t "},
      {"binary bytes kept", std::string("a\0b\xff", 4)},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    dir_.Write("token.txt", c.content);
    EXPECT_EQ(Get(), c.content) << c.name;
  }
}

TEST_F(TokenTest, GetIsEmptyWhenThereIsNoReadableFile) {
  EXPECT_EQ(Get(), "") << "missing";
  std::filesystem::create_directory(dir_.Path() / "token.txt");
  EXPECT_EQ(Get(), "") << "directory";
}

TEST_F(TokenTest, StoreThenGetRoundTripsWithNothingAdded) {
  ASSERT_FALSE(Store("a much longer token than the next one").IsError());
  ASSERT_FALSE(Store("u:t").IsError());
  EXPECT_EQ(dir_.Read("token.txt"), "u:t");
  EXPECT_EQ(Get(), "u:t");
  ASSERT_FALSE(Store("").IsError());
  EXPECT_TRUE(std::filesystem::exists(dir_.Path() / "token.txt"));
  EXPECT_EQ(std::filesystem::file_size(dir_.Path() / "token.txt"), 0u);
  EXPECT_EQ(Get(), "");
}

TEST_F(TokenTest, NewFileIsOwnerOnly) {
#ifdef _WIN32
  GTEST_SKIP() << "owner-only bits are a POSIX matter; on Windows the token file is an ordinary writable one";
#else
  mode_t previous = umask(0);
  auto stored = Store("u:t");
  umask(previous);
  ASSERT_FALSE(stored.IsError());
  struct stat info {};
  ASSERT_EQ(stat("token.txt", &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
#endif
}

TEST_F(TokenTest, StoreFailsWithTheFileSystemsErrorNamingTheFile) {
#ifndef _WIN32
  if (geteuid() != 0) {  // root ignores permission bits; the directory case below still runs

    dir_.Write("token.txt", "old");
    std::filesystem::permissions(dir_.Path() / "token.txt", std::filesystem::perms::owner_read);
    auto stored = Store("new");
    ASSERT_TRUE(stored.IsError());
    EXPECT_EQ(stored.GetError().Text(), "open token.txt: Permission denied");
    EXPECT_EQ(Get(), "old");
    std::filesystem::remove(dir_.Path() / "token.txt");
  }
#endif
  std::filesystem::create_directory(dir_.Path() / "token.txt");
  auto stored = Store("new");
  ASSERT_TRUE(stored.IsError());
  EXPECT_EQ(stored.GetError().Text(), "open token.txt: " + testing::DirectoryReason());
  EXPECT_EQ(stored.GetError().Cause(), nullptr);
}

TEST_F(TokenTest, EachWorkingDirectoryHasItsOwnFile) {
  ASSERT_FALSE(Store("here").IsError());
  testing::TempDir other;
  testing::ScopedCurrentDir in_other(other.Path());
  EXPECT_EQ(Get(), "");
}

}  // namespace
}  // namespace varnholt::tracers
