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

// A name beside the target for the new file, unlikely to be taken.
std::string TemporaryName(const std::string& final_path, unsigned attempt) {
  const auto slash = final_path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : final_path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? final_path : final_path.substr(slash + 1);
  const auto tick = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  return folder + "." + base + "." + std::to_string(getpid()) + "-" + std::to_string((tick + attempt) % 1000000007) +
         ".tmp";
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
    replacement.file_ = TRY(CreateTruncated(final_path, rules.new_permissions));
    replacement.file_.path_ = replacement.target_;
    replacement.in_place_ = true;
    replacement.done_ = false;
    return replacement;
  }
  if (exists && !S_ISLNK(info.st_mode)) TRY(CheckWritable(final_path, target, rules.follow_links));

  // The new file's bits: an existing file's own, or the new ones (the umask
  // applies only to a file that is new to the user).
  const bool keep = exists && !S_ISLNK(info.st_mode) && rules.keep_permissions;
  const auto mode = static_cast<mode_t>(keep ? (info.st_mode & 07777) : rules.new_permissions);
  const bool exact_mode = keep || !rules.keep_permissions;

  // An unnamed file vanishes with the process however it ends; it gets its name
  // only when it is complete. Where the file system cannot make one, a hidden
  // name beside the target serves.
  int descriptor = -1;
#ifdef O_TMPFILE
  descriptor = OpenRetrying(FolderOf(final_path).c_str(), O_TMPFILE | O_WRONLY, mode);
  if (descriptor < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    return ErrnoError("open", target, errno);
  }
#endif
  for (unsigned attempt = 0; descriptor < 0; ++attempt) {
    std::string name = TemporaryName(final_path, attempt);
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

ErrorOr<void> FileReplacement::Commit() {
  if (in_place_) {
    done_ = true;
    return file_.Close();
  }
  auto fail = [this](Error error) {
    Abandon();
    return error;
  };
  if (flusher_) {
    flusher_->Stop();
    if (flusher_->failure != 0) return fail(ErrnoError("sync", target_, flusher_->failure));
  }
  if (auto synced = file_.Sync(); synced.IsError()) return fail(synced.ReleaseError());
  if (temp_path_.empty()) {
    // The unnamed file gets a name beside the target. Linking a descriptor
    // directly needs a privilege; its /proc name needs none.
    const std::string by_descriptor = "/proc/self/fd/" + std::to_string(Descriptor(file_.handle_));
    for (unsigned attempt = 0; temp_path_.empty(); ++attempt) {
      std::string name = TemporaryName(final_path_, attempt);
      if (::linkat(AT_FDCWD, by_descriptor.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        temp_path_ = std::move(name);
      } else if (errno != EEXIST || attempt == 100) {
        return fail(ErrnoError("write", target_, errno));
      }
    }
  }
  if (auto closed = file_.Close(); closed.IsError()) return fail(closed.ReleaseError());
  // The target may have been made read-only while the new file was written.
  struct stat info {};
  if (lstat(final_path_.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    if (auto writable = CheckWritable(final_path_, target_, true); writable.IsError()) {
      return fail(writable.ReleaseError());
    }
  }
  if (::rename(temp_path_.c_str(), final_path_.c_str()) != 0) return fail(ErrnoError("rename", target_, errno));
  temp_path_.clear();
  done_ = true;
  // The rename itself reaches the disk with the folder. The new file is in
  // place by now whatever this says, so a failure here changes nothing.
  if (const int folder = OpenRetrying(FolderOf(final_path_).c_str(), O_RDONLY | O_DIRECTORY); folder >= 0) {
    (void)::fsync(folder);
    ::close(folder);
  }
  return {};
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
