/*
 * Takes away write access to a path in the constructor and gives it back in the destructor, with
 * mode bits for an ordinary user and the immutable flag for root; active_ and immutable_ carry
 * what was done from one to the other.
 */
#include "testing/write_protect.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnholt::testing {
namespace {

bool SetImmutable(const std::string& path, bool on) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return false;
  int flags = 0;
  bool done = ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
  // The flags are read first so that only the immutable bit changes and the file's other flags
  // survive the write back.
  if (done) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
  }
  close(descriptor);
  return done;
}

}  // namespace

WriteProtect::WriteProtect(std::string path) : path_(std::move(path)) {
  if (geteuid() != 0) {
    struct stat info {};
    if (stat(path_.c_str(), &info) != 0) return;
    active_ = chmod(path_.c_str(), S_ISDIR(info.st_mode) ? 0555 : 0444) == 0;
    reason_ = "Permission denied";
  } else {
    immutable_ = active_ = SetImmutable(path_, true);
    reason_ = "Operation not permitted";
  }
}

WriteProtect::~WriteProtect() {
  if (!active_) return;
  if (immutable_) {
    SetImmutable(path_, false);
  } else {
    struct stat info {};
    if (stat(path_.c_str(), &info) == 0) chmod(path_.c_str(), S_ISDIR(info.st_mode) ? 0755 : 0644);
  }
}

}  // namespace varnholt::testing
