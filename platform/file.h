// Files named by UTF-8 paths, with errors as values.
//
// Every path is the caller's text exactly: on Windows it is converted to UTF-16
// before it reaches the system, so any Unicode name opens. Error texts name the
// operation, the path and the system's reason ("open token.txt: Permission
// denied"). A File is closed when it goes out of scope; Close() reports the
// result for callers that care. A File is used by one thread at a time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "error/error.h"

namespace varnholt::platform {

class File {
 public:
  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // Reads up to size bytes; 0 means end of file.
  ErrorOr<std::size_t> Read(char* buffer, std::size_t size);
  // Writes all bytes or fails.
  ErrorOr<void> Write(std::string_view bytes);
  // True for a regular file: one that can be read again after Rewind().
  // False for a pipe, a FIFO, a terminal or a device, whose bytes are gone
  // once read, and when the system cannot tell.
  bool IsRegular() const;
  // Moves back to the first byte, so that the next Read starts there again.
  ErrorOr<void> Rewind();
  // Closes the file; later calls do nothing and succeed.
  ErrorOr<void> Close();

  const std::string& Path() const { return path_; }

 private:
  friend ErrorOr<File> OpenForReading(std::string_view path);
  friend ErrorOr<File> CreateTruncated(std::string_view path, int permissions);
  File(int descriptor, std::string path) : descriptor_(descriptor), path_(std::move(path)) {}

  int descriptor_ = -1;
  std::string path_;
};

ErrorOr<File> OpenForReading(std::string_view path);

// Opens for reading and writing, creating the file with the given permission
// bits (before the umask) when missing and truncating it when present.
ErrorOr<File> CreateTruncated(std::string_view path, int permissions);

// The whole content of a file.
ErrorOr<std::string> ReadWholeFile(std::string_view path);

}  // namespace varnholt::platform
