#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/atomic_wait.h"
#include "platform/file.h"
#include "platform/system_error.h"

namespace varnholt::platform {
namespace {

// Links followed before giving up, as the kernel does for a path.
constexpr int kMaxLinks = 40;
// A new file is flushed every so many bytes while the rest is still coming:
// a flush takes time in proportion to what is unflushed (the disk's own cache
// included), and the last one is what a user waits for.
constexpr std::uint64_t kFlushStep = std::uint64_t{8} << 20;

int Descriptor(std::intptr_t handle) { return static_cast<int>(handle); }

int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
  int descriptor;
  do {
    descriptor = ::open(path, flags | O_CLOEXEC, mode);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The path a chain of symbolic links ends at (the path itself when it is no
// link); the end may not exist.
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
ErrorOr<void> CheckWritable(const std::string& path, std::string_view target, bool follow_links) {
  const int descriptor = OpenRetrying(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | (follow_links ? 0 : O_NOFOLLOW));
  if (descriptor < 0) {
    // Without following, a link is what gets replaced: nothing to check.
    if (errno == ELOOP && !follow_links) return {};
    return ErrnoError("open", target, errno);
  }
  ::close(descriptor);
  return {};
}

// The folder part of path, its last slash included; empty for a bare name.
std::string FolderPrefix(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A name in folder (a FolderPrefix) for a new file, unlikely to be taken. It
// holds nothing of the target's own name, so it is short enough for any
// folder that holds the target; its pattern marks it as this program's.
std::string TemporaryName(const std::string& folder) {
  static std::atomic<unsigned> counter{0};
  return folder + ".varnholt-" + std::to_string(getpid()) + "-" +
         std::to_string(counter.fetch_add(1, std::memory_order_relaxed)) + ".tmp";
}

// How often a FIFO is tried while it waits for a reader.
constexpr std::chrono::milliseconds kReaderPoll{50};

// Opens a device or FIFO that stands at path for writing, where it stands. A
// FIFO is opened write-only (a reader that leaves ends the writing) once a
// reader has opened it: the wait ends with a stop request.
ErrorOr<int> OpenInPlace(const std::string& path, std::string_view target, bool fifo, const std::stop_token& stop) {
  for (;;) {
    const int descriptor = OpenRetrying(path.c_str(), O_WRONLY | O_NOCTTY | (fifo ? O_NONBLOCK : 0));
    if (descriptor >= 0) {
      if (fifo) ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
      return descriptor;
    }
    if (!fifo || errno != ENXIO) return ErrnoError("open", target, errno);
    if (stop.stop_requested()) return Error("open " + std::string(target) + ": stopped");
    std::this_thread::sleep_for(kReaderPoll);
  }
}

// Fails the way renaming over the existing file at path would fail: in a
// folder with the sticky bit only the file's owner, the folder's owner or
// the superuser may do that.
ErrorOr<void> CheckRenamable(const std::string& path, std::string_view target, const struct stat& file) {
  struct stat folder {};
  const std::string folder_path = FolderPrefix(path);
  if (::stat(folder_path.empty() ? "." : folder_path.c_str(), &folder) != 0) return {};
  const uid_t me = ::geteuid();
  if ((folder.st_mode & S_ISVTX) != 0 && me != 0 && file.st_uid != me && folder.st_uid != me) {
    return ErrnoError("open", target, EPERM);
  }
  return {};
}

#ifdef O_TMPFILE
// An unnamed file in the folder of path, which vanishes with the process
// however it ends; -1 where the system cannot make one, or could not give it
// a name later (linking it by its /proc name needs /proc).
ErrorOr<int> OpenUnnamed(const std::string& path, std::string_view target, mode_t mode) {
  const std::string folder = FolderPrefix(path);
  const int descriptor = OpenRetrying(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY, mode);
  if (descriptor < 0) {
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return -1;
    return ErrnoError("open", target, errno);
  }
  const std::string by_descriptor = "/proc/self/fd/" + std::to_string(descriptor);
  if (::access(by_descriptor.c_str(), F_OK) != 0) {
    ::close(descriptor);
    return -1;
  }
  return descriptor;
}
#endif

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

ErrorOr<std::size_t> File::Read(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t count = ::read(Descriptor(handle_), buffer, size);
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR) return ErrnoError("read", path_, errno);
  }
}

ErrorOr<void> File::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = ::write(Descriptor(handle_), bytes.data(), bytes.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      return ErrnoError("write", path_, errno);
    }
    written_ += static_cast<std::uint64_t>(count);
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return {};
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
  const int descriptor = Descriptor(std::exchange(handle_, kNoHandle));
  // A failed close has released the descriptor all the same; retrying would be wrong.
  if (::close(descriptor) != 0) return ErrnoError("close", path_, errno);
  return {};
}

ErrorOr<File> OpenForReading(std::string_view path) {
  const std::string terminated(path);
  const int descriptor = OpenRetrying(terminated.c_str(), O_RDONLY);
  if (descriptor < 0) return ErrnoError("open", path, errno);
  return File(descriptor, terminated);
}

ErrorOr<File> CreateTruncated(std::string_view path, int permissions) {
  const std::string terminated(path);
  const int descriptor = OpenRetrying(terminated.c_str(), O_RDWR | O_CREAT | O_TRUNC, static_cast<mode_t>(permissions));
  if (descriptor < 0) return ErrnoError("open", path, errno);
  return File(descriptor, terminated);
}

ErrorOr<FileReplacement> FileReplacement::Begin(std::string_view target, const Rules& rules) {
  FileReplacement replacement;
  replacement.target_ = std::string(target);
  replacement.final_path_ = rules.follow_links ? TRY(FollowLinks(target)) : std::string(target);
  const std::string& final_path = replacement.final_path_;

  struct stat info {};
  const bool exists = lstat(final_path.c_str(), &info) == 0;
  if (!exists && errno != ENOENT) return ErrnoError("open", target, errno);
  if (exists && S_ISDIR(info.st_mode)) return ErrnoError("open", target, EISDIR);
  if (exists && !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode) && rules.write_others_in_place) {
    const int descriptor = TRY(OpenInPlace(final_path, target, S_ISFIFO(info.st_mode), rules.stop));
    replacement.file_ = File(descriptor, replacement.target_);
    replacement.in_place_ = true;
    replacement.done_ = false;
    return replacement;
  }
  if (exists && !S_ISLNK(info.st_mode)) {
    TRY(CheckWritable(final_path, target, rules.follow_links));
    TRY(CheckRenamable(final_path, target, info));
  }

