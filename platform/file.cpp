#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstring>
#include <utility>

#ifdef _WIN32
#include <io.h>

#include "platform/utf16_windows.h"
#else
#include <unistd.h>
#endif

namespace varnholt::platform {
namespace {

Error SystemError(std::string_view operation, std::string_view path, int error_number) {
  std::string text(operation);
  text += ' ';
  text += path;
  text += ": ";
  text += std::strerror(error_number);
  return Error(std::move(text));
}

#ifdef _WIN32
int OpenDescriptor(std::string_view path, int flags, int permissions) {
  // Windows has no owner-only bits; a new file is a normal, writable one.
  (void)permissions;
  auto wide = ToUtf16(path);
  if (wide.IsError()) {
    errno = EILSEQ;  // the name is not UTF-8, so it names no file
    return -1;
  }
  return _wopen(wide.Value().c_str(), flags | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}
#define read _read
#define write _write
#define close _close
#else
int OpenDescriptor(std::string_view path, int flags, int permissions) {
  std::string terminated(path);
  int descriptor;
  do {
    descriptor = ::open(terminated.c_str(), flags | O_CLOEXEC, permissions);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}
#endif

}  // namespace

File::File(File&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    (void)Close();
    descriptor_ = std::exchange(other.descriptor_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

File::~File() { (void)Close(); }

ErrorOr<std::size_t> File::Read(char* buffer, std::size_t size) {
  for (;;) {
#ifdef _WIN32
    auto count = read(descriptor_, buffer, static_cast<unsigned>(size > 0x40000000 ? 0x40000000 : size));
#else
    auto count = read(descriptor_, buffer, size);
#endif
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR) return SystemError("read", path_, errno);
  }
}

ErrorOr<void> File::Write(std::string_view bytes) {
  while (!bytes.empty()) {
#ifdef _WIN32
    auto count = write(descriptor_, bytes.data(),
                       static_cast<unsigned>(bytes.size() > 0x40000000 ? 0x40000000 : bytes.size()));
#else
    auto count = write(descriptor_, bytes.data(), bytes.size());
#endif
    if (count < 0) {
      if (errno == EINTR) continue;
      return SystemError("write", path_, errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return {};
}

bool File::IsRegular() const {
#ifdef _WIN32
  struct _stat64 status;
  return _fstat64(descriptor_, &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFREG;
#else
  struct stat status;
  return fstat(descriptor_, &status) == 0 && S_ISREG(status.st_mode);
#endif
}

ErrorOr<void> File::Rewind() {
#ifdef _WIN32
  if (_lseeki64(descriptor_, 0, SEEK_SET) < 0) return SystemError("seek", path_, errno);
#else
  if (lseek(descriptor_, 0, SEEK_SET) < 0) return SystemError("seek", path_, errno);
#endif
  return {};
}

ErrorOr<void> File::Close() {
  if (descriptor_ < 0) return {};
  int descriptor = std::exchange(descriptor_, -1);
  // A failed close leaves the descriptor released on Linux; retrying would be wrong.
  if (close(descriptor) != 0) return SystemError("close", path_, errno);
  return {};
}

ErrorOr<File> OpenForReading(std::string_view path) {
  int descriptor = OpenDescriptor(path, O_RDONLY, 0);
  if (descriptor < 0) return SystemError("open", path, errno);
  return File(descriptor, std::string(path));
}

ErrorOr<File> CreateTruncated(std::string_view path, int permissions) {
  int descriptor = OpenDescriptor(path, O_RDWR | O_CREAT | O_TRUNC, permissions);
  if (descriptor < 0) return SystemError("open", path, errno);
  return File(descriptor, std::string(path));
}

ErrorOr<std::string> ReadWholeFile(std::string_view path) {
  File file = TRY(OpenForReading(path));
  std::string content;
  std::size_t used = 0;
  for (;;) {
    if (content.size() - used < 4096) content.resize(content.size() * 2 + 4096);
    std::size_t count = TRY(file.Read(content.data() + used, content.size() - used));
    if (count == 0) break;
    used += count;
  }
  content.resize(used);
  TRY(file.Close());
  return content;
}

}  // namespace varnholt::platform
