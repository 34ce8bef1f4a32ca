#include "gui/desktop/file_dialog_zenity.h"

#include <atomic>
#include <thread>
#include <utility>

#include "gui/desktop/file_dialog.h"
#include "gui/desktop/input_file.h"
#include "gui/job/ui_queue.h"
#include "platform/child_process.h"
#include "platform/system_error.h"

namespace varnholt::gui {
namespace {

class ZenityFileDialog final : public FileDialog {
 public:
  ZenityFileDialog(std::shared_ptr<UiQueue> queue, DialogParent parent)
      : queue_(std::move(queue)), parent_(std::move(parent)) {}

  void Open(const std::string& folder, Done done) override {
    std::vector<std::string> argv = {"zenity", "--file-selection", "--title=Выберите входной файл"};
    // A name ending in "/" opens that folder with nothing chosen in it; with
    // no folder known, zenity's own start.
    if (!folder.empty()) argv.push_back("--filename=" + folder + (folder.ends_with('/') ? "" : "/"));
    // GTK matches patterns by case, the program's readers do not.
    argv.push_back(std::string("--file-filter=") + kListFilterName + " | *.[cC][sS][vV] *.[tT][xX][tT]");
    argv.push_back(std::string("--file-filter=") + kAllFilesFilterName + " | *");
    // Attached, the chooser is the panel's dialog: the window manager keeps
    // it above the panel and treats the two as one. zenity's file selection
    // does not act on --attach itself, so the panel also marks the chooser's
    // window once it appears.
    if (parent_.window != 0) argv.push_back("--attach=" + std::to_string(parent_.window));
    auto attached = std::make_shared<std::atomic<bool>>(!parent_.attach_process);
    // Tried for a few seconds: a chooser that shows no window by then (not on
    // this display) is left as it is.
    auto attach = [queue = queue_, child = child_, attached, attach_process = parent_.attach_process,
                   tries = 0]() mutable {
      if (attached->load() || ++tries > 100) return;
      // On the UI thread, whose connection to the display the panel's window uses.
      queue->Post([child, attached, attach_process] {
        if (const long pid = child->load(); pid > 0 && !attached->load() && attach_process(pid)) attached->store(true);
      });
    };
    // The waiting thread owns a share of the queue, so the queue outlives it
    // even when the window has gone by the time the user answers.
    std::thread([queue = queue_, child = child_, argv = std::move(argv), attach = std::move(attach),
                 done = std::move(done)]() mutable {
      auto result = RunFileChooser(
          argv, [&child](long pid) { child->store(pid); }, attach);
      child->store(0);
      if (!result.IsError() && result.Value()) result = CheckInputFile(std::move(*result.Value()));
      queue->Post([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
    }).detach();
  }

  void BringForward() override {
    if (const long pid = child_->load(); pid > 0 && parent_.raise_process) parent_.raise_process(pid);
  }

  void CloseOpen() override {
    if (const long pid = child_->exchange(0); pid > 0) platform::TerminateChild(pid);
  }

 private:
  std::shared_ptr<UiQueue> queue_;
  DialogParent parent_;
  // The running chooser's process id, 0 when none; shared with the waiting thread.
  std::shared_ptr<std::atomic<long>> child_ = std::make_shared<std::atomic<long>>(0);
};

}  // namespace

ErrorOr<std::optional<std::string>> RunFileChooser(const std::vector<std::string>& argv,
                                                   const std::function<void(long pid)>& started,
                                                   const std::function<void()>& waiting) {
  platform::ChildRun run = TRY(platform::RunChild(argv, started, waiting));
  if (run.start_error != 0) {
    return Error("Не удалось открыть диалог выбора файла: программа " + argv[0] + " не запускается (" +
                 platform::ErrnoText(run.start_error) + ")");
  }
  if (!run.exited) {
    return Error("Диалог выбора файла завершился аварийно (сигнал " + std::to_string(run.code) + ")");
  }
  switch (run.code) {
    case 0: break;
    case 1: return std::optional<std::string>();  // cancelled or closed
    case 127:
      // posix_spawnp reports a missing program this way on some C libraries.
      return Error("Не удалось открыть диалог выбора файла: программа " + argv[0] + " не найдена");
    default: return Error("Диалог выбора файла завершился с кодом " + std::to_string(run.code));
  }
  // Exactly one line feed ends the path; a path may itself end in white space.
  std::string& path = run.output;
  if (!path.empty() && path.back() == '\n') path.pop_back();
  if (path.empty()) return std::optional<std::string>();
  return std::optional<std::string>(std::move(path));
}

std::unique_ptr<FileDialog> MakePlatformFileDialog(std::shared_ptr<UiQueue> queue, DialogParent parent) {
  return std::make_unique<ZenityFileDialog>(std::move(queue), std::move(parent));
}

}  // namespace varnholt::gui
