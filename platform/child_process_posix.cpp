#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/child_process.h"
#include "platform/system_error.h"

extern char** environ;

namespace varnholt::platform {
namespace {

// How long a read waits for output before the waiting callback runs again.
constexpr int kWaitingMilliseconds = 50;

// Both ends of a pipe, closed on every way out.
class Pipe {
 public:
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  bool Open() { return pipe2(fds_, O_CLOEXEC) == 0; }
  int Read() const { return fds_[0]; }
  int Write() const { return fds_[1]; }
  void CloseRead() { CloseEnd(fds_[0]); }
  void CloseWrite() { CloseEnd(fds_[1]); }

 private:
  static void CloseEnd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  int fds_[2] = {-1, -1};
};

// Reads fd to its end into output; the error number of a failed read, or 0.
int ReadToEnd(int fd, std::string& output, const std::function<void()>& waiting) {
  char buffer[4096];
  for (;;) {
    if (waiting) {
      pollfd ready{fd, POLLIN, 0};
      const int polled = poll(&ready, 1, kWaitingMilliseconds);
      if (polled == 0 || (polled < 0 && errno == EINTR)) {
        waiting();
        continue;
      }
    }
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      output.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      return 0;
    } else if (errno != EINTR) {
      return errno;
    }
  }
}

}  // namespace

ErrorOr<ChildRun> RunChild(const std::vector<std::string>& argv, const std::function<void(long id)>& started,
                           const std::function<void()>& waiting) {
  Pipe pipe;
  if (!pipe.Open()) return Error("pipe: " + ErrnoText(errno));

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe.Write(), STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  // The program takes its stop signals on a thread of its own and blocks them
  // everywhere else (platform/stop_requests.h); a child starts with none
  // blocked, so that TerminateChild's SIGTERM, or the user's, reaches it.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);

  pid_t child = 0;
  const int spawned = posix_spawnp(&child, args[0], &actions, &attributes, args.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // Only the child writes: the read ends when the child closes its end.
  pipe.CloseWrite();
  ChildRun run;
  if (spawned != 0) {
    run.start_error = spawned;
    return run;
  }
  if (started) started(child);

  const int read_error = ReadToEnd(pipe.Read(), run.output, waiting);
  pipe.CloseRead();

  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return ErrnoError("waitpid", argv[0], errno);
  }
  if (read_error != 0) return ErrnoError("read", argv[0], read_error);
  run.exited = WIFEXITED(status);
  run.code = run.exited ? WEXITSTATUS(status) : WTERMSIG(status);
  return run;
}

void TerminateChild(long id) { kill(static_cast<pid_t>(id), SIGTERM); }

}  // namespace varnholt::platform
