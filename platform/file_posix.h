// What the POSIX sources of files (file_posix.cpp) and of file replacements
// (file_replacement_posix.cpp) share: descriptors, opens that a signal does
// not break, a file's identity and folder names. POSIX only, and for those
// two sources alone. Pure functions; any thread.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <string>

namespace varnholt::platform {

// A File's handle, which is a descriptor on POSIX.
inline int Descriptor(std::intptr_t handle) { return static_cast<int>(handle); }

// open(), again when a signal interrupted it; the descriptor is never
// inherited by a child process.
inline int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
  int descriptor;
  do {
    descriptor = ::open(path, flags | O_CLOEXEC, mode);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

inline bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The folder path lies in: "." for a bare name, "/" for a name in the root.
inline std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A folder's path as the system takes it: "." for the working directory.
inline std::string SystemFolder(const std::string& prefix) { return prefix.empty() ? std::string(".") : prefix; }

}  // namespace varnholt::platform
