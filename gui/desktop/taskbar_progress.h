// Progress on the window's taskbar button, where the desktop has one
// (Windows); elsewhere the panel is given none, or one that does nothing.
//
// The panel drives it as its own bar (gui/widgets/progress_text.h, ShareOfPhase):
// indeterminate while a job runs and the list's size is not known, the
// numbers sent of the list while they are sent, then the records received
// of the list, nothing in the idle look. UI thread only.
#pragma once

#include <cstdint>

namespace varnholt::gui {

class TaskbarProgress {
 public:
  virtual ~TaskbarProgress() = default;
  // A job runs; how far it has come is not known yet.
  virtual void ShowIndeterminate() = 0;
  // done of total; 0 < total and done <= total.
  virtual void ShowValue(std::uint64_t done, std::uint64_t total) = 0;
  // No job: the button shows no progress.
  virtual void Clear() = 0;
};

}  // namespace varnholt::gui
