// The file-open dialog, one implementation per platform.
//
// Open() returns at once; the dialog runs outside the UI thread's event loop
// and its outcome is delivered later through the UI queue, on the UI thread.
// The outcome is a chosen path, nothing (the user cancelled) or an error whose
// text the panel shows as it is.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "error/error.h"

namespace varnholt::gui {

class UiQueue;

class FileDialog {
 public:
  // The chosen path, std::nullopt when cancelled, or the error.
  using Done = std::function<void(ErrorOr<std::optional<std::string>>)>;

  virtual ~FileDialog() = default;
  // UI thread. done runs on the UI thread, exactly once unless the queue closes first.
  virtual void Open(Done done) = 0;
  // UI thread, when the window goes away: closes a dialog that is still open.
  virtual void CloseOpen() = 0;
};

// The platform's dialog, delivering through queue.
std::unique_ptr<FileDialog> MakePlatformFileDialog(std::shared_ptr<UiQueue> queue);

}  // namespace varnholt::gui
