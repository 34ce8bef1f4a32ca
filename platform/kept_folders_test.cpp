/*
 * Checks the fallback list and the folder making it relies on, against the real environment and
 * file system. The path rules are tested as a table on DataFolderFor; the list itself is tested
 * with the working directory and variables changed by scoped guards, which undo their changes in
 * reverse order.
 */
#include "platform/kept_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/file.h"
#include "testing/temp_dir.h"

namespace varnholt::platform {
namespace {

TEST(KeptFoldersTest, TheDataFolderByTheXdgRules) {
  struct Case {
    std::string_view xdg, home;
    std::optional<std::string> folder;
  } cases[] = {
      {"/data", "/home/u", "/data/varnholt/"},
      {"/data/", "/home/u", "/data/varnholt/"},
      {"", "/home/u", "/home/u/.local/share/varnholt/"},
      {"relative/data", "/home/u/", "/home/u/.local/share/varnholt/"},  // only an absolute path counts
      {"", "", std::nullopt},
      {"", "relative", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(DataFolderFor(c.xdg, c.home), c.folder) << c.xdg << " " << c.home;
}

// Restores an environment variable when it goes.
class ScopedVariable {
 public:
  // A null value unsets the variable. The old value is copied first, since setenv or unsetenv may
  // invalidate the pointer getenv gave.
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Not copied, so the name must outlive the guard; the tests pass literals.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(KeptFoldersTest, WorkingDirectoryThenDataThenTemporary) {
  testing::TempDir dir;
  testing::ScopedCurrentDir current(dir.Path());
  ScopedVariable data("XDG_DATA_HOME", (dir.Path() / "data").c_str());
  ScopedVariable temporary("TMPDIR", "/var/tmp");
  const auto folders = FallbackFolders();
  ASSERT_EQ(folders.size(), 3u);
  // getcwd gives a path without symbolic links, so the expected one is resolved too. The data
  // folder below is compared unresolved, because it is built from the variable's text.
  const std::string here = std::filesystem::canonical(dir.Path()).string() + "/";
  EXPECT_EQ(folders[0].path, "");
  EXPECT_EQ(folders[0].shown, here);
  EXPECT_FALSE(folders[0].make);
  EXPECT_EQ(folders[1].path, dir.Path().string() + "/data/varnholt/");
  EXPECT_EQ(folders[1].shown, folders[1].path);
  EXPECT_TRUE(folders[1].make);
  EXPECT_EQ(folders[2].path, "/var/tmp/");
  // A second guard on the same variable: it saves /var/tmp and goes first, then the earlier guard
  // puts back what was there before the test.
  ScopedVariable no_temporary("TMPDIR", nullptr);
  EXPECT_EQ(FallbackFolders().back().path, "/tmp/");
}

TEST(KeptFoldersTest, TheDataFolderIsMadeForItsUserAlone) {
  testing::TempDir dir;
  const std::string folder = dir.Path().string() + "/a/b/varnholt/";
  // With no mask, the mode read below is the one MakeFolders asked for. Under a mask of 077, even
  // a request for 0777 would end as 0700 and pass.
  const mode_t previous = ::umask(0);
  ASSERT_FALSE(MakeFolders(folder).IsError());
  ASSERT_FALSE(MakeFolders(folder).IsError());  // already there
  ::umask(previous);
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  // A plain file where a parent folder should be makes mkdir fail, and the error must name the
  // folder asked for.
  dir.Write("file", "x");
  auto refused = MakeFolders(dir.File("file/varnholt/"));
  ASSERT_TRUE(refused.IsError());
  EXPECT_EQ(refused.GetError().Text(), "mkdir " + dir.File("file/varnholt/") + ": Not a directory");
}

}  // namespace
}  // namespace varnholt::platform
