// File access by UTF-8 names on Windows: the names reach the system as UTF-16,
// the bytes pass unchanged (no text mode), and new files are ordinary ones.
#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/file.h"
#include "platform/utf16_windows.h"

namespace varnholt::platform {
namespace {

// A fresh directory under %TEMP%, removed with its files afterwards.
class WindowsDir {
 public:
  WindowsDir() {
    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    wide_ = std::wstring(temp) + L"varnholt-файлы-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(GetTickCount64());
    EXPECT_TRUE(CreateDirectoryW(wide_.c_str(), nullptr));
  }
  ~WindowsDir() {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((wide_ + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        std::wstring full = wide_ + L"\\" + found.cFileName;
        SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          RemoveDirectoryW(full.c_str());
        } else {
          DeleteFileW(full.c_str());
        }
      } while (FindNextFileW(search, &found));
      FindClose(search);
    }
    RemoveDirectoryW(wide_.c_str());
  }
  // The UTF-8 path of a name in the directory, and its UTF-16 form.
  std::string File(const std::wstring& name) const { return ToUtf8(wide_ + L"\\" + name); }
  std::wstring Wide(const std::wstring& name) const { return wide_ + L"\\" + name; }

 private:
  std::wstring wide_;
};

constexpr const wchar_t* kCyrillicName = L"\x0432\x0445\x043e\x0434.csv";  // "вход.csv"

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
  const std::string bytes = "a\nb\r\nc\x1a" "d\r";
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

TEST(FileWindowsTest, ErrorsNameTheOperationThePathAndTheReason) {
  WindowsDir dir;
  const std::string read_only = dir.File(L"только-чтение.txt");
  ASSERT_FALSE(CreateTruncated(read_only, 0600).IsError());
  ASSERT_TRUE(SetFileAttributesW(dir.Wide(L"только-чтение.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(CreateDirectoryW(dir.Wide(L"token.txt").c_str(), nullptr));

  const struct {
    const char* what;
    ErrorOr<File> (*open)(const std::string&);
    std::string path;
    int reason;  // the C runtime words it; Wine and Windows differ
  } cases[] = {
      {"missing", [](const std::string& p) { return OpenForReading(p); }, dir.File(L"нет.csv"),
       ENOENT},
      {"read-only", [](const std::string& p) { return CreateTruncated(p, 0600); }, read_only, EACCES},
      {"directory", [](const std::string& p) { return CreateTruncated(p, 0600); }, dir.File(L"token.txt"),
       EACCES},
      {"not UTF-8", [](const std::string& p) { return OpenForReading(p); }, dir.File(L"x") + "\xff.csv",
       EILSEQ},
  };
  // Wine run by root writes to read-only files whatever the attribute says.
  HANDLE probe = CreateFileW(dir.Wide(L"только-чтение.txt").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  const bool read_only_enforced = probe == INVALID_HANDLE_VALUE;
  if (!read_only_enforced) CloseHandle(probe);
  for (const auto& c : cases) {
    if (c.path == read_only && !read_only_enforced) continue;
    auto opened = c.open(c.path);
    ASSERT_TRUE(opened.IsError()) << c.what;
    EXPECT_EQ(opened.GetError().Text(), "open " + c.path + ": " + std::strerror(c.reason)) << c.what;
  }
  // The read-only file still reads.
  EXPECT_FALSE(ReadWholeFile(read_only).IsError());
}

}  // namespace
}  // namespace varnholt::platform
