// The control panel on the real trace chain with a stand-in for the trace
// itself, for trying the window by hand, taking screenshots and measuring the
// event loop without the lookup service.
//
//   panel_demo [--trace-seconds N] [--busy [sending|receiving]] [--dialog [TEXT]]
//              [--input PATH [--run]] [--first-frame [--started-at NS]]
//
// The token file, the input reader and the result file are the real ones; the
// trace takes N seconds (default 2), "sending" the numbers in its first half
// and "receiving" their records in the second, one empty record per number,
// and its counts reach the panel as a live job's do. From the second frame on,
// --busy shows the busy look with no job behind it until the window closes:
// while numbers are sent (350 000 of 1 000 000, and 120 000 records back), or
// once all are and records come back (260 499 of 1 000 000); --dialog shows
// an error dialog (a long one of its own, or TEXT) and --input drops PATH on
// the window, --run then presses the run button (the stand-in trace runs). --first-frame closes the window after the
// first frame; with --started-at (the launcher's clock, nanoseconds since the epoch, as `date +%s%N` prints it) it also
// prints how long after that the first frame was on screen.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "gui/panel.h"
#include "gui/window/panel_window.h"
#include "platform/process.h"
#include "run/run_trace.h"
#include "tracers/trace_progress.h"

namespace {

using namespace varnholt;

// A trace of seconds in steps of a tenth of a second (at least twenty), the
// first half sending and the second receiving, whose records are empty.
auto StandInTrace(double seconds) {
  return [seconds](const table::NumberList& numbers, record::RecordSink& sink,
                   const tracers::TraceWatch& watch) -> ErrorOr<std::uint64_t> {
    const std::uint64_t total = numbers.size();
    watch.progress->SetTotal(total);
    const std::uint64_t half = std::max<std::uint64_t>(10, static_cast<std::uint64_t>(seconds * 5));
    const auto step = std::chrono::duration<double>(seconds / static_cast<double>(2 * half));
    std::uint64_t sent = 0, received = 0;
    for (std::uint64_t i = 1; i <= 2 * half; ++i) {
      if (watch.stop.stop_requested()) return Error("cancelled");
      std::this_thread::sleep_for(step);
      const std::uint64_t now_sent = total * std::min(i, half) / half;
      const std::uint64_t now_received = total * (i > half ? i - half : 0) / half;
      watch.progress->AddSent(now_sent - sent);
      for (std::uint64_t r = received; r < now_received; ++r) sink.Take(record::PhoneTraceResponse{});
      watch.progress->AddRecords(now_received - received);
      sent = now_sent;
      received = now_received;
      if (watch.tick) watch.tick();
    }
    return total;
  };
}

}  // namespace

int main(int argc, char** argv) {
  // The arguments as UTF-8 on every platform (Windows hands main its own code page's).
  platform::Process process(argc, argv);
  const std::vector<std::string>& args = process.Arguments();
  double trace_seconds = 2;
  bool busy = false, receiving = false, dialog = false, run = false, first_frame_only = false;
  std::string dialog_text =
      "Ошибка чтения: open /home/user/Документы/очень длинное имя входного файла со списком номеров.xlsx: "
      "файлы Excel не поддерживаются, сохраните список как CSV";
  std::string input;
  long long started_at = 0;
  const std::size_t count = args.size();
  for (std::size_t i = 1; i < count; ++i) {
    const std::string& arg = args[i];
    if (arg == "--trace-seconds" && i + 1 < count) {
      trace_seconds = std::atof(args[++i].c_str());
    } else if (arg == "--busy") {
      busy = true;
      if (i + 1 < count && (args[i + 1] == "sending" || args[i + 1] == "receiving")) {
        receiving = args[++i] == "receiving";
      }
    } else if (arg == "--dialog") {
      dialog = true;
      if (i + 1 < count && !args[i + 1].starts_with("--")) dialog_text = args[++i];
    } else if (arg == "--input" && i + 1 < count) {
      input = args[++i];
    } else if (arg == "--run") {
      run = true;
    } else if (arg == "--first-frame") {
      first_frame_only = true;
    } else if (arg == "--started-at" && i + 1 < count) {
      started_at = std::atoll(args[++i].c_str());
    } else {
      std::printf("unknown argument: %s\n", arg.c_str());
      return 0;
    }
  }

  gui::TraceOperations operations = run::RealTraceOperations();
  operations.trace_phone = StandInTrace(trace_seconds);
  auto after_frame = [&, first = true](gui::Panel& panel) mutable {
    if (first) {
      first = false;
      if (started_at > 0) {
        const auto now =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch());
        std::printf("first frame after %.1f ms\n", static_cast<double>(now.count() - started_at) / 1e6);
        std::fflush(stdout);
      }
      if (first_frame_only) return false;
      if (!input.empty()) panel.DropFiles({input});
      if (run) panel.startTrace();
      if (dialog) panel.ShowError(dialog_text);
      if (busy) panel.setBusy(true);  // the busy look with no job behind it
    }
    if (busy) {
      panel.SetProgress(receiving ? tracers::TraceCounts{1'000'000, 1'000'000, 89'000'000, 260'499}
                                  : tracers::TraceCounts{1'000'000, 350'000, 41'000'000, 120'000});
    }
    return true;
  };
  if (auto opened = gui::RunPanelWindow(std::move(operations), after_frame); opened.IsError()) {
    std::printf("%s\n", opened.GetError().Text().c_str());
    return 1;
  }
  return 0;
}
