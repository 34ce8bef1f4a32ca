#include "gui/desktop/file_dialog_windows.h"

#include <windows.h>
// After windows.h, which they need.
#include <shobjidl.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "gui/desktop/file_dialog.h"
#include "gui/desktop/input_file.h"
#include "gui/job/ui_queue.h"
#include "platform/com_windows.h"
#include "platform/utf16_windows.h"

namespace varnholt::gui {
namespace {

using platform::Released;

std::string HresultText(HRESULT result) {
  wchar_t* buffer = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, static_cast<DWORD>(result), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length > 0 ? std::wstring(buffer, length) : std::wstring();
  if (buffer != nullptr) LocalFree(buffer);
  while (!text.empty() &&
         (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' || text.back() == L'.')) {
    text.pop_back();
  }
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  return text.empty() ? std::string(code) : platform::ToUtf8(text) + " (" + code + ")";
}

Error DialogError(HRESULT result) { return Error("Не удалось открыть диалог выбора файла: " + HresultText(result)); }

class WindowsFileDialog final : public FileDialog {
 public:
  WindowsFileDialog(std::shared_ptr<UiQueue> queue, DialogParent parent)
      : queue_(std::move(queue)), owner_(reinterpret_cast<HWND>(parent.window)) {}

  void Open(const std::string& folder, Done done) override {
    // Without a known owner, the click that got here came through the
    // panel's window, which is therefore this thread's active window.
    auto result = RunFileOpenDialog(owner_ != nullptr ? owner_ : GetActiveWindow(), folder);
    queue_->Post([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
  }

  // The dialog is closed before Open() returns, so none is ever open here.
  void BringForward() override {}
  void CloseOpen() override {}

 private:
  std::shared_ptr<UiQueue> queue_;
  HWND owner_;
};

}  // namespace

ErrorOr<std::optional<std::string>> FileDialogOutcome(long result, std::wstring_view chosen) {
  if (result == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::optional<std::string>();
  if (FAILED(result)) return DialogError(result);
  if (chosen.empty()) return std::optional<std::string>();
  // The panel only keeps the path, but a file it cannot read is reported now.
  return CheckInputFile(platform::ToUtf8(chosen));
}

long ConfigureFileOpenDialog(IFileOpenDialog& dialog, const std::string& folder) {
  FILEOPENDIALOGOPTIONS options = 0;
  HRESULT result = dialog.GetOptions(&options);
  if (SUCCEEDED(result))
    result = dialog.SetOptions(options | FOS_FORCEFILESYSTEM | FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST);
  if (SUCCEEDED(result)) result = dialog.SetTitle(kFileDialogTitle);
  const std::wstring lists = platform::ToUtf16(kListFilterName).Value();
  const std::wstring all = platform::ToUtf16(kAllFilesFilterName).Value();
  // Windows matches these without regard to case.
  const COMDLG_FILTERSPEC filters[] = {{lists.c_str(), L"*.csv;*.txt"}, {all.c_str(), L"*.*"}};
  if (SUCCEEDED(result)) result = dialog.SetFileTypes(2, filters);
  if (SUCCEEDED(result)) result = dialog.SetFileTypeIndex(1);  // counted from 1
  if (FAILED(result)) return result;
  auto native = platform::ToUtf16(folder);
  if (native.IsError()) return S_OK;
  std::wstring& path = native.Value();
  std::replace(path.begin(), path.end(), L'/', L'\\');
  Released<IShellItem> item;
  result = SHCreateItemFromParsingName(path.c_str(), nullptr, IID_IShellItem, reinterpret_cast<void**>(&item.pointer));
  if (FAILED(result)) return S_OK;  // a folder gone meanwhile: the system's choice
  // SetFolder, not SetDefaultFolder: the panel's choice wins over the folder
  // Windows remembers from the dialog's last use.
  return dialog.SetFolder(item.pointer);
}

ErrorOr<std::optional<std::string>> RunFileOpenDialog(void* owner, const std::string& folder) {
  const HRESULT initialised = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  // RPC_E_CHANGED_MODE: the thread already has another apartment, which still serves.
  if (FAILED(initialised) && initialised != RPC_E_CHANGED_MODE) return DialogError(initialised);
  struct Uninitialise {
    bool needed;
    ~Uninitialise() {
      if (needed) CoUninitialize();
    }
  } uninitialise{SUCCEEDED(initialised)};

  Released<IFileOpenDialog> dialog;
  HRESULT result = CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                    reinterpret_cast<void**>(&dialog.pointer));
  if (FAILED(result)) return DialogError(result);

  // The dialog serves without any of these, so their failures are not the user's concern.
  ConfigureFileOpenDialog(*dialog.pointer, folder);

  result = dialog.pointer->Show(static_cast<HWND>(owner));
  if (FAILED(result)) return FileDialogOutcome(result, {});

  Released<IShellItem> item;
  result = dialog.pointer->GetResult(&item.pointer);
  if (FAILED(result)) return FileDialogOutcome(result, {});
  wchar_t* path = nullptr;
  result = item.pointer->GetDisplayName(SIGDN_FILESYSPATH, &path);
  if (FAILED(result)) return FileDialogOutcome(result, {});
  std::wstring chosen(path);
  CoTaskMemFree(path);
  return FileDialogOutcome(result, chosen);
}

std::unique_ptr<FileDialog> MakePlatformFileDialog(std::shared_ptr<UiQueue> queue, DialogParent parent) {
  return std::make_unique<WindowsFileDialog>(std::move(queue), std::move(parent));
}

}  // namespace varnholt::gui
