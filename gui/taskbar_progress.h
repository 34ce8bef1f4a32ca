// Progress on the window's taskbar button, where the desktop has one
// (Windows); elsewhere the panel is given none, or one that does nothing.
//
// The panel drives it: indeterminate while a job runs and no record has come
// back, records of the total once they do, nothing in the idle look. UI
// thread only.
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
