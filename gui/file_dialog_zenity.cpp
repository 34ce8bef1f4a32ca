#include "gui/file_dialog_zenity.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>
#include <thread>
#include <utility>

#include "gui/file_dialog.h"
#include "gui/input_file.h"
#include "gui/ui_queue.h"

extern char** environ;

namespace varnholt::gui {
namespace {

// The system's reason, from a thread-safe source (strerror is not).
std::string reason(int error_number) { return std::generic_category().message(error_number); }

Error systemError(std::string_view what, int error_number) {
  return Error(std::string(what) + ": " + reason(error_number));
}

class ZenityFileDialog final : public FileDialog {
 public:
  ZenityFileDialog(std::shared_ptr<UiQueue> queue, DialogParent parent)
      : queue_(std::move(queue)), parent_(std::move(parent)) {}

  void Open(Done done) override {
    std::vector<std::string> argv = {"zenity", "--file-selection", "--title=Выберите входной файл"};
    // Attached, the chooser is the panel's dialog: the window manager keeps
    // it above the panel and treats the two as one. zenity's file selection
    // does not act on --attach itself, so the panel also marks the chooser's
    // window once it appears.
    if (parent_.window != 0) argv.push_back("--attach=" + std::to_string(parent_.window));
    auto attached = std::make_shared<std::atomic<bool>>(!parent_.attachProcess);
    // Tried for a few seconds: a chooser that shows no window by then (not on
    // this display) is left as it is.
    auto attach = [queue = queue_, child = child_, attached, attachProcess = parent_.attachProcess,
                   tries = 0]() mutable {
      if (attached->load() || ++tries > 100) return;
      // On the UI thread, whose connection to the display the panel's window uses.
      queue->Post([child, attached, attachProcess] {
        if (const int pid = child->load(); pid > 0 && !attached->load() && attachProcess(pid)) attached->store(true);
      });
    };
    // The waiting thread owns a share of the queue, so the queue outlives it
    // even when the window has gone by the time the user answers.
    std::thread([queue = queue_, child = child_, argv = std::move(argv), attach = std::move(attach),
                 done = std::move(done)]() mutable {
      auto result = runFileChooser(argv, [&child](int pid) { child->store(pid); }, attach);
      child->store(0);
      if (!result.IsError() && result.Value()) result = CheckInputFile(std::move(*result.Value()));
      queue->Post([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
    }).detach();
  }

  void BringForward() override {
    if (int pid = child_->load(); pid > 0 && parent_.raiseProcess) parent_.raiseProcess(pid);
  }

  void CloseOpen() override {
    if (int pid = child_->exchange(0); pid > 0) kill(pid, SIGTERM);
  }

 private:
  std::shared_ptr<UiQueue> queue_;
  DialogParent parent_;
  // The running chooser's process id, 0 when none; shared with the waiting thread.
  std::shared_ptr<std::atomic<int>> child_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace

ErrorOr<std::optional<std::string>> runFileChooser(const std::vector<std::string>& argv,
                                                   const std::function<void(int pid)>& started,
                                                   const std::function<void()>& waiting) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return systemError("pipe", errno);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  // The chooser's own warnings (GTK's, the theme's) are not the program's to print.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  pid_t child = 0;
  int spawned = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  if (spawned != 0) {
    close(pipe_fds[0]);
    return Error("Не удалось открыть диалог выбора файла: программа " + argv[0] + " не запускается (" +
                 reason(spawned) + ")");
  }

  if (started) started(child);

  std::string output;
  char buffer[4096];
  int read_error = 0;
  for (;;) {
    if (waiting) {
      pollfd ready{pipe_fds[0], POLLIN, 0};
      const int polled = poll(&ready, 1, 50);
      if (polled == 0 || (polled < 0 && errno == EINTR)) {
        waiting();
        continue;
      }
    }
    ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
    if (n > 0) {
      output.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      read_error = errno;
      break;
    }
  }
  close(pipe_fds[0]);

  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return systemError("waitpid " + argv[0], errno);
  }
  if (read_error != 0) return systemError("read " + argv[0], read_error);
  if (!WIFEXITED(status)) {
    return Error("Диалог выбора файла завершился аварийно (сигнал " + std::to_string(WTERMSIG(status)) + ")");
  }
  switch (WEXITSTATUS(status)) {
    case 0:
      break;
    case 1:
      return std::optional<std::string>();  // cancelled or closed
    case 127:
      // posix_spawnp reports a missing program this way on some C libraries.
      return Error("Не удалось открыть диалог выбора файла: программа " + argv[0] + " не найдена");
    default:
      return Error("Диалог выбора файла завершился с кодом " + std::to_string(WEXITSTATUS(status)));
  }
  // Exactly one line feed ends the path; a path may itself end in white space.
  if (!output.empty() && output.back() == '\n') output.pop_back();
  if (output.empty()) return std::optional<std::string>();
  return std::optional<std::string>(std::move(output));
}

std::unique_ptr<FileDialog> MakePlatformFileDialog(std::shared_ptr<UiQueue> queue, DialogParent parent) {
  return std::make_unique<ZenityFileDialog>(std::move(queue), std::move(parent));
}

}  // namespace varnholt::gui
