// Test support: makes a file or folder that this process may not write, as a
// user's read-only file would be, and undoes it when the object dies.
//
// Permission bits do not stop root, so as root the file system's immutable
// flag serves instead (then the system's reason is "Operation not
// permitted" rather than "Permission denied"). POSIX only; not thread-safe.
#pragma once

#include <string>

namespace varnholt::testing {

class WriteProtect {
 public:
  explicit WriteProtect(std::string path);
  ~WriteProtect();
  WriteProtect(const WriteProtect&) = delete;
  WriteProtect& operator=(const WriteProtect&) = delete;

  // False when the file system offers no way to protect it here.
  bool Active() const { return active_; }
  // The system's reason when a write is refused.
  const std::string& Reason() const { return reason_; }

 private:
  std::string path_;
  bool active_ = false;
  bool immutable_ = false;
  std::string reason_;
};

}  // namespace varnholt::testing
