// Files through the Win32 API: UTF-16 names (long ones in the \\?\ form, see
// system_path_windows.h), handles, and the system's own sentences in errors.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "platform/file.h"
#include "platform/file_windows.h"
#include "platform/system_error.h"
#include "platform/system_path_windows.h"

namespace varnholt::platform {
namespace {

// ReadFile and WriteFile count in 32 bits.
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;

// CreateFileW by UTF-8 path; failures read "open <path>: <reason>".
ErrorOr<HANDLE> OpenHandle(std::string_view path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
  auto system_path = SystemPath(path);
  if (system_path.IsError()) return Error("open " + std::string(path) + ": " + system_path.GetError().Text());
  HANDLE handle = CreateFileW(system_path.Value().c_str(), access, share, nullptr, disposition, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return SystemError("open", path, GetLastError());
  return handle;
}

// What tells a file apart from every other while it exists: its volume and
// its index there; nothing when it cannot be looked at. The handle asks for no
// access at all, so no other program's sharing stands in the way, and a
// folder opens too.
std::optional<std::tuple<DWORD, DWORD, DWORD>> FileIdentity(std::string_view path) {
  auto handle = OpenHandle(path, 0, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (handle.IsError()) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION information{};
  const bool known = GetFileInformationByHandle(handle.Value(), &information) != 0;
  CloseHandle(handle.Value());
  if (!known) return std::nullopt;
  return std::tuple{information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
}

}  // namespace

ErrorOr<std::size_t> File::Read(char* buffer, std::size_t size) {
  DWORD count = 0;
  if (!ReadFile(AsHandle(handle_), buffer, static_cast<DWORD>(size < kMaxTransfer ? size : kMaxTransfer), &count,
                nullptr)) {
    const DWORD code = GetLastError();
    // A pipe whose writer has gone is at its end, not broken.
    if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return std::size_t{0};
    return SystemError("read", path_, code);
  }
  return static_cast<std::size_t>(count);
}

unsigned long File::WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD count = 0;
    const auto size = static_cast<DWORD>(bytes.size() < kMaxTransfer ? bytes.size() : kMaxTransfer);
    if (!WriteFile(AsHandle(handle_), bytes.data(), size, &count, nullptr)) return GetLastError();
    if (count == 0) return ERROR_WRITE_FAULT;
    written_ += count;
    bytes.remove_prefix(count);
  }
  return 0;
}

ErrorOr<void> File::Write(std::string_view bytes) {
  if (const unsigned long code = WriteAll(bytes); code != 0) return SystemError("write", path_, code);
  return {};
}

ErrorOr<std::size_t> File::ReadAt(std::uint64_t offset, char* buffer, std::size_t size) {
  // A read at an offset moves the file's position: it is put back after.
  LARGE_INTEGER position{};
  if (!SetFilePointerEx(AsHandle(handle_), LARGE_INTEGER{}, &position, FILE_CURRENT)) {
    return SystemError("read", path_, GetLastError());
  }
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD count = 0;
  const bool read = ReadFile(AsHandle(handle_), buffer, static_cast<DWORD>(std::min(size, kMaxTransfer)), &count, &at);
  const DWORD code = read ? 0 : GetLastError();
  SetFilePointerEx(AsHandle(handle_), position, nullptr, FILE_BEGIN);
  if (!read && code != ERROR_HANDLE_EOF) return SystemError("read", path_, code);
  return static_cast<std::size_t>(count);
}

ErrorOr<void> File::Sync() {
  if (!FlushFileBuffers(AsHandle(handle_))) return SystemError("sync", path_, GetLastError());
  return {};
}

bool File::IsRegular() const {
  // A disk file that is no folder; pipes and devices (the console, NUL) are
  // of other types.
  BY_HANDLE_FILE_INFORMATION info{};
  return GetFileType(AsHandle(handle_)) == FILE_TYPE_DISK && GetFileInformationByHandle(AsHandle(handle_), &info) &&
         !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

ErrorOr<void> File::Rewind() {
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(AsHandle(handle_), start, nullptr, FILE_BEGIN))
    return SystemError("seek", path_, GetLastError());
  return {};
}

ErrorOr<void> File::Close() {
  if (handle_ == kNoHandle) return {};
  if (!CloseHandle(AsHandle(std::exchange(handle_, kNoHandle)))) return SystemError("close", path_, GetLastError());
  return {};
}

ErrorOr<File> OpenForReading(std::string_view path) {
  // A directory does not open without FILE_FLAG_BACKUP_SEMANTICS: it fails
  // here, with the system's reason, instead of at the first read.
  HANDLE handle = TRY(OpenHandle(path, GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN));
  return File(FromHandle(handle), std::string(path));
}

ErrorOr<File> OpenForReadingNoWait(std::string_view path) {
  // Opening waits for nothing on Windows; a folder opens too, with backup
  // semantics, so that it is told apart from a file that cannot be read.
  HANDLE handle = TRY(OpenHandle(path, GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
  return File(FromHandle(handle), std::string(path));
}

bool IsSameFile(std::string_view a, std::string_view b) {
  const auto first = FileIdentity(a);
  return first && first == FileIdentity(b);
}

ErrorOr<File> CreateTruncated(std::string_view path, int) {
  // Windows has no owner-only bits: a new file is a normal, writable one.
  // CREATE_ALWAYS would refuse an existing hidden file, so the file is
  // opened as it is and then cut to nothing.
  HANDLE handle =
      TRY(OpenHandle(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL));
  File file(FromHandle(handle), std::string(path));
  if (GetFileType(handle) == FILE_TYPE_DISK && !SetEndOfFile(handle)) return SystemError("open", path, GetLastError());
  return file;
}

std::optional<std::uint64_t> FileSystemOf(std::string_view folder) {
  auto path = SystemPath(folder.empty() ? std::string_view(".") : folder);
  if (path.IsError()) return std::nullopt;
  HANDLE handle =
      CreateFileW(path.Value().c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  auto volume = VolumeOf(handle);
  CloseHandle(handle);
  return volume;
}

ErrorOr<void> MakeFolders(std::string_view folder) {
  std::string path(folder);
  while (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  auto system_path = SystemPath(path);
  if (system_path.IsError()) return Error("mkdir " + std::string(folder) + ": " + system_path.GetError().Text());
  const DWORD attributes = GetFileAttributesW(system_path.Value().c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return {};
    return SystemError("mkdir", folder, ERROR_DIRECTORY);
  }
  const std::string parent = FolderPrefix(path);
  if (!parent.empty() && parent != path) TRY(MakeFolders(parent));
  if (!CreateDirectoryW(system_path.Value().c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    return SystemError("mkdir", folder, GetLastError());
  }
  return {};
}

}  // namespace varnholt::platform
