// The file-open dialog, one implementation per platform.
//
// Open() returns at once; the dialog runs outside the UI thread's event loop
// and its outcome is delivered later through the UI queue, on the UI thread.
// The outcome is a chosen path, nothing (the user cancelled) or an error whose
// text the panel shows as it is. A chosen file is opened for reading (and
// closed again) before it is delivered, so an unreadable one is reported at
// once (see gui/desktop/input_file.h). The dialog opens in the folder the panel names
// and offers two filters, lists of numbers first, then all files.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "error/error.h"

namespace varnholt::gui {

class UiQueue;

// The dialog's filters, in the order offered; the first is chosen at the start.
inline constexpr const char* kListFilterName = "Списки номеров (*.csv, *.txt)";
inline constexpr const char* kAllFilesFilterName = "Все файлы";

// The window that the dialog belongs to, in the platform's terms.
struct DialogParent {
  // An X window id, or an HWND on Windows; 0 when there is none.
  std::uintptr_t window = 0;
  // For a dialog that is a process of its own (empty elsewhere), UI thread:
  // makes the process's mapped windows dialogs of this window, telling
  // whether it found any;
  std::function<bool(long pid)> attach_process;
  // and brings them to the front.
  std::function<void(long pid)> raise_process;
};

class FileDialog {
 public:
  // The chosen path, std::nullopt when cancelled, or the error.
  using Done = std::function<void(ErrorOr<std::optional<std::string>>)>;

  virtual ~FileDialog() = default;
  // UI thread. folder: where the dialog starts, UTF-8 with "/". done runs on
  // the UI thread, exactly once unless the queue closes first.
  virtual void Open(const std::string& folder, Done done) = 0;
  // UI thread: brings an open dialog to the front, for a user who lost it
  // behind other windows. Does nothing when none is open.
  virtual void BringForward() = 0;
  // UI thread, when the window goes away: closes a dialog that is still open.
  virtual void CloseOpen() = 0;
};

// The platform's dialog over parent, delivering through queue.
std::unique_ptr<FileDialog> MakePlatformFileDialog(std::shared_ptr<UiQueue> queue, DialogParent parent = {});

}  // namespace varnholt::gui
