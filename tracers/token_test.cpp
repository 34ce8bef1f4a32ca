/*
 * Exercises the token file functions on real files rather than fakes. The code under test opens a
 * bare relative name, so each test first moves the process into a temporary directory of its own.
 * Reads are checked by planting a file, folder, FIFO or link under that name, and writes by
 * looking at the bytes, permission bits and directory entries left behind. Table-driven tests
 * reuse one directory for all their rows, so a row must overwrite or clear what the row before it
 * left. The POSIX tests also change process-wide settings, the umask and the file size limit, and
 * put them back before an assertion can leave the test.
 */
#include "tracers/token.h"

#include <filesystem>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "testing/system_reasons.h"
#include "testing/temp_dir.h"
#ifndef _WIN32
#include "testing/write_protect.h"
#endif

namespace varnholt::tracers {
namespace {

// cwd_ is built from dir_.Path(), so dir_ must stay declared first. Members are destroyed in
// reverse order, which also ends cwd_ before the directory it points into.
class TokenTest : public ::testing::Test {
 protected:
  testing::TempDir dir_;
  testing::ScopedCurrentDir cwd_{dir_.Path()};
};

TEST_F(TokenTest, GetReadsTheFileExactly) {
  // Two literals are written oddly for a reason. The byte order mark stands apart from "alice"
  // because the a is a hex digit and would be taken into the \xBF escape. The binary row gives its
  // length, 4, since a string built from the bare literal would stop at the NUL and hold only "a".
  struct Case {
    const char* name;
    std::string content;
  } cases[] = {
      {"plain", "alice:s3cr3t"},
      {"line feed kept", "alice:s3cr3t\n"},
      {"crlf kept", "alice:s3cr3t\r\n"},
      {"bom kept",
       "\xEF\xBB\xBF"
       "alice:s3cr3t"},
      {"spaces kept", "  \t "},
      {"binary bytes kept", std::string("a\0b\xff", 4)},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    dir_.Write("token.txt", c.content);
    EXPECT_EQ(tracers::Get(), c.content) << c.name;
  }
}

TEST_F(TokenTest, GetIsEmptyWhenThereIsNoReadableFile) {
  EXPECT_EQ(tracers::Get(), "") << "missing";
  // The name exists now but holds no token; Get turns a refusal by GetChecked into the same empty
  // string as a missing file.
  std::filesystem::create_directory(dir_.Path() / "token.txt");
  EXPECT_EQ(tracers::Get(), "") << "directory";
}

// A token file that cannot be one is refused before anything is sent, and
// looked at without waiting: a FIFO is never read, a device never drained.
TEST_F(TokenTest, GetCheckedRefusesWhatCannotBeATokenFile) {
  const std::string not_regular = "token.txt is not a regular file";
  const std::string too_large = "token.txt is larger than 64 KiB, more than any token";
  // Exactly 65536 bytes, which must still be read. GetChecked asks for up to 65537, so the row
  // with one more "t" fills its buffer and is refused by the count of bytes really read.
  const std::string largest(kMaxTokenFileSize, 't');
  struct Case {
    const char* name;
    std::function<void()> make;
    std::string error;  // empty: read, giving content
    std::string content;
  } cases[] = {
      {"missing: no token", [] {}, "", ""},
      {"empty: no token", [&] { dir_.Write("token.txt", ""); }, "", ""},
      {"64 KiB, the most a token file holds", [&] { dir_.Write("token.txt", largest); }, "", largest},
      {"one byte more", [&] { dir_.Write("token.txt", largest + "t"); }, too_large, ""},
      {"a folder", [&] { std::filesystem::create_directory(dir_.Path() / "token.txt"); }, not_regular, ""},
#ifndef _WIN32
      {"a FIFO nobody writes", [] { ::mkfifo("token.txt", 0600); }, not_regular, ""},
      {"a link to an endless device", [] { std::filesystem::create_symlink("/dev/zero", "token.txt"); }, not_regular,
       ""},
      {"a link to a FIFO",
       [] {
         ::mkfifo("fifo", 0600);
         // The target is relative, so it is resolved from the folder holding the link, where the
         // FIFO was just made.
         std::filesystem::create_symlink("fifo", "token.txt");
       },
       not_regular, ""},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row needs the name free, or mkfifo and the create calls would fail on what the last row
    // left. remove_all deletes a link itself, not its target, and accepts a missing path.
    std::filesystem::remove_all(dir_.Path() / "token.txt");
    std::filesystem::remove_all(dir_.Path() / "fifo");
    c.make();
    auto checked = GetChecked();
    // Success is compared as an empty text, so a row expecting a refusal also fails here if the
    // file is read.
    EXPECT_EQ(checked.IsError() ? checked.GetError().Text() : "", c.error);
    if (!checked.IsError()) {
      EXPECT_EQ(checked.Value(), c.content);
    }
    // The lenient read gives the same, or no token where the checked one refuses.
    EXPECT_EQ(tracers::Get(), c.content);
  }
}

// Only a token a header can carry is read to be sent; what the file system
// refuses stays GetChecked's refusal.
TEST_F(TokenTest, GetForSendingRefusesControlCharactersButTab) {
  using Kind = TokenRefusal::Kind;
  const std::string not_a_header = "invalid header field value for \"Authorization\"";
  struct Case {
    const char* name;
    std::string content;
    std::optional<Kind> refused;
  } cases[] = {
      {"plain", "demo:token", std::nullopt},
      {"tab", "demo\t:token", std::nullopt},
      {"empty", "", std::nullopt},
      {"bytes above ASCII", "demo:\xD1\x82\xFF", std::nullopt},
      {"line feed at the end", "demo:token\n", Kind::kHeaderValue},
      {"carriage return", "demo\r:token", Kind::kHeaderValue},
      {"delete", "demo:\x7F", Kind::kHeaderValue},
      {"nul", std::string("demo\0token", 10), Kind::kHeaderValue},
  };
  // The row with bytes above ASCII guards the cast to unsigned char in GetForSending: where char
  // is signed, 0xD1 would be -47, below 0x20, and be refused as a control character.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.Write("token.txt", c.content);
    auto read = GetForSending();
    // Must be an ASSERT: once both sides agree, an error implies that c.refused holds a value, so
    // dereferencing it below is valid.
    ASSERT_EQ(read.IsError(), c.refused.has_value());
    if (read.IsError()) {
      EXPECT_EQ(read.GetError().kind, *c.refused);
      EXPECT_EQ(read.GetError().error.Text(), not_a_header);
    } else {
      EXPECT_EQ(read.Value(), c.content);
    }
  }

