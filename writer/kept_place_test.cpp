/*
 * Runs PlaceKept against real folders and files and checks where the rows end up. Each test begins
 * its file in a separate work folder, passes its CommitNew as the try, then compares the result
 * and what is left behind. The first test is a table of scenes with one fallback; the others need
 * places of their own: a shown path unlike the real one, no folder that takes the file, a folder
 * to be made, a second file system. Cases with links, long names or a read-only folder are left
 * out on Windows.
 */
#include "writer/kept_place.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "testing/system_reasons.h"
#include "testing/temp_dir.h"
#ifndef _WIN32
#include "testing/write_protect.h"
#endif

namespace varnholt::writer {
namespace {

namespace fs = std::filesystem;

// Month to second are single digits, so the short name's padding shows: 20260307-090501.
constexpr path::CivilTime kStarted{2026, 3, 7, 9, 5, 1};
const std::string kRows = "Data_Exist\nrow\n";

// One case: what stands in the folders before, where the rows go, and what
// must be as it was afterwards.
struct Scene {
  testing::TempDir dir;       // the output's folder is dir/out/ unless a case says otherwise
  testing::TempDir fallback;  // the first fallback folder
  std::string output;
  // Set by prepare when the system cannot stage the case; holds the reason to print.
  std::optional<std::string> skip;
#ifndef _WIN32
  // Declared after dir, so it is destroyed first, while the folder it was set on still exists.
  std::optional<testing::WriteProtect> protect;
#endif

