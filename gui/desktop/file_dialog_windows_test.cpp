/*
 * Checks the Windows dialog in three layers. FileDialogOutcome gets made-up results and a real
 * file, ConfigureFileOpenDialog sets up a dialog that is never shown, and RunFileOpenDialog shows
 * a real one that a second thread closes. The last needs a desktop on which windows can be found
 * by title. Names under %TEMP% carry the process id, so test processes running side by side do not
 * share them.
 */
#include "gui/desktop/file_dialog_windows.h"

#include <windows.h>
// After windows.h, which they need.
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/system_error.h"
#include "platform/utf16_windows.h"

namespace varnholt::gui {
namespace {

// A file under %TEMP% with a Cyrillic name, removed afterwards.
class ChosenFile {
 public:
  ChosenFile() {
    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    wide_ = std::wstring(temp) + L"\x0441\x043f\x0438\x0441\x043e\x043a-" +  // "список-"
            std::to_wstring(GetCurrentProcessId()) + L".txt";
    HANDLE file = CreateFileW(wide_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    // Share mode 0 bars other opens while this handle lives, so it must be closed before
    // FileDialogOutcome tries to read the file.
    CloseHandle(file);
  }
  ~ChosenFile() { DeleteFileW(wide_.c_str()); }
  const std::wstring& Wide() const { return wide_; }

 private:
  std::wstring wide_;
};

TEST(FileDialogWindowsTest, OutcomeIsPathCancelOrError) {
  ChosenFile chosen;
  std::string expected = platform::ToUtf8(chosen.Wide());
  for (char& c : expected) {
    if (c == '\\') c = '/';
  }
  ASSERT_NE(expected.find("список-"), std::string::npos);
  ASSERT_EQ(expected.find('\\'), std::string::npos);

  auto picked = FileDialogOutcome(S_OK, chosen.Wide());
  ASSERT_FALSE(picked.IsError()) << picked.GetError().Text();
  EXPECT_EQ(picked.Value(), expected);

  // As an HRESULT this is 0x800704C7, itself a failure code, so the outcome has to test for it
  // before FAILED or a cancel would turn into an error.
  auto cancelled = FileDialogOutcome(HRESULT_FROM_WIN32(ERROR_CANCELLED), L"");
  ASSERT_FALSE(cancelled.IsError());
  EXPECT_FALSE(cancelled.Value().has_value());

  auto failed = FileDialogOutcome(E_OUTOFMEMORY, L"");
  ASSERT_TRUE(failed.IsError());
  // The system's wording varies with its language, so only the fixed start and the code are
  // compared. The code stands in brackets only when the system had a text for it.
  const std::string& text = failed.GetError().Text();
  EXPECT_EQ(text.rfind("Не удалось открыть диалог выбора файла: ", 0), 0u) << text;
  EXPECT_NE(text.find("(0x8007000E)"), std::string::npos) << text;

  // A file that is gone by the time the panel gets it.
  auto gone = FileDialogOutcome(S_OK, L"C:\\\x043d\x0435\x0442\\missing.csv");
  // The folder is missing as well as the file, hence "path not found" rather than "file not
  // found". The error names the path with its slashes already turned.
  ASSERT_TRUE(gone.IsError());
  EXPECT_EQ(gone.GetError().Text(), "open C:/нет/missing.csv: " + platform::SystemErrorText(ERROR_PATH_NOT_FOUND));
}

// The dialog starts in the folder the panel names, with lists of numbers as
// its filter; a folder that has gone leaves the system's choice.
TEST(FileDialogWindowsTest, StartsInTheGivenFolderWithTheListFilterChosen) {
  // ConfigureFileOpenDialog leaves COM to its caller; RunFileOpenDialog would start it itself.
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)));
  wchar_t temp[MAX_PATH + 1];
  GetTempPathW(MAX_PATH + 1, temp);
  const std::wstring folder = std::wstring(temp) + L"\x043f\x0430\x043f\x043a\x0430-" +  // "папка-"
                              std::to_wstring(GetCurrentProcessId());
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  std::string panel_form = platform::ToUtf8(folder);
  for (char& c : panel_form) {
    if (c == '\\') c = '/';
  }
  struct Case {
    std::string folder;
    bool starts_there;
  };
  // The second folder is never created, so no shell item can be made for it, and S_OK is still
  // expected.
  const Case cases[] = {{panel_form, true}, {panel_form + "/gone", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    IFileOpenDialog* dialog = nullptr;
    ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                           reinterpret_cast<void**>(&dialog))));
    EXPECT_EQ(ConfigureFileOpenDialog(*dialog, c.folder), S_OK);
    UINT filter = 0;
    EXPECT_TRUE(SUCCEEDED(dialog->GetFileTypeIndex(&filter)));
    EXPECT_EQ(filter, 1u) << "lists of numbers first";
    IShellItem* start = nullptr;
    if (c.starts_there) {
      ASSERT_TRUE(SUCCEEDED(dialog->GetFolder(&start)));
      wchar_t* path = nullptr;
      ASSERT_TRUE(SUCCEEDED(start->GetDisplayName(SIGDN_FILESYSPATH, &path)));
      EXPECT_EQ(CompareStringOrdinal(path, -1, folder.c_str(), -1, TRUE), CSTR_EQUAL) << platform::ToUtf8(path);
      // The shell allocates the name with COM's allocator and leaves freeing it to the caller.
      CoTaskMemFree(path);
      start->Release();
    }
    dialog->Release();
  }
  RemoveDirectoryW(folder.c_str());
  CoUninitialize();
}

// The real dialog opens, and closing it counts as cancelling.
TEST(FileDialogWindowsTest, ClosingTheDialogCancels) {
  std::atomic<bool> seen = false;
  std::atomic<bool> done = false;
  // RunFileOpenDialog blocks until the dialog ends, so the closing has to come from another
  // thread. The close is posted again every 100 ms until done is set, in case an early one had no
  // effect.
  std::thread closer([&] {
    for (int i = 0; i < 600 && !done; ++i) {  // up to a minute: Wine's first dialog is slow
      if (HWND dialog = FindWindowW(nullptr, kFileDialogTitle)) {
        seen = true;
        PostMessageW(dialog, WM_CLOSE, 0, 0);
      }
      Sleep(100);
    }
  });
  auto outcome = RunFileOpenDialog(nullptr, "C:/");
  done = true;
  closer.join();
  // Without this, a dialog that came back as cancelled without ever showing its window would pass.
  EXPECT_TRUE(seen);
  ASSERT_FALSE(outcome.IsError()) << outcome.GetError().Text();
  EXPECT_FALSE(outcome.Value().has_value());
}

}  // namespace
}  // namespace varnholt::gui