  std::filesystem::remove(dir_.Path() / "token.txt");
  std::filesystem::create_directory(dir_.Path() / "token.txt");
  auto folder = GetForSending();
  ASSERT_TRUE(folder.IsError());
  EXPECT_EQ(folder.GetError().kind, Kind::kFile);
  EXPECT_EQ(folder.GetError().error.Text(), "token.txt is not a regular file");
}

TEST_F(TokenTest, StoreThenGetRoundTripsWithNothingAdded) {
  ASSERT_FALSE(Store("a much longer token than the next one").IsError());
  // Shorter than the token before it, so bytes surviving from the longer one would show up in the
  // read.
  ASSERT_FALSE(Store("u:t").IsError());
  EXPECT_EQ(dir_.Read("token.txt"), "u:t");
  EXPECT_EQ(tracers::Get(), "u:t");
  // Storing an empty token leaves an empty file in place instead of removing it.
  ASSERT_FALSE(Store("").IsError());
  EXPECT_TRUE(std::filesystem::exists(dir_.Path() / "token.txt"));
  EXPECT_EQ(std::filesystem::file_size(dir_.Path() / "token.txt"), 0u);
  EXPECT_EQ(tracers::Get(), "");
}

TEST_F(TokenTest, NewFileIsOwnerOnly) {
#ifdef _WIN32
  GTEST_SKIP() << "owner-only bits are a POSIX matter; on Windows the token file is an ordinary writable one";
#else
  // With a umask of 077 even a file requested as 0666 would come out 0600, so the mask is cleared
  // to let the mode asked for show through.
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
  {
    const std::string path = dir_.Write("token.txt", "old");
    // The inner block ends the protection before the file is removed below.
    testing::WriteProtect locked(path);
    if (locked.Active()) {
      auto stored = Store("new");
      ASSERT_TRUE(stored.IsError());
      EXPECT_EQ(stored.GetError().Text(), "open token.txt: " + locked.Reason());
      EXPECT_EQ(tracers::Get(), "old");
    }
  }
  std::filesystem::remove(dir_.Path() / "token.txt");
#endif
  std::filesystem::create_directory(dir_.Path() / "token.txt");
  auto stored = Store("new");
  ASSERT_TRUE(stored.IsError());
  EXPECT_EQ(stored.GetError().Text(), "open token.txt: " + testing::DirectoryReason());
  EXPECT_EQ(stored.GetError().Cause(), nullptr);
}

#ifndef _WIN32
// The old token is replaced only by a whole new file: a write that fails
// keeps it, a looser file becomes the owner's alone, and a link named
// token.txt is replaced by a file, never written through.
TEST_F(TokenTest, StoreReplacesTheFileWhole) {
  dir_.Write("token.txt", "old:token");
  chmod("token.txt", 0644);
  ASSERT_FALSE(Store("new:token").IsError());
  struct stat info {};
  ASSERT_EQ(stat("token.txt", &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // The default action of SIGXFSZ ends the process; ignored, a write beyond the limit fails with
  // an error that Store can return.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  // Only the soft limit is lowered, so it can be raised again without privilege. The 30-byte token
  // passes 4 bytes, and the limit is restored at once because it holds for every file the process
  // writes.
  small.rlim_cur = 4;
  setrlimit(RLIMIT_FSIZE, &small);
  auto stored = Store("a token longer than four bytes");
  setrlimit(RLIMIT_FSIZE, &saved);
  ASSERT_TRUE(stored.IsError());
  EXPECT_EQ(stored.GetError().Text(), "write token.txt: File too large");
  EXPECT_EQ(tracers::Get(), "new:token");

  std::filesystem::remove("token.txt");
  dir_.Write("elsewhere.txt", "not a token");
  std::filesystem::create_symlink("elsewhere.txt", "token.txt");
  ASSERT_FALSE(Store("linked:token").IsError());
  EXPECT_FALSE(std::filesystem::is_symlink("token.txt"));
  EXPECT_EQ(tracers::Get(), "linked:token");
  EXPECT_EQ(dir_.Read("elsewhere.txt"), "not a token");

  // Listing the folder shows that neither the failed nor the successful writes left their aside
  // file behind. Directory order is unspecified, hence the sort.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"elsewhere.txt", "token.txt"}));
}
#endif

// The token file is told by what the system knows it as, not by its name:
// every way of naming it counts, and no other file does, whatever it holds.
TEST_F(TokenTest, IsTokenFileKnowsTheFileByItsIdentity) {
  EXPECT_FALSE(IsTokenFile("token.txt")) << "no token file yet";

  const std::string token = "demo:token";
  dir_.Write("token.txt", token);
  dir_.Write("copy.txt", token);
  dir_.Write("other.txt", "79001112233\n");
  // Used twice: as a real folder for "sub/../token.txt" to pass through, and as an existing path
  // that is not the token file.
  std::filesystem::create_directory(dir_.Path() / "sub");
  std::filesystem::create_hard_link("token.txt", "hard.txt");
  // With an error_code the call reports failure instead of throwing, so a system without links
  // skips one row rather than failing the test.
  std::error_code no_link;
  std::filesystem::create_symlink("token.txt", "link.txt", no_link);
  // Wine makes no symbolic links, and Windows only with a privilege.
  const bool links = !no_link && std::filesystem::is_symlink("link.txt");
#ifdef _WIN32
  const bool case_blind = true;
#else
  const bool case_blind = false;
#endif
  struct Case {
    std::string path;
    bool is_token_file;
    bool skip = false;
  } cases[] = {
      {"token.txt", true},
      {"./token.txt", true},
      {dir_.File("token.txt"), true},
      {"sub/../token.txt", true},
      {"hard.txt", true},
      {"link.txt", true, !links},
      {"TOKEN.TXT", case_blind},  // one name on Windows; no such file elsewhere
      {"copy.txt", false},        // the same bytes in another file
      {"other.txt", false},
      {"sub", false},
      {"missing.txt", false},
      {"", false},
  };
  for (const Case& c : cases) {
    if (c.skip) continue;
    EXPECT_EQ(IsTokenFile(c.path), c.is_token_file) << c.path;
  }
}

TEST_F(TokenTest, EachWorkingDirectoryHasItsOwnFile) {
  // Stored in the fixture's directory. After the move to another one the same relative name finds
  // nothing, which also shows that no token is remembered between calls.
  ASSERT_FALSE(Store("here").IsError());
  testing::TempDir other;
  testing::ScopedCurrentDir in_other(other.Path());
  EXPECT_EQ(tracers::Get(), "");
}

}  // namespace
}  // namespace varnholt::tracers
