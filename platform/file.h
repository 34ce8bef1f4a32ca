// Files named by UTF-8 paths, with errors as values.
//
// Every path is the caller's text exactly: on Windows it is converted to UTF-16
// before it reaches the system, so any Unicode name opens. Error texts name the
// operation, the path and the system's reason ("open token.txt: Permission
// denied"). A File is closed when it goes out of scope; Close() reports the
// result for callers that care. A whole file replaced safely is
// FileReplacement's (platform/file_replacement.h).
//
// Each object is used by one thread at a time; it may be handed from one
// thread to another when the hand-over orders their accesses (a join).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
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
  // Reads up to size bytes from offset on, leaving the position where the
  // next Read or Write goes as it was.
  ErrorOr<std::size_t> ReadAt(std::uint64_t offset, char* buffer, std::size_t size);
  // Writes all bytes or fails; Written() then tells how many reached the file.
  ErrorOr<void> Write(std::string_view bytes);
  // Makes everything written so far durable.
  ErrorOr<void> Sync();
  // True for a regular file: one that can be read again after Rewind().
  // False for a pipe, a FIFO, a terminal or a device, whose bytes are gone
  // once read, and when the system cannot tell.
  bool IsRegular() const;
  // Moves back to the first byte, so that the next Read starts there again.
  ErrorOr<void> Rewind();
  // Closes the file; later calls do nothing and succeed.
  ErrorOr<void> Close();

  bool IsOpen() const { return handle_ != kNoHandle; }
  const std::string& Path() const { return path_; }
  // Bytes written through this object so far.
  std::uint64_t Written() const { return written_; }

 private:
  friend class FileReplacement;
  friend ErrorOr<File> OpenForReading(std::string_view path);
  friend ErrorOr<File> OpenForReadingNoWait(std::string_view path);
  friend ErrorOr<File> CreateTruncated(std::string_view path, int permissions);
  // A descriptor on POSIX, a HANDLE on Windows; both fit, and both use -1 for none.
  static constexpr std::intptr_t kNoHandle = -1;
  File(std::intptr_t handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  // Writes all bytes: 0, or the system's code for the failure (errno;
  // GetLastError() on Windows).
  unsigned long WriteAll(std::string_view bytes);

  std::intptr_t handle_ = kNoHandle;
  std::string path_;  // for messages: the name the caller gave
  std::uint64_t written_ = 0;
};

ErrorOr<File> OpenForReading(std::string_view path);

// Opens for reading without waiting for anything: a FIFO with no writer opens
// at once (on POSIX), a folder opens (on Windows too). For a caller that reads
// only a regular file: it asks IsRegular() before reading.
ErrorOr<File> OpenForReadingNoWait(std::string_view path);

// Opens for reading and writing, creating the file with the given permission
// bits (before the umask) when missing and truncating it when present.
ErrorOr<File> CreateTruncated(std::string_view path, int permissions);

// The whole content of a file.
ErrorOr<std::string> ReadWholeFile(std::string_view path);

// Reads until buffer is full or the file ends; the count read.
ErrorOr<std::size_t> ReadFully(File& file, char* buffer, std::size_t size);

// The file system a folder lies on, as a number that two folders share when
// they share one; nothing when it cannot be told.
std::optional<std::uint64_t> FileSystemOf(std::string_view folder);

// Makes a folder where there is none, and the folders above it, readable by
// the user alone. Errors: "mkdir <folder>: <reason>".
ErrorOr<void> MakeFolders(std::string_view folder);

// Whether a and b name one and the same file, however each names it: through
// a symbolic link (links are followed), through other folders, as another
// hard link of it, and on Windows in another case. The system's identity of
// the file decides (device and inode on POSIX; the volume's serial number and
// the file index on Windows), never the names. False when either cannot be
// looked at: a missing file is no file at all. Nothing is opened for reading,
// so a FIFO or a file another program holds is looked at without waiting.
bool IsSameFile(std::string_view a, std::string_view b);

}  // namespace varnholt::platform
