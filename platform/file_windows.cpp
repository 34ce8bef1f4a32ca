#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/file.h"
#include "platform/system_error.h"
#include "platform/utf16_windows.h"

namespace varnholt::platform {
namespace {

int Descriptor(std::intptr_t handle) { return static_cast<int>(handle); }

int OpenDescriptor(std::string_view path, int flags) {
  auto wide = ToUtf16(path);
  if (wide.IsError()) {
    errno = EILSEQ;  // the name is not UTF-8, so it names no file
    return -1;
  }
  // Windows has no owner-only bits; a new file is a normal, writable one.
  return _wopen(wide.Value().c_str(), flags | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

unsigned Chunk(std::size_t size) { return static_cast<unsigned>(size > 0x40000000 ? 0x40000000 : size); }

}  // namespace

ErrorOr<std::size_t> File::Read(char* buffer, std::size_t size) {
  const int count = _read(Descriptor(handle_), buffer, Chunk(size));
  if (count < 0) return ErrnoError("read", path_, errno);
  return static_cast<std::size_t>(count);
}

ErrorOr<void> File::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const int count = _write(Descriptor(handle_), bytes.data(), Chunk(bytes.size()));
    if (count < 0) return ErrnoError("write", path_, errno);
    written_ += static_cast<std::uint64_t>(count);
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return {};
}

ErrorOr<void> File::Sync() {
  if (_commit(Descriptor(handle_)) != 0) return ErrnoError("sync", path_, errno);
  return {};
}

bool File::IsRegular() const {
  struct _stat64 status;
  return _fstat64(Descriptor(handle_), &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFREG;
}

ErrorOr<void> File::Rewind() {
  if (_lseeki64(Descriptor(handle_), 0, SEEK_SET) < 0) return ErrnoError("seek", path_, errno);
  return {};
}

ErrorOr<void> File::Close() {
  if (handle_ == kNoHandle) return {};
  if (_close(Descriptor(std::exchange(handle_, kNoHandle))) != 0) return ErrnoError("close", path_, errno);
  return {};
}

ErrorOr<File> OpenForReading(std::string_view path) {
  const int descriptor = OpenDescriptor(path, _O_RDONLY);
  if (descriptor < 0) return ErrnoError("open", path, errno);
  return File(descriptor, std::string(path));
}

ErrorOr<File> CreateTruncated(std::string_view path, int) {
  const int descriptor = OpenDescriptor(path, _O_RDWR | _O_CREAT | _O_TRUNC);
  if (descriptor < 0) return ErrnoError("open", path, errno);
  return File(descriptor, std::string(path));
}

ErrorOr<FileReplacement> FileReplacement::Begin(std::string_view target, const Rules&) {
  FileReplacement replacement;
  replacement.target_ = std::string(target);
  replacement.final_path_ = std::string(target);
  // A file that may not be written (read-only, or held by another program) is
  // never replaced.
  if (const int existing = OpenDescriptor(target, _O_WRONLY); existing >= 0) {
    _close(existing);
  } else if (errno != ENOENT) {
    return ErrnoError("open", target, errno);
  }
  for (unsigned attempt = 0;; ++attempt) {
    std::string name = replacement.final_path_ + "." + std::to_string(GetCurrentProcessId()) + "-" +
                       std::to_string(GetTickCount64() + attempt) + ".tmp";
    const int descriptor = OpenDescriptor(name, _O_WRONLY | _O_CREAT | _O_EXCL);
    if (descriptor >= 0) {
      replacement.file_ = File(descriptor, replacement.target_);
      replacement.temp_path_ = std::move(name);
      break;
    }
    if (errno != EEXIST || attempt == 100) return ErrnoError("open", target, errno);
  }
  replacement.done_ = false;
  return replacement;
}

ErrorOr<void> FileReplacement::Write(std::string_view bytes) { return file_.Write(bytes); }

ErrorOr<void> FileReplacement::Commit() {
  auto fail = [this](Error error) {
    Abandon();
    return error;
  };
  if (auto synced = file_.Sync(); synced.IsError()) return fail(synced.ReleaseError());
  if (auto closed = file_.Close(); closed.IsError()) return fail(closed.ReleaseError());
  auto from = ToUtf16(temp_path_);
  auto to = ToUtf16(final_path_);
  if (from.IsError() || to.IsError() ||
      !MoveFileExW(from.Value().c_str(), to.Value().c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return fail(ErrnoError("rename", target_, EACCES));
  }
  temp_path_.clear();
  done_ = true;
  return {};
}

void FileReplacement::Abandon() {
  if (done_) return;
  done_ = true;
  (void)file_.Close();
  if (auto wide = ToUtf16(temp_path_); !wide.IsError() && !temp_path_.empty()) DeleteFileW(wide.Value().c_str());
  temp_path_.clear();
}

}  // namespace varnholt::platform
