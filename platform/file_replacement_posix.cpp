// Whole-file replacement through POSIX calls: an unnamed (or hidden) new
// file beside the target, flushed as it grows, its owner, group, ACL and
// attributes carried over, and renamed into place.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/atomic_wait.h"
#include "platform/file_posix.h"
#include "platform/file_replacement.h"
#include "platform/system_error.h"
#include "platform/temporary_name.h"

namespace varnholt::platform {
namespace {

// Links followed before giving up, as the kernel does for a path.
constexpr int kMaxLinks = 40;
// A new file is flushed every so many bytes while the rest is still coming:
// a flush takes time in proportion to what is unflushed (the disk's own cache
// included), and the last one is what a user waits for. At 8 MiB that last
// one took 6 to 9 ms of a 0.13 s run; at 2 MiB it takes about one, while a
// long result's flushes, four times as many, cost no more time overall.
constexpr std::uint64_t kFlushStep = std::uint64_t{2} << 20;
// How often a FIFO is tried while it waits for a reader.
constexpr std::chrono::milliseconds kReaderPoll{50};
// Times the target may change under Begin (between looking at it and opening
// it) before Begin gives up.
constexpr int kLooks = 10;
// The extended attribute that holds a file's access ACL.
constexpr const char* kAccessAcl = "system.posix_acl_access";

// A descriptor closed when it goes out of scope, unless released.
class OwnedDescriptor {
 public:
  explicit OwnedDescriptor(int descriptor = -1) : descriptor_(descriptor) {}
  OwnedDescriptor(OwnedDescriptor&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
  OwnedDescriptor& operator=(OwnedDescriptor&& other) noexcept {
    std::swap(descriptor_, other.descriptor_);
    return *this;
  }
  ~OwnedDescriptor() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  int Get() const { return descriptor_; }
  int Release() { return std::exchange(descriptor_, -1); }

 private:
  int descriptor_;
};

// The folder part of path, its last slash included; empty for a bare name.
std::string FolderPrefix(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The path a chain of symbolic links ends at (the path itself when it is no
// link); the end may not exist. Only a name: what the system opened through
// the links is compared with what this names before it is relied on.
ErrorOr<std::string> FollowLinks(std::string_view target) {
  std::string path(target);
  for (int hops = 0;; ++hops) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    if (hops == kMaxLinks) return ErrnoError("open", target, ELOOP);
    std::string link(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 256), '\0');
    for (;;) {
      const ssize_t length = readlink(path.c_str(), link.data(), link.size());
      if (length < 0) return ErrnoError("open", target, errno);
      if (static_cast<std::size_t>(length) < link.size()) {
        link.resize(static_cast<std::size_t>(length));
        break;
      }
      link.resize(link.size() * 2);
    }
    path = link.starts_with('/') ? link : FolderOf(path) + "/" + link;
  }
}

// Fails the way opening the existing file at path for writing fails: a file
// that may not be written is never replaced.
ErrorOr<void> CheckWritable(const std::string& path, std::string_view target) {
  const int descriptor = OpenRetrying(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY);
  if (descriptor < 0) return ErrnoError("open", target, errno);
  ::close(descriptor);
  return {};
}

// What stands at a target when its replacement begins.
struct Standing {
  std::string final_path;  // the name that is replaced: the target's, links followed
  bool exists = false;     // something stands there; info tells what
  struct stat info {};
  // The existing regular file, open for writing (which proves that it may be
  // written); or the device or FIFO that is written in place.
  OwnedDescriptor opened;
  bool in_place = false;
};

// After an open with O_CREAT found something other than what was seen there a
// moment before: if it made the file itself (what it saw was removed
// meanwhile), the file goes again, so that a missing target stays missing.
void UndoMade(const struct stat& opened, std::string_view target, bool follow_links) {
  if (!S_ISREG(opened.st_mode) || (opened.st_mode & 07777) != 0 || opened.st_size != 0 || opened.st_nlink != 1 ||
      opened.st_uid != geteuid()) {
    return;
  }
  auto path = follow_links ? FollowLinks(target) : ErrorOr<std::string>(std::string(target));
  struct stat named {};
  if (!path.IsError() && lstat(path.Value().c_str(), &named) == 0 && SameFile(named, opened)) {
    ::unlink(path.Value().c_str());
  }
}

// Looks at what stands at the target and opens it. With follow_links the
// system follows the links (its protections apply) and the program's own
// name for the end of them is checked to name what the system opened. An
// existing regular file or FIFO is opened with O_CREAT, which is how the
// system's protections of files in shared sticky folders apply to an open
// (protected_regular, protected_fifos); a FIFO is written in place once a
// reader has come, a wait that a stop request ends.
ErrorOr<Standing> LookAtTarget(std::string_view target, const FileReplacement::Rules& rules) {
  const std::string path(target);
  const bool follow = rules.follow_links;
  for (int looks = 0; looks < kLooks;) {
    Standing standing;
    struct stat seen {};
    if ((follow ? ::stat(path.c_str(), &seen) : ::lstat(path.c_str(), &seen)) != 0) {
      // A refused link fails here with the system's reason.
      if (errno != ENOENT) return ErrnoError("open", target, errno);
      // Nothing there, or a link to nothing: the new file goes where it points.
      standing.final_path = follow ? TRY(FollowLinks(target)) : path;
      struct stat meanwhile {};
      if (::lstat(standing.final_path.c_str(), &meanwhile) == 0 && (!follow || !S_ISLNK(meanwhile.st_mode))) {
        ++looks;
        continue;
      }
      return standing;
    }
    if (S_ISDIR(seen.st_mode)) return ErrnoError("open", target, EISDIR);
    const bool regular = S_ISREG(seen.st_mode);
    const bool fifo = S_ISFIFO(seen.st_mode);
    if (S_ISLNK(seen.st_mode) || (!regular && !rules.write_others_in_place)) {
      // Replaced, not opened: a link itself (not followed), or a device or
      // FIFO that the caller wants replaced.
      standing.final_path = follow ? TRY(FollowLinks(target)) : path;
      standing.exists = true;
      if (::lstat(standing.final_path.c_str(), &standing.info) != 0 || !SameFile(standing.info, seen)) {
        ++looks;
        continue;
      }
      return standing;
    }
    const int flags = O_WRONLY | O_NONBLOCK | O_NOCTTY | (follow ? 0 : O_NOFOLLOW) | (regular || fifo ? O_CREAT : 0);
    OwnedDescriptor opened(OpenRetrying(path.c_str(), flags, 0));
    if (opened.Get() < 0) {
      if (errno == ENXIO && fifo) {
        // A FIFO with no reader yet.
        if (rules.stop.stop_requested()) return Error("open " + path + ": stopped");
        std::this_thread::sleep_for(kReaderPoll);
        continue;
      }
      if (errno == ELOOP && !follow) {  // a link came meanwhile
        ++looks;
        continue;
      }
      return ErrnoError("open", target, errno);
    }
    struct stat info {};
    if (::fstat(opened.Get(), &info) != 0) return ErrnoError("open", target, errno);
    if (!SameFile(info, seen)) {
      if (regular || fifo) UndoMade(info, target, follow);
      ++looks;
      continue;
    }
    if (!regular) {
      // Written where it stands; a reader that leaves ends the writing.
      ::fcntl(opened.Get(), F_SETFL, ::fcntl(opened.Get(), F_GETFL) & ~O_NONBLOCK);
      standing.opened = std::move(opened);
      standing.in_place = true;
      return standing;
    }
    standing.final_path = follow ? TRY(FollowLinks(target)) : path;
    struct stat named {};
    if (::lstat(standing.final_path.c_str(), &named) != 0 || !SameFile(named, info)) {
      ++looks;
      continue;
    }
    standing.exists = true;
    standing.info = info;
    standing.opened = std::move(opened);
    return standing;
  }
  return Error("open " + path + ": it kept changing while it was opened");
}

// Fails the way renaming over the existing file at path would fail: in a
// folder with the sticky bit only the file's owner, the folder's owner or
// the superuser may do that.
ErrorOr<void> CheckRenamable(const std::string& path, std::string_view target, const struct stat& file) {
  struct stat folder {};
  if (::stat(FolderOf(path).c_str(), &folder) != 0) return {};
  const uid_t me = ::geteuid();
  if ((folder.st_mode & S_ISVTX) != 0 && me != 0 && file.st_uid != me && folder.st_uid != me) {
    return ErrnoError("open", target, EPERM);
  }
  return {};
}

// Removes what killed runs of this user left in folder: files of the
// program's own naming that the user owns, whose process has ended and that
// no process holds locked (a live run holds its new file locked, which covers
// a run in another process namespace or on another machine that shares the
// folder). Another user's file is never touched, whoever runs this (root
// included). Whatever fails is left alone.
void RemoveLeftovers(const std::string& folder) {
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) return;
  const int folder_descriptor = ::dirfd(listing);
  while (const dirent* entry = ::readdir(listing)) {
    const auto owner = TemporaryNameOwner(entry->d_name);
    if (!owner || *owner > static_cast<std::uint32_t>(std::numeric_limits<pid_t>::max())) continue;
    if (::kill(static_cast<pid_t>(*owner), 0) == 0 || errno != ESRCH) continue;
    OwnedDescriptor leftover(
        ::openat(folder_descriptor, entry->d_name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
    struct stat opened {
    }, named{};
    if (leftover.Get() < 0 || ::fstat(leftover.Get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
        opened.st_uid != ::geteuid() || ::flock(leftover.Get(), LOCK_EX | LOCK_NB) != 0) {
      continue;
    }
    if (::fstatat(folder_descriptor, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(named, opened)) {
      ::unlinkat(folder_descriptor, entry->d_name, 0);
    }
  }
  ::closedir(listing);
}

// The value of a file's extended attribute; nothing when it cannot be read.
std::optional<std::string> Attribute(int file, const char* name) {
  std::string value;
  for (;;) {
    const ssize_t size = ::fgetxattr(file, name, nullptr, 0);
    if (size < 0) return std::nullopt;
    value.resize(static_cast<std::size_t>(size));
    const ssize_t got = ::fgetxattr(file, name, value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return value;
    }
    if (errno != ERANGE) return std::nullopt;  // grew meanwhile: ask again
  }
}

// The names of a file's extended attributes that the caller may see, each
// ended by a NUL.
std::string AttributeNames(int file) {
  std::string names;
  for (;;) {
    const ssize_t size = ::flistxattr(file, nullptr, 0);
    if (size <= 0) return {};
    names.resize(static_cast<std::size_t>(size));
    const ssize_t got = ::flistxattr(file, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      return names;
    }
    if (errno != ERANGE) return {};
  }
}

// Gives the new file the extended attributes of the old one (its access ACL
// among them): each that the system lets the writer set. A new file may have
// an ACL of its own from its folder's default: it goes when the old file had
// none. False when the new file's ACL could not be made the old one's.
bool CopyAttributes(int from, int to) {
  const std::string names = AttributeNames(from);
  bool had_acl = false;
  bool acl_set = true;
  for (std::size_t at = 0; at < names.size();) {
    const char* name = names.c_str() + at;
    at += std::char_traits<char>::length(name) + 1;
    const bool acl = std::string_view(name) == kAccessAcl;
    had_acl = had_acl || acl;
    const auto value = Attribute(from, name);
    const bool set = value && ::fsetxattr(to, name, value->data(), value->size(), 0) == 0;
    if (acl) acl_set = set;
  }
  if (had_acl) return acl_set;
  return ::fremovexattr(to, kAccessAcl) == 0 || errno == ENODATA || errno == EOPNOTSUPP;
}

#ifdef O_TMPFILE
// An unnamed file in folder (a FolderPrefix), which vanishes with the process
// however it ends; -1 where the system cannot make one, or could not give it
// a name later (linking it by its /proc name needs /proc).
ErrorOr<int> OpenUnnamed(const std::string& folder, std::string_view message_path, mode_t mode) {
  const int descriptor = OpenRetrying(SystemFolder(folder).c_str(), O_TMPFILE | O_RDWR, mode);
  if (descriptor < 0) {
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return -1;
    return ErrnoError("open", message_path, errno);
  }
  const std::string by_descriptor = "/proc/self/fd/" + std::to_string(descriptor);
  if (::access(by_descriptor.c_str(), F_OK) != 0) {
    ::close(descriptor);
    return -1;
  }
  return descriptor;
}
#endif

// The new file of a replacement, open for reading and writing, and its name
// (empty for an unnamed one).
struct NewFile {
  int descriptor = -1;
  std::string name;
};

// Makes a new file in folder (a FolderPrefix): unnamed where the system can
// make one, else under a hidden name of the program's own pattern that
// nobody can have laid there ahead (a random part; never through a link).
ErrorOr<NewFile> OpenNewFile(const std::string& folder, std::string_view message_path, mode_t mode) {
  NewFile made;
#ifdef O_TMPFILE
  made.descriptor = TRY(OpenUnnamed(folder, message_path, mode));
#endif
  for (unsigned attempt = 0; made.descriptor < 0; ++attempt) {
    auto name = NextTemporaryName(folder, static_cast<std::uint32_t>(getpid()));
    if (name.IsError()) return Error::Wrap("open " + std::string(message_path) + ": ", name.ReleaseError());
    made.descriptor = OpenRetrying(name.Value().c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
    if (made.descriptor >= 0) {
      made.name = name.ReleaseValue();
    } else if (errno != EEXIST || attempt == 100) {
      return ErrnoError("open", message_path, errno);
    }
  }
  // Held while this process lives: the file is no leftover (RemoveLeftovers).
  (void)::flock(made.descriptor, LOCK_EX | LOCK_NB);
  return made;
}

// Whether a write refused with error (errno) found no room where the file is,
// or the process's own limit on a file's size (ulimit -f), which every file
// system shares. size: the file's size when it failed.
WriteFailure::Kind WriteFailureKind(int error, std::uint64_t size) {
  if (error == ENOSPC || error == EDQUOT) return WriteFailure::kNoRoom;
  if (error != EFBIG) return WriteFailure::kOther;
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && size + 1 > limit.rlim_cur) {
    return WriteFailure::kSizeLimit;
  }
  return WriteFailure::kNoRoom;
}

// A refused name, told by the system's reason.
PlaceFailure NameRefused(std::string_view path, int error) {
  PlaceFailure::Kind kind = PlaceFailure::kRefused;
  if (error == EEXIST) kind = PlaceFailure::kTaken;
  if (error == ENAMETOOLONG) kind = PlaceFailure::kTooLong;
  return PlaceFailure{kind, ErrnoError("keep", path, error), ErrnoText(error)};
}

void SyncFolder(const std::string& path) {
  if (const int folder = OpenRetrying(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY); folder >= 0) {
    (void)::fsync(folder);
    ::close(folder);
  }
}

}  // namespace

// A thread of its own that flushes the file whenever asked, so the writer
// never waits for the disk. The first failure is kept for Commit, since the
// system reports a failed flush only once.
//
// Once flushed, the file's pages are given back to the system: a result is
// written once and not read again by this program, and pages that are handed
// back at once are the ones the next writes get. Without that every page of a
// large result is one the system has not handed out for a while, and taking
// such a page costs several times the copy into it (on a virtual machine
// whose host reclaims idle memory, or once reclaim has to find it), which
// made the system time of whole runs swing by a factor of three.
struct FileReplacement::Flusher {
  explicit Flusher(int file) : descriptor(file) {}
  ~Flusher() { Stop(); }

  void Ask() {
    asked.fetch_add(1, std::memory_order_release);
    WakeAll(asked);
  }
  void Stop() {
    if (!thread.joinable()) return;
    stopping.store(true, std::memory_order_release);
    Ask();
    thread.join();
  }
  void Run() {
    std::uint32_t done = 0;
    for (;;) {
      const std::uint32_t now = asked.load(std::memory_order_acquire);
      if (stopping.load(std::memory_order_acquire)) return;
      if (now == done) {
        WaitWhileEqual(asked, now);
        continue;
      }
      done = now;
      // Every byte before the file position was written before the flush
      // began, so the flush covers it.
      const off_t flushed = ::lseek(descriptor, 0, SEEK_CUR);
      if (::fdatasync(descriptor) != 0) {
        if (failure == 0) failure = errno;
      } else if (flushed > 0) {
        // Advice only: a page that is not clean yet simply stays.
        (void)::posix_fadvise(descriptor, 0, flushed, POSIX_FADV_DONTNEED);
      }
    }
  }

  const int descriptor;
  std::atomic<std::uint32_t> asked{0};
  std::atomic<bool> stopping{false};
  int failure = 0;  // read only once the thread is joined
  std::thread thread;
};

ErrorOr<FileReplacement> FileReplacement::Begin(std::string_view target, const Rules& rules) {
  FileReplacement replacement;
  replacement.target_ = std::string(target);
  Standing standing = TRY(LookAtTarget(target, rules));
  if (standing.in_place) {
    replacement.file_ = File(standing.opened.Release(), replacement.target_);
    replacement.in_place_ = true;
    replacement.done_ = false;
    return replacement;
  }
  replacement.final_path_ = std::move(standing.final_path);
  const std::string& final_path = replacement.final_path_;
  const struct stat& info = standing.info;
  if (standing.exists) TRY(CheckRenamable(final_path, target, info));
  RemoveLeftovers(FolderOf(final_path));

  // The new file's bits: an existing file's own, or the new ones (the umask
  // applies only to a file that is new to the user). One that takes an old
  // file's place is its writer's alone until it has the old one's owner,
  // group and ACL, so that nobody opens it meanwhile who could not open the
  // old file.
  const bool keep = standing.exists && !S_ISLNK(info.st_mode) && rules.keep_permissions;
  const auto mode = static_cast<mode_t>(keep ? (info.st_mode & 07777) : rules.new_permissions);
  const auto first_mode = keep ? static_cast<mode_t>(S_IRUSR | S_IWUSR) : mode;

  // An unnamed file gets its name only when it is complete; where the system
  // cannot make one (or name it later), a hidden name beside the target serves.
  NewFile made = TRY(OpenNewFile(FolderPrefix(final_path), target, first_mode));
  const int descriptor = made.descriptor;
  replacement.file_ = File(descriptor, replacement.target_);
  replacement.temp_path_ = std::move(made.name);
  replacement.done_ = false;

  bool open_as_before = true;
  mode_t final_mode = mode;
  if (keep) {
    // The group where the writer may give it (a group the writer is in), the
    // owner where the writer may (root); otherwise the replacement is the
    // writer's, as any rewrite would be. The group is set even when it is
    // the writer's own: in a folder that hands its group to new files the
    // new file starts with the folder's.
    (void)!::fchown(descriptor, static_cast<uid_t>(-1), info.st_gid);
    if (info.st_uid != geteuid()) (void)!::fchown(descriptor, info.st_uid, static_cast<gid_t>(-1));
    open_as_before = CopyAttributes(standing.opened.Get(), descriptor);
    // Another group gets no more than it had as others of the old file.
    struct stat made_info {};
    if (::fstat(descriptor, &made_info) != 0 || made_info.st_gid != info.st_gid) {
      final_mode = static_cast<mode_t>((mode & ~S_IRWXG) | ((mode & S_IRWXO) << 3));
    }
  } else if (!rules.keep_permissions) {
    open_as_before = ::fremovexattr(descriptor, kAccessAcl) == 0 || errno == ENODATA || errno == EOPNOTSUPP;
  }
  // Without the old ACL the group bits would grant the ACL's mask to the
  // whole group: the group gets nothing instead.
  if (!open_as_before) final_mode &= static_cast<mode_t>(~S_IRWXG);
  if ((keep || !rules.keep_permissions) && ::fchmod(descriptor, final_mode) != 0) {
    return ErrnoError("open", target, errno);
  }
  return replacement;
}

ErrorOr<FileReplacement> FileReplacement::BeginAside(std::string_view folder, int permissions) {
  FileReplacement aside;
  const std::string prefix(folder);
  aside.target_ = SystemFolder(prefix);
  RemoveLeftovers(aside.target_);
  NewFile made = TRY(OpenNewFile(prefix, aside.target_, static_cast<mode_t>(permissions)));
  aside.file_ = File(made.descriptor, aside.target_);
  aside.temp_path_ = std::move(made.name);
  aside.done_ = false;
  return aside;
}

ErrorOr<void, WriteFailure> FileReplacement::Write(std::string_view bytes) {
  if (const unsigned long error = file_.WriteAll(bytes); error != 0) {
    const int code = static_cast<int>(error);
    return WriteFailure{WriteFailureKind(code, file_.Written()), ErrnoError("write", target_, code), ErrnoText(code)};
  }
  if (!in_place_ && file_.Written() - flush_asked_at_ >= kFlushStep) {
    flush_asked_at_ = file_.Written();
    if (!flusher_) {
      auto flusher = std::make_shared<Flusher>(Descriptor(file_.handle_));
      try {
        flusher->thread = std::thread([raw = flusher.get()] { raw->Run(); });
        flusher_ = std::move(flusher);
      } catch (const std::system_error&) {
        // No thread to spare: Commit flushes it all at once.
      }
    }
    if (flusher_) flusher_->Ask();
  }
  return {};
}

ErrorOr<void> FileReplacement::Truncate(std::uint64_t size) {
  const int descriptor = Descriptor(file_.handle_);
  if (::ftruncate(descriptor, static_cast<off_t>(size)) != 0 ||
      ::lseek(descriptor, static_cast<off_t>(size), SEEK_SET) < 0) {
    return ErrnoError("write", target_, errno);
  }
  file_.written_ = size;
  flush_asked_at_ = std::min(flush_asked_at_, size);
  return {};
}

std::optional<std::uint64_t> FileReplacement::FileSystem() const {
  struct stat info {};
  if (::fstat(Descriptor(file_.handle_), &info) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_dev);
}

ErrorOr<void> FileReplacement::SettleNow() {
  if (flusher_) {
    flusher_->Stop();
    if (flusher_->failure != 0) return ErrnoError("sync", target_, flusher_->failure);
  }
  return file_.Sync();
}

void FileReplacement::Placed() {
  temp_path_.clear();
  done_ = true;
  // In place: its lock goes with it. It was flushed, so closing it can lose nothing.
  (void)file_.Close();
}

ErrorOr<void> FileReplacement::Place(const std::string& path, std::string_view message_path) {
  // A file there may have been made read-only while the new file was written.
  struct stat info {};
  if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) TRY(CheckWritable(path, message_path));
  if (temp_path_.empty()) {
    // The unnamed file gets a name beside the target first. Linking a
    // descriptor directly needs a privilege; its /proc name needs none.
    const std::string by_descriptor = "/proc/self/fd/" + std::to_string(Descriptor(file_.handle_));
    for (unsigned attempt = 0; temp_path_.empty(); ++attempt) {
      auto name = NextTemporaryName(FolderPrefix(path), static_cast<std::uint32_t>(getpid()));
      if (name.IsError()) return Error::Wrap("write " + target_ + ": ", name.ReleaseError());
      if (::linkat(AT_FDCWD, by_descriptor.c_str(), AT_FDCWD, name.Value().c_str(), AT_SYMLINK_FOLLOW) == 0) {
        temp_path_ = name.ReleaseValue();
      } else if (errno != EEXIST || attempt == 100) {
        return ErrnoError("write", target_, errno);
      }
    }
  }
  if (::rename(temp_path_.c_str(), path.c_str()) != 0) return ErrnoError("rename", message_path, errno);
  Placed();
  // The rename itself reaches the disk with the folder. The new file is in
  // place by now whatever this says, so a failure here changes nothing.
  SyncFolder(path);
  return {};
}

ErrorOr<void, PlaceFailure> FileReplacement::PlaceNew(const std::string& name) {
  // A name the system gives only where nothing is yet, whatever is there (a
  // link included: it is not followed).
  int error = 0;
  if (temp_path_.empty()) {
    const std::string by_descriptor = "/proc/self/fd/" + std::to_string(Descriptor(file_.handle_));
    if (::linkat(AT_FDCWD, by_descriptor.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) error = errno;
  } else if (::renameat2(AT_FDCWD, temp_path_.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) != 0) {
    error = errno;
    if (error == EINVAL || error == ENOSYS) {
      // A file system without the no-replace rename: a second name, then the
      // first one goes.
      error = ::link(temp_path_.c_str(), name.c_str()) == 0 ? 0 : errno;
      if (error == 0) ::unlink(temp_path_.c_str());
    }
  }
  if (error == 0) {
    Placed();
    SyncFolder(name);
    return {};
  }
  if (error != EXDEV) return NameRefused(name, error);

  // Another file system: a copy is made there, unnamed (or hidden) until it
  // is whole, and gets the name. Its group and ACL would be another
  // folder's, so it is its owner's alone.
  const std::string folder = FolderPrefix(name);
  if (!copy_ || copy_folder_ != folder) {
    copy_.reset();
    struct stat settled {};
    if (::fstat(Descriptor(file_.handle_), &settled) != 0) return NameRefused(name, errno);
    auto copy = BeginAside(folder, static_cast<int>(settled.st_mode & S_IRWXU));
    if (copy.IsError())
      return PlaceFailure{PlaceFailure::kRefused, Error::Wrap("keep " + name + ": ", copy.GetError()),
                          copy.GetError().Text()};
    copy_ = std::make_unique<FileReplacement>(copy.ReleaseValue());
    copy_folder_ = folder;
    if (auto copied = CopyInto(*copy_, file_.Written()); copied.IsError()) {
      copy_.reset();
      return PlaceFailure{PlaceFailure::kRefused, Error::Wrap("keep " + name + ": ", copied.GetError()),
                          copied.GetError().Text()};
    }
  }
  TRY(copy_->CommitNew(name));
  copy_.reset();
  Abandon();
  return {};
}

void FileReplacement::Abandon() {
  copy_.reset();
  if (done_) return;
  done_ = true;
  if (flusher_) flusher_->Stop();
  (void)file_.Close();
  if (!temp_path_.empty()) {
    ::unlink(temp_path_.c_str());
    temp_path_.clear();
  }
}

}  // namespace varnholt::platform
