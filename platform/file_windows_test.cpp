// File access by UTF-8 names on Windows: the names reach the system as UTF-16
// (long ones too), the bytes pass unchanged, new files are ordinary ones,
// errors carry the system's own sentence, and a replacement never touches a
// file that another program holds.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/file_replacement.h"
#include "platform/system_error.h"
#include "platform/system_path_windows.h"
#include "platform/utf16_windows.h"

namespace varnholt::platform {
namespace {

// A fresh directory under %TEMP%, removed with its files (and folders, to any
// depth) afterwards.
class WindowsDir {
 public:
  WindowsDir() {
    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    wide_ = std::wstring(temp) + L"varnholt-файлы-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(GetTickCount64());
    EXPECT_TRUE(CreateDirectoryW(wide_.c_str(), nullptr));
  }
  ~WindowsDir() { Remove(L"\\\\?\\" + wide_); }
  // The UTF-8 path of a name in the directory, and its UTF-16 form.
  std::string File(const std::wstring& name) const { return ToUtf8(wide_ + L"\\" + name); }
  std::wstring Wide(const std::wstring& name) const { return wide_ + L"\\" + name; }
  // The names in the directory, sorted.
  std::vector<std::wstring> Names() const {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((wide_ + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
      const std::wstring name = found.cFileName;
      if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
  }
  // A file's attributes as the folder's listing shows them, which it does
  // also for a file that may not be opened (one that goes when it closes).
  DWORD ListedAttributes(const std::wstring& name) const {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((wide_ + L"\\" + name).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return INVALID_FILE_ATTRIBUTES;
    FindClose(search);
    return found.dwFileAttributes;
  }

 private:
  static void Remove(const std::wstring& path) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring full = path + L"\\" + name;
        SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
            !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
          Remove(full);
        } else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          RemoveDirectoryW(full.c_str());
        } else {
          DeleteFileW(full.c_str());
        }
      } while (FindNextFileW(search, &found));
      FindClose(search);
    }
    RemoveDirectoryW(path.c_str());
  }

  std::wstring wide_;
};

constexpr const wchar_t* kCyrillicName = L"\x0432\x0445\x043e\x0434.csv";  // "вход.csv"

// Another program's handle on a file, opened with the given sharing.
class Held {
 public:
  Held(const std::wstring& path, DWORD share)
      : handle_(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0, nullptr)) {
    EXPECT_NE(handle_, INVALID_HANDLE_VALUE);
  }
  ~Held() { CloseHandle(handle_); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

 private:
  HANDLE handle_;
};

std::string Reason(DWORD code) { return ": " + SystemErrorText(code); }

std::string Content(const std::string& path) {
  auto content = ReadWholeFile(path);
  return content.IsError() ? "<" + content.GetError().Text() + ">" : content.Value();
}

void Store(const std::string& path, std::string_view bytes) {
  auto file = CreateTruncated(path, 0600);
  ASSERT_FALSE(file.IsError()) << file.GetError().Text();
  ASSERT_FALSE(file.Value().Write(bytes).IsError());
  ASSERT_FALSE(file.Value().Close().IsError());
}

ErrorOr<void> Replace(const std::string& target, std::string_view bytes, const FileReplacement::Rules& rules = {}) {
  FileReplacement replacement = TRY(FileReplacement::Begin(target, rules));
  if (auto written = replacement.Write(bytes); written.IsError()) return written.ReleaseError().error;
  return replacement.Commit();
}

TEST(FileWindowsTest, NonAsciiNamesReachTheSystemAsUtf16) {
  WindowsDir dir;
  const std::string path = dir.File(kCyrillicName);
  ASSERT_NE(path.find("вход.csv"), std::string::npos);
  {
    auto file = CreateTruncated(path, 0600);
    ASSERT_FALSE(file.IsError()) << file.GetError().Text();
    ASSERT_FALSE(file.Value().Write("79001234567\n").IsError());
  }
  // The system holds the file under exactly that name.
  EXPECT_NE(GetFileAttributesW(dir.Wide(kCyrillicName).c_str()), INVALID_FILE_ATTRIBUTES);
  auto content = ReadWholeFile(path);
  ASSERT_FALSE(content.IsError()) << content.GetError().Text();
  EXPECT_EQ(content.Value(), "79001234567\n");
}

