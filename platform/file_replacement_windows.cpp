// Whole-file replacement through the Win32 API: a hidden new file beside the
// target that goes with its handle until it is complete, then moved over the
// target in one write-through rename; UTF-16 names (long ones in the \\?\ form,
// see system_path_windows.h) and the system's own sentences in errors.
#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "platform/file_replacement.h"
#include "platform/file_windows.h"
#include "platform/system_error.h"
#include "platform/system_path_windows.h"
#include "platform/temporary_name.h"
#include "platform/utf16_windows.h"

namespace varnholt::platform {
namespace {

// What an existing file hands on to its replacement: whether it is shown and
// indexed. Read-only never arises, since such a file is not replaced.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Fails the way replacing the existing file at path would fail: a file that
// may not be written, or that another program holds open without letting it
// be written or deleted (as Excel holds the workbook it shows), is never
// replaced. A missing file passes.
ErrorOr<void> CheckReplaceable(const std::wstring& path, std::string_view target, DWORD open_flags) {
  HANDLE handle =
      CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, kShareAll, nullptr, OPEN_EXISTING, open_flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND) return {};
    return SystemError("open", target, code);
  }
  CloseHandle(handle);
  return {};
}

// The file that a symbolic link at path ends at, by the handle opened through
// it; path itself when it is no link.
std::string LinkEnd(HANDLE through, const std::wstring& path, std::string_view target) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return std::string(target);
  std::wstring end(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFinalPathNameByHandleW(through, end.data(), static_cast<DWORD>(end.size()), VOLUME_NAME_DOS);
    if (length == 0) return std::string(target);
    if (length < end.size()) {
      end.resize(length);
      return ToUtf8(end);
    }
    end.resize(length);
  }
}

// Whether the process of that id still runs. One that cannot be asked (another
// user's) runs.
bool ProcessRuns(DWORD id) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  const bool runs = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return runs;
}

// Whether the file open as handle is owned by the user running this program
// (or by the owner the user's new files get, such as Administrators).
bool OwnedByMe(HANDLE handle) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                      &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  bool mine = false;
  HANDLE token = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    for (TOKEN_INFORMATION_CLASS which : {TokenUser, TokenOwner}) {
      DWORD size = 0;
      GetTokenInformation(token, which, nullptr, 0, &size);
      auto info = std::make_unique<unsigned char[]>(size);
      if (size == 0 || !GetTokenInformation(token, which, info.get(), size, &size)) continue;
      PSID sid = which == TokenUser ? reinterpret_cast<TOKEN_USER*>(info.get())->User.Sid
                                    : reinterpret_cast<TOKEN_OWNER*>(info.get())->Owner;
      mine = mine || EqualSid(sid, owner);
    }
    CloseHandle(token);
  }
  LocalFree(descriptor);
  return mine;
}

