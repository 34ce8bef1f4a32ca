// Test support (POSIX): the process's standard error swapped for another
// descriptor while the object lives, so a test can put it on a
// pseudo-terminal, a pipe or a file. Header only. One object at a time, on
// the test's thread.
#pragma once

#include <unistd.h>

namespace varnholt::testing {

class StandardErrorOn {
 public:
  explicit StandardErrorOn(int descriptor) : saved_(dup(STDERR_FILENO)) { dup2(descriptor, STDERR_FILENO); }
  ~StandardErrorOn() {
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  StandardErrorOn(const StandardErrorOn&) = delete;
  StandardErrorOn& operator=(const StandardErrorOn&) = delete;

 private:
  int saved_;
};

}  // namespace varnholt::testing