TEST(FileWindowsTest, BytesPassUnchangedAndNewFilesAreOrdinary) {
  WindowsDir dir;
  // Text mode would add carriage returns, drop them, or stop at Ctrl-Z.
  const std::string bytes =
      "a\nb\r\nc\x1a"
      "d\r";
  const std::string path = dir.File(L"token.txt");
  {
    auto file = CreateTruncated(path, 0600);
    ASSERT_FALSE(file.IsError());
    ASSERT_FALSE(file.Value().Write(bytes).IsError());
    ASSERT_FALSE(file.Value().Close().IsError());
  }
  EXPECT_EQ(ReadWholeFile(path).Value(), bytes);
  const DWORD attributes = GetFileAttributesW(dir.Wide(L"token.txt").c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(attributes & FILE_ATTRIBUTE_READONLY, 0u);
  // Writable again: a second store truncates and rewrites it.
  auto again = CreateTruncated(path, 0600);
  ASSERT_FALSE(again.IsError()) << again.GetError().Text();
  ASSERT_FALSE(again.Value().Write("x").IsError());
  ASSERT_FALSE(again.Value().Close().IsError());
  EXPECT_EQ(ReadWholeFile(path).Value(), "x");
}

TEST(FileWindowsTest, ErrorsNameTheOperationThePathAndTheSystemsReason) {
  WindowsDir dir;
  const std::string read_only = dir.File(L"только-чтение.txt");
  ASSERT_FALSE(CreateTruncated(read_only, 0600).IsError());
  ASSERT_TRUE(SetFileAttributesW(dir.Wide(L"только-чтение.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(CreateDirectoryW(dir.Wide(L"token.txt").c_str(), nullptr));

  // Each gives the error's text, empty when the step succeeded.
  auto read = [](const std::string& p) {
    auto f = OpenForReading(p);
    return f.IsError() ? f.GetError().Text() : std::string();
  };
  auto create = [](const std::string& p) {
    auto f = CreateTruncated(p, 0600);
    return f.IsError() ? f.GetError().Text() : std::string();
  };
  auto replace = [](const std::string& p) {
    auto f = FileReplacement::Begin(p, {});
    return f.IsError() ? f.GetError().Text() : std::string();
  };
  const struct {
    const char* what;
    std::string (*fails)(const std::string&);
    std::string path;
    DWORD reason;
  } cases[] = {
      {"missing", read, dir.File(L"нет.csv"), ERROR_FILE_NOT_FOUND},
      {"missing folder, read", read, dir.File(L"нет\\вход.csv"), ERROR_PATH_NOT_FOUND},
      {"missing folder, create", create, dir.File(L"нет\\out.csv"), ERROR_PATH_NOT_FOUND},
      {"missing folder, replace", replace, dir.File(L"нет\\out.csv"), ERROR_PATH_NOT_FOUND},
      {"read-only, create", create, read_only, ERROR_ACCESS_DENIED},
      {"read-only, replace", replace, read_only, ERROR_ACCESS_DENIED},
      {"directory, read", read, dir.File(L"token.txt"), ERROR_ACCESS_DENIED},
      {"directory, create", create, dir.File(L"token.txt"), ERROR_ACCESS_DENIED},
      {"directory, replace", replace, dir.File(L"token.txt"), ERROR_ACCESS_DENIED},
      {"not UTF-8", read, dir.File(L"x") + "\xff.csv", ERROR_NO_UNICODE_TRANSLATION},
  };
  // Wine run by root writes to read-only files whatever the attribute says.
  HANDLE probe = CreateFileW(dir.Wide(L"только-чтение.txt").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  const bool read_only_enforced = probe == INVALID_HANDLE_VALUE;
  if (!read_only_enforced) CloseHandle(probe);
  for (const auto& c : cases) {
    if (c.path == read_only && !read_only_enforced) continue;
    EXPECT_EQ(c.fails(c.path), "open " + c.path + Reason(c.reason)) << c.what;
  }
  // The read-only file still reads, and nothing was left beside it.
  EXPECT_EQ(Content(read_only), "");
  EXPECT_EQ(dir.Names(), (std::vector<std::wstring>{L"token.txt", L"только-чтение.txt"}));
}

TEST(FileWindowsTest, FileHeldByAnotherProgramIsNeverReplaced) {
  WindowsDir dir;
  const std::string path = dir.File(L"итог.csv");
  Store(path, "old result\n");
  const std::string refused = "open " + path + Reason(ERROR_SHARING_VIOLATION);
  {
    // As Excel holds the workbook it shows: nobody else may write it.
    Held held(dir.Wide(L"итог.csv"), 0);
    EXPECT_EQ(Replace(path, "new").GetError().Text(), refused);
    EXPECT_EQ(CreateTruncated(path, 0666).GetError().Text(), refused);
    EXPECT_EQ(OpenForReading(path).GetError().Text(), refused);
  }
  {
    // Shared for reading and writing but not for deleting: written in place
    // it could be, replaced it cannot.
    Held held(dir.Wide(L"итог.csv"), FILE_SHARE_READ | FILE_SHARE_WRITE);
    EXPECT_EQ(Replace(path, "new").GetError().Text(), refused);
    EXPECT_EQ(Content(path), "old result\n");
  }
  {
    // Taken between the start and the commit: the new file is dropped.
    auto replacement = FileReplacement::Begin(path, {});
    ASSERT_FALSE(replacement.IsError()) << replacement.GetError().Text();
    ASSERT_FALSE(replacement.Value().Write("new").IsError());
    Held held(dir.Wide(L"итог.csv"), 0);
    EXPECT_EQ(replacement.Value().Commit().GetError().Text(), refused);
  }
  EXPECT_EQ(Content(path), "old result\n");
  EXPECT_EQ(dir.Names(), std::vector<std::wstring>{L"итог.csv"});
}

TEST(FileWindowsTest, ReplacementIsHiddenUntilCommittedThenTakesTheTargetsPlace) {
  WindowsDir dir;
  const FileReplacement::Rules output_rules{};
  const FileReplacement::Rules token_rules{.new_permissions = 0600,
                                           .keep_permissions = false,
                                           .follow_links = false,
                                           .write_others_in_place = false,
                                           .stop = {}};
  const struct {
    const char* what;
    const wchar_t* name;
    const char* old_content;  // nullptr: no such file
    DWORD old_attributes;
    FileReplacement::Rules rules;
    DWORD attributes;  // of the file in place, among hidden and system
  } cases[] = {
      {"new file", L"новый.csv", nullptr, 0, output_rules, 0},
      {"ordinary file", L"обычный.csv", "a much longer old content\n", FILE_ATTRIBUTE_NORMAL, output_rules, 0},
      {"hidden file keeps its look", L"скрытый.csv", "old\n", FILE_ATTRIBUTE_HIDDEN, output_rules,
       FILE_ATTRIBUTE_HIDDEN},
      {"token file is always ordinary", L"token.txt", "old\n", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM,
       token_rules, 0},
  };
  for (const auto& c : cases) {
    const std::string path = dir.File(c.name);
    if (c.old_content != nullptr) {
      Store(path, c.old_content);
      ASSERT_TRUE(SetFileAttributesW(dir.Wide(c.name).c_str(), c.old_attributes));
    }
    const auto before = dir.Names();
    auto replacement = FileReplacement::Begin(path, c.rules);
    ASSERT_FALSE(replacement.IsError()) << c.what << ": " << replacement.GetError().Text();
    ASSERT_FALSE(replacement.Value().Write("new").IsError());
    // One more name, hidden, and the target as it was.
    auto during = dir.Names();
    ASSERT_EQ(during.size(), before.size() + 1) << c.what;
    for (const auto& name : during) {
      if (std::find(before.begin(), before.end(), name) != before.end()) continue;
      const DWORD listed = dir.ListedAttributes(name);
      ASSERT_NE(listed, INVALID_FILE_ATTRIBUTES) << c.what;
      EXPECT_NE(listed & FILE_ATTRIBUTE_HIDDEN, 0u) << c.what;
    }
    EXPECT_EQ(Content(path),
              c.old_content != nullptr ? c.old_content : "<open " + path + Reason(ERROR_FILE_NOT_FOUND) + ">")
        << c.what;

    ASSERT_FALSE(replacement.Value().Commit().IsError()) << c.what;
    EXPECT_EQ(Content(path), "new") << c.what;
    const DWORD attributes = GetFileAttributesW(dir.Wide(c.name).c_str());
    EXPECT_EQ(attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY), c.attributes)
        << c.what;
    auto after = dir.Names();
    EXPECT_EQ(after.size(), c.old_content != nullptr ? before.size() : before.size() + 1) << c.what;
  }

  // Abandoned, or dropped unfinished: the target as it was, nothing beside it.
  const std::string kept = dir.File(L"обычный.csv");
  const auto before = dir.Names();
  {
    auto abandoned = FileReplacement::Begin(kept, output_rules);
    ASSERT_FALSE(abandoned.IsError());
    ASSERT_FALSE(abandoned.Value().Write("lost").IsError());
    abandoned.Value().Abandon();
    auto dropped = FileReplacement::Begin(kept, output_rules);
    ASSERT_FALSE(dropped.IsError());
    ASSERT_FALSE(dropped.Value().Write("lost").IsError());
  }
  EXPECT_EQ(Content(kept), "new");
  EXPECT_EQ(dir.Names(), before);
}

// A killed run leaves its hidden new file only when it was killed between
// finishing it and moving it (or the system stopped): the next replacement
// in that folder removes such a file of the user's own once its process has
// ended, and never a file that a live run holds or a name that is not the
// program's (the earlier pattern with a count included).
TEST(FileWindowsTest, WhatKilledRunsLeftGoesWhenTheNextReplacementBegins) {
  WindowsDir dir;
  const std::wstring self = std::to_wstring(GetCurrentProcessId());
  const std::wstring ended = L"4294967292";  // no process has that id
  std::vector<std::wstring> kept = {L".varnholt-" + ended + L"-1111111111111111.tmp",
                                    L".varnholt-" + self + L"-2222222222222222.tmp",
                                    L".varnholt-" + ended + L"-3333333333333333.tmp.csv",
                                    L".varnholt-" + ended + L"-4.tmp",
                                    L"notes.tmp",
                                    L"итог.csv"};
  for (const auto& name : kept) Store(dir.File(name), "left");
  Store(dir.File(L".varnholt-" + ended + L"-0000000000000000.tmp"), "left");
  ASSERT_TRUE(
      SetFileAttributesW(dir.Wide(L".varnholt-" + ended + L"-0000000000000000.tmp").c_str(), FILE_ATTRIBUTE_HIDDEN));
  {
    // A run on another machine sharing the folder: its process is not seen
    // here, but it holds its file open.
    Held held(dir.Wide(L".varnholt-" + ended + L"-1111111111111111.tmp"), 0);
    ASSERT_FALSE(Replace(dir.File(L"итог.csv"), "new").IsError());
  }
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(dir.Names(), kept);
  EXPECT_EQ(Content(dir.File(L"итог.csv")), "new");
}

TEST(FileWindowsTest, FullDiskIsTheSystemsSentence) {
  // Wine shows the Linux root as drive Z:, and its /dev/full fails every write.
  const std::string full = "Z:\\dev\\full";
  HANDLE probe = CreateFileW(L"Z:\\dev\\full", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  if (probe == INVALID_HANDLE_VALUE) GTEST_SKIP() << "no device that is always full";
  CloseHandle(probe);
  auto replacement = FileReplacement::Begin(full, {});
  ASSERT_FALSE(replacement.IsError()) << replacement.GetError().Text();
  EXPECT_TRUE(replacement.Value().InPlace());
  auto written = replacement.Value().Write("79001234567\n");
  ASSERT_TRUE(written.IsError());
  EXPECT_EQ(written.GetError().error.Text(), "write " + full + Reason(ERROR_DISK_FULL));
  EXPECT_EQ(written.GetError().kind, WriteFailure::kNoRoom);
}

// A folder chain whose files' full names are longer than MAX_PATH.
std::wstring MakeDeepFolders(const WindowsDir& dir) {
  std::wstring deep = dir.Wide(L"");
  deep.pop_back();
  for (int i = 0; i < 6; ++i) {
    deep += L"\\" + std::wstring(40, static_cast<wchar_t>(L'а' + i));  // Cyrillic а, б, в, ...
    EXPECT_TRUE(CreateDirectoryW((L"\\\\?\\" + deep).c_str(), nullptr)) << GetLastError();
  }
  return deep;
}

TEST(FileWindowsTest, PathsLongerThanMaxPathWork) {
  WindowsDir dir;
  const std::wstring deep = MakeDeepFolders(dir);
  ASSERT_GT(deep.size(), std::size_t{MAX_PATH});
  // As the file dialog hands them over: forward slashes.
  std::string folder = ToUtf8(deep);
  std::replace(folder.begin(), folder.end(), '\\', '/');
  const std::string input = folder + "/вход.txt";
  const std::string output = folder + "/итог.csv";

  Store(input, "79001234567\n");
  EXPECT_EQ(Content(input), "79001234567\n");
  ASSERT_FALSE(Replace(output, "first").IsError());
  ASSERT_FALSE(Replace(output, "second").IsError());
  EXPECT_EQ(Content(output), "second");
  EXPECT_EQ(GetFileAttributesW((L"\\\\?\\" + deep + L"\\итог.csv").c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_EQ(OpenForReading(folder + "/нет.txt").GetError().Text(),
            "open " + folder + "/нет.txt" + Reason(ERROR_FILE_NOT_FOUND));
}

TEST(FileWindowsTest, LongPathsTakeTheExtendedFormShortOnesStayAsGiven) {
  wchar_t current[MAX_PATH + 1];
  const DWORD length = GetCurrentDirectoryW(MAX_PATH + 1, current);
  ASSERT_GT(length, 0u);
  std::wstring here(current, length);
  if (here.back() != L'\\') here += L'\\';
  const std::string segment(50, 'x');
  const std::wstring wide_segment(50, L'x');
  std::string long_relative, long_absolute = "C:/data";
  std::wstring long_relative_wide = here, long_absolute_wide = L"C:\\data";
  for (int i = 0; i < 6; ++i) {
    long_relative += segment + "/";
    long_relative_wide += wide_segment + L"\\";
    long_absolute += "/" + segment;
    long_absolute_wide += L"\\" + wide_segment;
  }
  const struct {
    std::string path;
    std::wstring system;
  } cases[] = {
      {"out.csv", L"out.csv"},
      {"папка/out.csv", L"папка/out.csv"},
      {"NUL.csv", L"NUL.csv"},
      {long_relative + "out.csv", L"\\\\?\\" + long_relative_wide + L"out.csv"},
      {long_absolute + "/./skip/../out.csv", L"\\\\?\\" + long_absolute_wide + L"\\out.csv"},
      {"//server/share/" + long_relative + "out.csv",
       L"\\\\?\\UNC\\server\\share\\" + long_relative_wide.substr(here.size()) + L"out.csv"},
      {"\\\\?\\C:\\" + long_relative + "out.csv", L"\\\\?\\C:\\" + ToUtf16(long_relative).Value() + L"out.csv"},
      {"\\\\.\\pipe\\varnholt", L"\\\\.\\pipe\\varnholt"},
  };
  for (const auto& c : cases) {
    auto system = SystemPath(c.path);
    ASSERT_FALSE(system.IsError()) << c.path;
    EXPECT_EQ(ToUtf8(system.Value()), ToUtf8(c.system)) << c.path;
  }
  EXPECT_EQ(SystemPath("bad\xff").GetError().Text(), SystemErrorText(ERROR_NO_UNICODE_TRANSLATION));
}

TEST(FileWindowsTest, LinkAtTheTargetIsFollowedOrReplacedAsAsked) {
  WindowsDir dir;
  Store(dir.File(L"настоящий.csv"), "old\n");
  Store(dir.File(L"token-real.txt"), "old token");
  if (!CreateSymbolicLinkW(dir.Wide(L"ссылка.csv").c_str(), dir.Wide(L"настоящий.csv").c_str(), 0) ||
      !CreateSymbolicLinkW(dir.Wide(L"token.txt").c_str(), dir.Wide(L"token-real.txt").c_str(), 0)) {
    GTEST_SKIP() << "symbolic links need a privilege here";
  }
  const DWORD link = GetFileAttributesW(dir.Wide(L"ссылка.csv").c_str());
  if (link == INVALID_FILE_ATTRIBUTES || !(link & FILE_ATTRIBUTE_REPARSE_POINT)) {
    GTEST_SKIP() << "CreateSymbolicLinkW made no link (Wine 8 only pretends to)";
  }
  ASSERT_FALSE(Replace(dir.File(L"ссылка.csv"), "new\n").IsError());
  EXPECT_EQ(Content(dir.File(L"настоящий.csv")), "new\n");
  EXPECT_NE(GetFileAttributesW(dir.Wide(L"ссылка.csv").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);

  const FileReplacement::Rules token_rules{.new_permissions = 0600,
                                           .keep_permissions = false,
                                           .follow_links = false,
                                           .write_others_in_place = false,
                                           .stop = {}};
  ASSERT_FALSE(Replace(dir.File(L"token.txt"), "new token", token_rules).IsError());
  EXPECT_EQ(Content(dir.File(L"token-real.txt")), "old token");
  EXPECT_EQ(Content(dir.File(L"token.txt")), "new token");
  EXPECT_EQ(GetFileAttributesW(dir.Wide(L"token.txt").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
  EXPECT_EQ(dir.Names(), (std::vector<std::wstring>{L"token-real.txt", L"token.txt", L"настоящий.csv", L"ссылка.csv"}));
}

}  // namespace
}  // namespace varnholt::platform