// Removes what killed runs of this user left in folder (a FolderPrefix):
// files of the program's own naming that the user owns and whose process has
// ended. A live run holds its new file open without sharing while it writes
// it, so it cannot be deleted then, on any machine that shares the folder;
// once complete the file is closed and moved at once (to the output, or
// beside it when it may not go there), so only that moment is open to a run
// on another machine, whose process ids are not this one's. A link is never
// followed, and whatever fails is left alone.
void RemoveLeftovers(const std::string& folder) {
  auto pattern = SystemPath(folder + ".varnholt-*.tmp");
  if (pattern.IsError()) return;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileExW(pattern.Value().c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = ToUtf8(found.cFileName);
    const auto owner = TemporaryNameOwner(name);
    if (!owner || (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
        ProcessRuns(*owner)) {
      continue;
    }
    auto path = SystemPath(folder + name);
    if (path.IsError()) continue;
    HANDLE leftover = CreateFileW(path.Value().c_str(), DELETE | READ_CONTROL, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (leftover == INVALID_HANDLE_VALUE) continue;
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    if (OwnedByMe(leftover)) {
      SetFileInformationByHandle(leftover, FileDispositionInfo, &disposition, sizeof disposition);
    }
    CloseHandle(leftover);
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

// Marks the file to go when its last handle closes, or stops it going; false
// when the system will not.
bool SetDeletePending(HANDLE file, bool pending) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = pending ? TRUE : FALSE;
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

}  // namespace

ErrorOr<FileReplacement> FileReplacement::Begin(std::string_view target, const Rules& rules) {
  FileReplacement replacement;
  replacement.target_ = std::string(target);
  auto target_path = SystemPath(target);
  if (target_path.IsError()) return Error("open " + replacement.target_ + ": " + target_path.GetError().Text());
  // Without following, a link is what gets replaced: it is opened itself.
  const DWORD open_flags = rules.follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT;

  replacement.final_path_ = replacement.target_;
  HANDLE existing =
      CreateFileW(target_path.Value().c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, open_flags, nullptr);
  if (existing == INVALID_HANDLE_VALUE) {
    // A missing folder, a directory, a read-only file, a file held by another
    // program: each in the system's words.
    if (const DWORD code = GetLastError(); code != ERROR_FILE_NOT_FOUND) return SystemError("open", target, code);
  } else if (GetFileType(existing) != FILE_TYPE_DISK && rules.write_others_in_place) {
    // A device or a pipe cannot be replaced: it is written where it stands.
    replacement.file_ = File(FromHandle(existing), replacement.target_);
    replacement.in_place_ = true;
    replacement.done_ = false;
    return replacement;
  } else {
    BY_HANDLE_FILE_INFORMATION info{};
    if (rules.keep_permissions && GetFileInformationByHandle(existing, &info)) {
      replacement.attributes_ = info.dwFileAttributes & kKeptAttributes;
    }
    if (rules.follow_links) replacement.final_path_ = LinkEnd(existing, target_path.Value(), target);
    CloseHandle(existing);
    auto final_path = SystemPath(replacement.final_path_);
    if (final_path.IsError()) return Error("open " + replacement.target_ + ": " + final_path.GetError().Text());
    TRY(CheckReplaceable(final_path.Value(), target, open_flags));
  }

  RemoveLeftovers(FolderPrefix(replacement.final_path_));
  TRY(replacement.OpenNewFile(FolderPrefix(replacement.final_path_)));
  return replacement;
}

ErrorOr<FileReplacement> FileReplacement::BeginAside(std::string_view folder, int) {
  FileReplacement aside;
  const std::string prefix(folder);
  aside.target_ = prefix.empty() ? std::string(".") : prefix;
  RemoveLeftovers(prefix);
  TRY(aside.OpenNewFile(prefix));
  return aside;
}

ErrorOr<void> FileReplacement::OpenNewFile(const std::string& folder) {
  // Hidden while it is written: a folder shown in Explorer does not show a
  // half-written result beside the old one. Until it is complete it goes
  // with its handle, however the process ends. Its name has a random part
  // nobody can foretell, and CREATE_NEW never opens what is there already
  // (a link included).
  for (unsigned attempt = 0;; ++attempt) {
    auto name = NextTemporaryName(folder, GetCurrentProcessId());
    if (name.IsError()) return Error::Wrap("open " + target_ + ": ", name.ReleaseError());
    auto path = SystemPath(name.Value());
    if (path.IsError()) return Error("open " + target_ + ": " + path.GetError().Text());
    HANDLE created = CreateFileW(path.Value().c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (created != INVALID_HANDLE_VALUE) {
      file_ = File(FromHandle(created), target_);
      temp_path_ = name.ReleaseValue();
      delete_pending_ = SetDeletePending(created, true);
      done_ = false;
      return {};
    }
    const DWORD code = GetLastError();
    if ((code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) || attempt == 100) {
      return SystemError("open", target_, code);
    }
  }
}

ErrorOr<void, WriteFailure> FileReplacement::Write(std::string_view bytes) {
  const unsigned long code = file_.WriteAll(bytes);
  if (code == 0) return {};
  const bool no_room = code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL || code == ERROR_FILE_TOO_LARGE;
  return WriteFailure{no_room ? WriteFailure::kNoRoom : WriteFailure::kOther, SystemError("write", target_, code),
                      SystemErrorText(code)};
}

ErrorOr<void> FileReplacement::Truncate(std::uint64_t size) {
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(size);
  if (!SetFilePointerEx(AsHandle(file_.handle_), at, nullptr, FILE_BEGIN) || !SetEndOfFile(AsHandle(file_.handle_))) {
    return SystemError("write", target_, GetLastError());
  }
  file_.written_ = size;
  return {};
}

std::optional<std::uint64_t> FileReplacement::FileSystem() const { return VolumeOf(AsHandle(file_.handle_)); }

ErrorOr<void> FileReplacement::SettleNow() {
  TRY(file_.Sync());
  // Complete: it stays once its handle closes.
  if (delete_pending_) {
    if (!SetDeletePending(AsHandle(file_.handle_), false)) return SystemError("write", target_, GetLastError());
    delete_pending_ = false;
  }
  return file_.Close();
}

ErrorOr<void> FileReplacement::Place(const std::string& path, std::string_view message_path) {
  auto from = SystemPath(temp_path_);
  auto to = SystemPath(path);
  if (from.IsError()) return Error("rename " + std::string(message_path) + ": " + from.GetError().Text());
  if (to.IsError()) return Error("rename " + std::string(message_path) + ": " + to.GetError().Text());
  // Another program may have opened the file there, or it may have been made
  // read-only, while the new file was written. The path is no link by now,
  // or a link that is itself replaced.
  TRY(CheckReplaceable(to.Value(), message_path, FILE_FLAG_OPEN_REPARSE_POINT));
  // The attributes it will have in place (no longer hidden, unless the old
  // file was).
  if (!SetFileAttributesW(from.Value().c_str(), attributes_ | FILE_ATTRIBUTE_ARCHIVE)) {
    return SystemError("rename", message_path, GetLastError());
  }
  // One rename, through to the disk before it returns (a copy only to another
  // volume). Not ReplaceFileW: that one needs an existing target, fails
  // part-way in ways of its own, and merges the old file's streams into the
  // new one.
  if (!MoveFileExW(from.Value().c_str(), to.Value().c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH | MOVEFILE_COPY_ALLOWED)) {
    return SystemError("rename", message_path, GetLastError());
  }
  Placed();
  return {};
}

void FileReplacement::Placed() {
  temp_path_.clear();
  done_ = true;
}

ErrorOr<void, PlaceFailure> FileReplacement::PlaceNew(const std::string& name) {
  auto from = SystemPath(temp_path_);
  auto to = SystemPath(name);
  if (from.IsError() || to.IsError()) {
    const std::string reason = (from.IsError() ? from : to).GetError().Text();
    return PlaceFailure{PlaceFailure::kRefused, Error("keep " + name + ": " + reason), reason};
  }
  SetFileAttributesW(from.Value().c_str(), FILE_ATTRIBUTE_ARCHIVE);
  // Without MOVEFILE_REPLACE_EXISTING nothing at that name is replaced, a
  // link included; to another volume the file is copied.
  if (!MoveFileExW(from.Value().c_str(), to.Value().c_str(), MOVEFILE_WRITE_THROUGH | MOVEFILE_COPY_ALLOWED)) {
    const DWORD code = GetLastError();
    PlaceFailure::Kind kind = PlaceFailure::kRefused;
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) kind = PlaceFailure::kTaken;
    if (code == ERROR_FILENAME_EXCED_RANGE) kind = PlaceFailure::kTooLong;
    return PlaceFailure{kind, SystemError("keep", name, code), SystemErrorText(code)};
  }
  Placed();
  return {};
}

void FileReplacement::Abandon() {
  if (done_) return;
  done_ = true;
  (void)file_.Close();
  if (!temp_path_.empty()) {
    if (auto path = SystemPath(temp_path_); !path.IsError()) DeleteFileW(path.Value().c_str());
    temp_path_.clear();
  }
}

}  // namespace varnholt::platform
