// Files through POSIX calls: descriptors, reads and writes retried when a
// signal breaks them, and errno's sentence in errors.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/file.h"
#include "platform/file_posix.h"
#include "platform/system_error.h"

namespace varnholt::platform {

ErrorOr<std::size_t> File::Read(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t count = ::read(Descriptor(handle_), buffer, size);
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR) return ErrnoError("read", path_, errno);
  }
}

// One write may take only part of the bytes, so the rest is offered again. Each part is counted as
// it lands: if 6 of 10 bytes are taken and the next call fails with ENOSPC, written_ has grown by
// 6 and ENOSPC is returned.
unsigned long File::WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = ::write(Descriptor(handle_), bytes.data(), bytes.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      return static_cast<unsigned long>(errno);
    }
    written_ += static_cast<std::uint64_t>(count);
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return 0;
}

ErrorOr<void> File::Write(std::string_view bytes) {
  if (const unsigned long error = WriteAll(bytes); error != 0)
    return ErrnoError("write", path_, static_cast<int>(error));
  return {};
}

ErrorOr<std::size_t> File::ReadAt(std::uint64_t offset, char* buffer, std::size_t size) {
  for (;;) {
    // pread takes its own offset and leaves the descriptor's position alone, so reading back does
    // not disturb where the next Write goes.
    const ssize_t count = ::pread(Descriptor(handle_), buffer, size, static_cast<off_t>(offset));
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR) return ErrnoError("read", path_, errno);
  }
}

ErrorOr<void> File::Sync() {
  if (::fsync(Descriptor(handle_)) != 0) return ErrnoError("sync", path_, errno);
  return {};
}

bool File::IsRegular() const {
  struct stat status {};
  return ::fstat(Descriptor(handle_), &status) == 0 && S_ISREG(status.st_mode);
}

ErrorOr<void> File::Rewind() {
  if (::lseek(Descriptor(handle_), 0, SEEK_SET) < 0) return ErrnoError("seek", path_, errno);
  return {};
}

ErrorOr<void> File::Close() {
  if (handle_ == kNoHandle) return {};
  // The handle is forgotten before the close, so that a second Close or the destructor cannot
  // close the same number again after the system has given it to another file.
  const int descriptor = Descriptor(std::exchange(handle_, kNoHandle));
  // A failed close has released the descriptor all the same; retrying would be wrong.
  if (::close(descriptor) != 0) return ErrnoError("close", path_, errno);
  return {};
}

ErrorOr<File> OpenForReading(std::string_view path) {
  // A string_view need not end in a zero byte, which open() needs; the copy also becomes the
  // File's path for messages.
  const std::string terminated(path);
  const int descriptor = OpenRetrying(terminated.c_str(), O_RDONLY);
  if (descriptor < 0) return ErrnoError("open", path, errno);
  return File(descriptor, terminated);
}

ErrorOr<File> OpenForReadingNoWait(std::string_view path) {
  const std::string terminated(path);
  // O_NOCTTY keeps a terminal opened here from becoming the process's controlling terminal.
  const int descriptor = OpenRetrying(terminated.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (descriptor < 0) return ErrnoError("open", path, errno);
  return File(descriptor, terminated);
}

bool IsSameFile(std::string_view a, std::string_view b) {
  struct stat first {};
  struct stat second {};
  return ::stat(std::string(a).c_str(), &first) == 0 && ::stat(std::string(b).c_str(), &second) == 0 &&
         SameFile(first, second);
}

ErrorOr<File> CreateTruncated(std::string_view path, int permissions) {
  const std::string terminated(path);
  // Opened for reading too, so that what was written can be read back through the same File.
  const int descriptor = OpenRetrying(terminated.c_str(), O_RDWR | O_CREAT | O_TRUNC, static_cast<mode_t>(permissions));
  if (descriptor < 0) return ErrnoError("open", path, errno);
  return File(descriptor, terminated);
}

std::optional<std::uint64_t> FileSystemOf(std::string_view folder) {
  struct stat info {};
  if (::stat(SystemFolder(std::string(folder)).c_str(), &info) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_dev);
}

// Works upwards until a folder exists, then makes the missing ones on the way back. With only a
// present, a/b/c calls itself for a/b and then a, which returns at once; a/b is made next and
// a/b/c last. FolderOf ends in "." or "/", so the recursion stops.
ErrorOr<void> MakeFolders(std::string_view folder) {
  std::string path(folder);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) == 0) return {};
  // Only a missing folder is worth making; another reason, such as EACCES on the way there, is
  // reported as it is.
  if (errno != ENOENT) return ErrnoError("mkdir", folder, errno);
  TRY(MakeFolders(FolderOf(path)));
  // EEXIST passes because another process may have made the folder since the stat above.
  if (::mkdir(path.c_str(), S_IRWXU) != 0 && errno != EEXIST) return ErrnoError("mkdir", folder, errno);
  return {};
}

}  // namespace varnholt::platform