  // The new file's bits: an existing file's own, or the new ones (the umask
  // applies only to a file that is new to the user).
  const bool keep = exists && !S_ISLNK(info.st_mode) && rules.keep_permissions;
  const auto mode = static_cast<mode_t>(keep ? (info.st_mode & 07777) : rules.new_permissions);
  const bool exact_mode = keep || !rules.keep_permissions;

  // An unnamed file gets its name only when it is complete; where the system
  // cannot make one (or name it later), a hidden name beside the target serves.
  int descriptor = -1;
#ifdef O_TMPFILE
  descriptor = TRY(OpenUnnamed(final_path, target, mode));
#endif
  for (unsigned attempt = 0; descriptor < 0; ++attempt) {
    std::string name = TemporaryName(FolderPrefix(final_path));
    descriptor = OpenRetrying(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
    if (descriptor >= 0) {
      replacement.temp_path_ = std::move(name);
    } else if (errno != EEXIST || attempt == 100) {
      return ErrnoError("open", target, errno);
    }
  }
  replacement.file_ = File(descriptor, replacement.target_);
  replacement.done_ = false;
  if (exact_mode && ::fchmod(descriptor, mode) != 0) return ErrnoError("open", target, errno);
  if (keep && (info.st_uid != geteuid() || info.st_gid != getegid())) {
    // Only the owner's own group may be given, and only root may give a file
    // away; otherwise the replacement is the writer's, as any rewrite would be.
    (void)!::fchown(descriptor, info.st_uid, info.st_gid);
  }
  return replacement;
}

ErrorOr<void> FileReplacement::Write(std::string_view bytes) {
  TRY(file_.Write(bytes));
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

ErrorOr<void> FileReplacement::Settle() {
  if (!file_.IsOpen()) return {};
  if (flusher_) {
    flusher_->Stop();
    if (flusher_->failure != 0) return ErrnoError("sync", target_, flusher_->failure);
  }
  TRY(file_.Sync());
  if (temp_path_.empty()) {
    // The unnamed file gets a name beside the target. Linking a descriptor
    // directly needs a privilege; its /proc name needs none.
    const std::string by_descriptor = "/proc/self/fd/" + std::to_string(Descriptor(file_.handle_));
    for (unsigned attempt = 0; temp_path_.empty(); ++attempt) {
      std::string name = TemporaryName(FolderPrefix(final_path_));
      if (::linkat(AT_FDCWD, by_descriptor.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        temp_path_ = std::move(name);
      } else if (errno != EEXIST || attempt == 100) {
        return ErrnoError("write", target_, errno);
      }
    }
  }
  return file_.Close();
}

ErrorOr<void> FileReplacement::Place(const std::string& path, std::string_view message_path) {
  // A file there may have been made read-only while the new file was written.
  struct stat info {};
  if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) TRY(CheckWritable(path, message_path, true));
  if (::rename(temp_path_.c_str(), path.c_str()) != 0) {
    if (errno != EXDEV) return ErrnoError("rename", message_path, errno);
    // Another file system: a copy is made there, replacing whatever stands
    // at path the same way.
    Rules copy_rules;
    copy_rules.follow_links = false;
    copy_rules.write_others_in_place = false;
    FileReplacement copy = TRY(Begin(path, copy_rules));
    File source = TRY(OpenForReading(temp_path_));
    std::string buffer(std::size_t{1} << 16, '\0');
    for (std::size_t count; (count = TRY(source.Read(buffer.data(), buffer.size()))) > 0;) {
      TRY(copy.Write(std::string_view(buffer.data(), count)));
    }
    TRY(copy.Commit());
    ::unlink(temp_path_.c_str());
  }
  temp_path_.clear();
  done_ = true;
  // The rename itself reaches the disk with the folder. The new file is in
  // place by now whatever this says, so a failure here changes nothing.
  if (const int folder = OpenRetrying(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY); folder >= 0) {
    (void)::fsync(folder);
    ::close(folder);
  }
  return {};
}

ErrorOr<void> FileReplacement::Commit() {
  if (in_place_) {
    done_ = true;
    return file_.Close();
  }
  TRY(Settle());
  return Place(final_path_, target_);
}

ErrorOr<void> FileReplacement::CommitAs(std::string_view path) {
  if (in_place_) return Error("rename " + std::string(path) + ": " + target_ + " is written in place");
  TRY(Settle());
  return Place(std::string(path), path);
}

void FileReplacement::Abandon() {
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
