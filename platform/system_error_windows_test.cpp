#include <windows.h>

#include <gtest/gtest.h>

#include "platform/system_error.h"

namespace varnholt::platform {
namespace {

// Wine has message tables of its own, shorter than Windows's.
bool UnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST(SystemErrorTest, TheSystemsOwnSentenceOnOneLineWithItsPeriod) {
  const struct {
    DWORD code;
    const char* windows;
    const char* wine;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified.", "File not found."},
      {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified.", "Path not found."},
      {ERROR_ACCESS_DENIED, "Access is denied.", "Access denied."},
      {ERROR_SHARING_VIOLATION, "The process cannot access the file because it is being used by another process.",
       "Sharing violation."},
      {ERROR_DISK_FULL, "There is not enough space on the disk.", "Disk full."},
      {999999, "error 999999", "error 999999"},  // a code with no text at all
  };
  const bool wine = UnderWine();
  // A Windows without English messages answers in its own language.
  const bool english = wine || PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_ENGLISH;
  for (const auto& c : cases) {
    const std::string text = SystemErrorText(c.code);
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << c.code;
    if (english) {
      EXPECT_EQ(text, wine ? c.wine : c.windows) << c.code;
    }
  }
}

}  // namespace
}  // namespace varnholt::platform
