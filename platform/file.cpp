// What files do alike on every platform; the system calls are in file_posix.cpp
// and file_windows.cpp.
#include "platform/file.h"

#include <utility>

namespace varnholt::platform {

// The source is left without a handle, so its destructor closes nothing and the handle keeps a
// single owner.
File::File(File&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoHandle)),
      path_(std::move(other.path_)),
      written_(std::exchange(other.written_, 0)) {}

File& File::operator=(File&& other) noexcept {
  // Without this check a self-move would close the very file it is meant to keep.
  if (this != &other) {
    (void)Close();
    handle_ = std::exchange(other.handle_, kNoHandle);
    path_ = std::move(other.path_);
    written_ = std::exchange(other.written_, 0);
  }
  return *this;
}

File::~File() { (void)Close(); }

ErrorOr<std::string> ReadWholeFile(std::string_view path) {
  File file = TRY(OpenForReading(path));
  std::string content;
  std::size_t used = 0;
  for (;;) {
    // Keeps at least 4096 bytes free for each read, so that a count of 0 can only mean the end of
    // the file; the size grows 0, 4096, 12288, 28672.
    if (content.size() - used < 4096) content.resize(content.size() * 2 + 4096);
    std::size_t count = TRY(file.Read(content.data() + used, content.size() - used));
    if (count == 0) break;
    used += count;
  }
  content.resize(used);
  TRY(file.Close());
  return content;
}

// A count below size means the file ended, which is not an error here.
ErrorOr<std::size_t> ReadFully(File& file, char* buffer, std::size_t size) {
  std::size_t used = 0;
  while (used < size) {
    const std::size_t count = TRY(file.Read(buffer + used, size - used));
    if (count == 0) break;
    used += count;
  }
  return used;
}

}  // namespace varnholt::platform