  Scene() {
    fs::create_directory(dir.Path() / "out");
    output = dir.File("out/out.csv");
  }
  std::string Out(const std::string& name) const { return dir.File("out/" + name); }
  std::string Fallback(const std::string& name) const { return fallback.File(name); }
};

struct Case {
  const char* name;
  std::function<void(Scene&)> prepare;
  // A function, not a string: the path is known only once a Scene has made its folders.
  std::function<std::string(const Scene&)> kept;     // where the rows go
  std::size_t folder;                                // its number
  std::function<std::string(const Scene&)> refusal;  // why the output's folder refused; empty: it did not
  // Runs last, for what must be untouched; cases that leave it out get this empty one.
  std::function<void(const Scene&)> check = [](const Scene&) {};
};

std::string Read(const std::string& path) {
  // The path's bytes are taken as UTF-8 on every platform, and binary mode keeps line ends as they
  // are. A file that cannot be opened reads as empty, so a comparison with kRows fails instead of
  // throwing.
  std::ifstream in(fs::path(std::u8string(path.begin(), path.end())), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(KeptPlaceTest, TheFirstFreeNameInTheFirstFolderThatTakesIt) {
  // With ".csv" this makes 255 bytes, the usual limit for a file name; ".partial" brings it to
  // 263, so only the short name fits.
  const std::string long_stem(251, 'n');
  auto none = [](const Scene&) { return std::string(); };
  const Case cases[] = {
      {"free name", [](Scene&) {}, [](const Scene& s) { return s.Out("out.partial.csv"); }, 0, none},
      {"taken by a file, then by an earlier kept file",
       [](Scene& s) {
         // Numbers 1 and 2 are held, so the rows must go to 3 and both files keep their text.
         s.dir.Write("out/out.partial.csv", "mine\n");
         s.dir.Write("out/out.partial-2.csv", "an earlier run's\n");
       },
       [](const Scene& s) { return s.Out("out.partial-3.csv"); }, 0, none,
       [](const Scene& s) {
         EXPECT_EQ(Read(s.Out("out.partial.csv")), "mine\n");
         EXPECT_EQ(Read(s.Out("out.partial-2.csv")), "an earlier run's\n");
       }},
      {"taken by a read-only file",
       [](Scene& s) {
         // On POSIX a plain rename replaces even a read-only file, since the folder's permission
         // decides. This one must keep both its text and its mode.
         const std::string mine = s.dir.Write("out/out.partial.csv", "mine\n");
         fs::permissions(fs::path(mine), fs::perms::owner_read);
       },
       [](const Scene& s) { return s.Out("out.partial-2.csv"); }, 0, none,
       [](const Scene& s) {
         EXPECT_EQ(Read(s.Out("out.partial.csv")), "mine\n");
         EXPECT_EQ(fs::status(s.Out("out.partial.csv")).permissions() & fs::perms::owner_write, fs::perms::none);
       }},
      {"taken by a folder", [](Scene& s) { fs::create_directory(s.Out("out.partial.csv")); },
       [](const Scene& s) { return s.Out("out.partial-2.csv"); }, 0, none,
       [](const Scene& s) { EXPECT_TRUE(fs::is_empty(s.Out("out.partial.csv"))); }},
#ifndef _WIN32
      {"taken by a link to the output",
       [](Scene& s) {
         s.dir.Write("out/out.csv", "old\n");
         // Writing through the link would destroy the old output, so the link and the file behind
         // it are both checked.
         fs::create_symlink("out.csv", s.Out("out.partial.csv"));
       },
       [](const Scene& s) { return s.Out("out.partial-2.csv"); }, 0, none,
       [](const Scene& s) {
         EXPECT_EQ(fs::read_symlink(s.Out("out.partial.csv")), "out.csv");
         EXPECT_EQ(Read(s.Out("out.csv")), "old\n");
       }},
      {"taken by a link to nothing", [](Scene& s) { fs::create_symlink("elsewhere.csv", s.Out("out.partial.csv")); },
       [](const Scene& s) { return s.Out("out.partial-2.csv"); }, 0, none,
       [](const Scene& s) {
         // fs::exists follows a link and would call this name free; creating a file through it
         // would make elsewhere.csv.
         EXPECT_TRUE(fs::is_symlink(s.Out("out.partial.csv")));
         EXPECT_FALSE(fs::exists(s.Out("elsewhere.csv")));
       }},
      {"too long for the folder: the short name", [&](Scene& s) { s.output = s.Out(long_stem + ".csv"); },
       [](const Scene& s) { return s.Out("varnholt-partial-20260307-090501.csv"); }, 0, none},
      {"too long, and the short name taken",
       [&](Scene& s) {
         s.output = s.Out(long_stem + ".csv");
         // The long name is given up first, then short number 1 is held and number 2 is free.
         s.dir.Write("out/varnholt-partial-20260307-090501.csv", "mine\n");
       },
       [](const Scene& s) { return s.Out("varnholt-partial-20260307-090501-2.csv"); }, 0, none},
      {"a read-only folder: the next folder",
       [](Scene& s) {
         s.protect.emplace(s.dir.File("out"));
         if (!s.protect->Active()) s.skip = "no way to protect a folder here";
       },
       [](const Scene& s) { return s.Fallback("out.partial.csv"); }, 1,
       [](const Scene& s) { return s.protect->Reason(); }},
#endif
      {"folder gone: the next folder", [](Scene& s) { fs::remove(s.dir.File("out")); },
       [](const Scene& s) { return s.Fallback("out.partial.csv"); }, 1,
       [](const Scene&) { return testing::MissingFolderReason(); },
       [](const Scene& s) { EXPECT_FALSE(fs::exists(s.dir.File("out"))); }},
      {"folder gone, and the name taken in the next",
       [](Scene& s) {
         // Numbering in a fallback works as in the output's folder: it starts at 1, finds that
         // held and takes 2.
         fs::remove(s.dir.File("out"));
         s.fallback.Write("out.partial.csv", "mine\n");
       },
       [](const Scene& s) { return s.Fallback("out.partial-2.csv"); }, 1,
       [](const Scene&) { return testing::MissingFolderReason(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh folders for each case, so no held name carries over to the next.
    Scene scene;
    c.prepare(scene);
    if (scene.skip) {
      // GTEST_SKIP would return from the whole test and drop the cases after this one.
      std::cout << "[ SKIPPED  ] " << c.name << ": " << *scene.skip << '\n';
      continue;
    }
    // The folder's path ends in the platform's own separator, as the program makes it.
    const std::string fallback = scene.fallback.File("");
    // Path and shown path are the same here, so the path reported can also be read back below. The
    // false says that the folder is not one to be made.
    const KeptPlaces places{scene.output, {{fallback, fallback, false}}, kStarted};
    // Beside out, not inside it: out may be gone or read-only by now.
    fs::create_directory(scene.dir.Path() / "work");
    auto file = platform::FileReplacement::BeginAside(scene.dir.File("work/"), 0640);
    ASSERT_FALSE(file.IsError()) << file.GetError().Text();
    ASSERT_FALSE(file.Value().Write(kRows).IsError());
    // One written file serves all the tries, so a name that is held must leave it fit for the next
    // try.
    auto kept = PlaceKept(places, 0, [&](const std::string& name) { return file.Value().CommitNew(name); });
    ASSERT_FALSE(kept.IsError()) << kept.GetError().Text();
    EXPECT_EQ(kept.Value().path, c.kept(scene));
    EXPECT_EQ(kept.Value().folder, c.folder);
    // No refusal and an empty expected text both come out as "" here.
    EXPECT_EQ(kept.Value().output_folder_refusal.value_or(""), c.refusal(scene));
    EXPECT_EQ(Read(kept.Value().path), kRows);
    // Nothing of the working file may stay behind once the rows have their name.
    EXPECT_TRUE(fs::is_empty(scene.dir.Path() / "work"));
    c.check(scene);
  }
}

// The working directory is reached as it is (a folder above it may be one
// the user cannot look into) and shown by its full path.
TEST(KeptPlaceTest, TheWorkingDirectoryIsShownByItsFullPath) {
  testing::TempDir dir;
  // Declared after dir, so it is destroyed before dir is.
  testing::ScopedCurrentDir in_dir(dir.Path());
  fs::create_directory(dir.Path() / "work");
  // The empty path makes the second folder's try a bare "out.partial.csv", relative to the working
  // directory. The shown folder need not exist: it is only put before the name in the result.
  const KeptPlaces places{dir.File("gone/out.csv"), {{"", "/where/the/user/is/", false}}, kStarted};
  auto file = platform::FileReplacement::BeginAside("work/", 0600);
  ASSERT_FALSE(file.IsError());
  ASSERT_FALSE(file.Value().Write(kRows).IsError());
  auto kept = PlaceKept(places, 0, [&](const std::string& name) { return file.Value().CommitNew(name); });
  ASSERT_FALSE(kept.IsError()) << kept.GetError().Text();
  EXPECT_EQ(kept.Value().path, "/where/the/user/is/out.partial.csv");
  EXPECT_EQ(dir.Read("out.partial.csv"), kRows);
}

// Where no folder takes the rows, the first folder's reason says why.
TEST(KeptPlaceTest, NoFolderTakesIt) {
  testing::TempDir dir;
  const KeptPlaces places{
      dir.File("gone/out.csv"), {{dir.File("also-gone/"), dir.File("also-gone/"), false}}, kStarted};
  fs::create_directory(dir.Path() / "work");
  // No rows are written: both folders are missing, so the contents never come into it.
  auto file = platform::FileReplacement::BeginAside(dir.File("work/"), 0600);
  ASSERT_FALSE(file.IsError());
  auto kept = PlaceKept(places, 0, [&](const std::string& name) { return file.Value().CommitNew(name); });
  ASSERT_TRUE(kept.IsError());
  // The error names the first folder with the first name tried there; also-gone does not appear in
  // it.
  EXPECT_EQ(kept.GetError().Text(), "keep " + dir.File("gone/out.partial.csv") + ": " + testing::MissingFolderReason());
  // After the refusals the file is still the caller's, and abandoning it must empty the work
  // folder.
  file.Value().Abandon();
  EXPECT_TRUE(fs::is_empty(dir.Path() / "work"));
}

// The user's data folder is made when the rows first go there.
TEST(KeptPlaceTest, AFolderToBeMadeIsMadeWhenItIsReached) {
  testing::TempDir dir;
  // Two levels are missing, data and varnholt, so making just the last one would fail.
  const std::string data = dir.File("data/varnholt/");
  const KeptPlaces places{dir.File("gone/out.csv"), {{data, data, true}}, kStarted};
  fs::create_directory(dir.Path() / "work");
  auto file = platform::FileReplacement::BeginAside(dir.File("work/"), 0600);
  ASSERT_FALSE(file.IsError());
  ASSERT_FALSE(file.Value().Write(kRows).IsError());
  auto kept = PlaceKept(places, 0, [&](const std::string& name) { return file.Value().CommitNew(name); });
  ASSERT_FALSE(kept.IsError()) << kept.GetError().Text();
  EXPECT_EQ(kept.Value().path, data + "out.partial.csv");
  EXPECT_EQ(Read(data + "out.partial.csv"), kRows);
}

#ifndef _WIN32
// Another file system than the file's: a copy gets the name, its owner's
// alone, and the file itself is gone.
TEST(KeptPlaceTest, AcrossFileSystemsACopyTakesTheName) {
  testing::TempDir dir;
  const fs::path shm = "/dev/shm";
  // On Linux /dev/shm is normally a memory file system of its own, which a rename from the work
  // folder cannot reach.
  if (!fs::is_directory(shm)) GTEST_SKIP() << "no /dev/shm here";
  // The process number keeps test runs side by side out of each other's folder.
  const std::string folder = (shm / ("varnholt-kept-test-" + std::to_string(::getpid()))).string() + "/";
  fs::create_directory(folder);
  fs::create_directory(dir.Path() / "work");
  // 0644 here against the 0600 expected below: the copy must not take on the file's own mode.
  auto file = platform::FileReplacement::BeginAside(dir.File("work/"), 0644);
  ASSERT_FALSE(file.IsError());
  ASSERT_FALSE(file.Value().Write(kRows).IsError());
  // Holds number 1, so the copy too has to pass over a held name and take number 2.
  const int taken = ::open((folder + "out.partial.csv").c_str(), O_WRONLY | O_CREAT, 0600);
  ::close(taken);
  const KeptPlaces places{folder + "out.csv", {}, kStarted};
  auto kept = PlaceKept(places, 0, [&](const std::string& name) { return file.Value().CommitNew(name); });
  ASSERT_FALSE(kept.IsError()) << kept.GetError().Text();
  EXPECT_EQ(kept.Value().path, folder + "out.partial-2.csv");
  EXPECT_EQ(Read(folder + "out.partial-2.csv"), kRows);
  struct stat info {};
  ASSERT_EQ(::stat((folder + "out.partial-2.csv").c_str(), &info), 0);
  // The mask drops the file type bits of st_mode and keeps the permissions with the set-id and
  // sticky bits.
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_TRUE(fs::is_empty(dir.Path() / "work"));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // Directory order is unspecified, hence the sort; '-' comes before '.', which puts the numbered
  // name first. A leftover temporary copy would show up as a third name.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"out.partial-2.csv", "out.partial.csv"}));
  // This folder lies outside dir, so it is removed here.
  fs::remove_all(folder);
}
#endif

}  // namespace
}  // namespace varnholt::writer
