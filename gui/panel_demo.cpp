// The control panel on a stand-in trace chain, for trying the window by hand,
// taking screenshots and measuring the event loop without the lookup service.
//
//   panel_demo [--trace-seconds N] [--busy] [--dialog] [--first-frame]
//
// The token file and the input reader are the real ones; the trace waits N
// seconds (default 2) and answers one empty record per number; the "result
// file" lists the record count. --busy shows the busy look (with no job
// behind it) until the window closes, --dialog opens a long error dialog,
// --first-frame closes the window after the first frame.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "gui/panel.h"
#include "gui/panel_window.h"
#include "platform/file.h"
#include "table/table.h"
#include "tracers/token.h"

int main(int argc, char** argv) {
  using namespace varnholt;
  double traceSeconds = 2;
  bool busy = false, dialog = false;
  gui::PanelWindowOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--trace-seconds" && i + 1 < argc) {
      traceSeconds = std::atof(argv[++i]);
    } else if (arg == "--busy") {
      busy = true;
    } else if (arg == "--dialog") {
      dialog = true;
    } else if (arg == "--first-frame") {
      options.closeAfterFirstFrame = true;
    } else {
      std::printf("unknown argument: %s\n", argv[i]);
      return 0;
    }
  }

  gui::TraceOperations operations{
      .getToken = [] { return tracers::Get(); },
      .storeToken = [](std::string_view token) { return tracers::Store(token); },
      .readNumbers = [](std::string_view path) { return table::Get(path); },
      .tracePhone = [traceSeconds](const table::NumberList& numbers, tracers::RecordSink& sink,
                                   const tracers::TraceWatch& watch) -> ErrorOr<std::uint64_t> {
        // The stand-in answers one empty record per number, spread over the trace's time.
        if (watch.progress) watch.progress->SetTotal(numbers.size());
        const auto step = std::chrono::duration<double>(traceSeconds) / std::max<std::size_t>(numbers.size(), 1);
        for (std::size_t i = 0; i < numbers.size(); ++i) {
          if (watch.stop.stop_requested()) return Error("cancelled");
          std::this_thread::sleep_for(step);
          sink.Take(tracers::PhoneTraceResponse{});
          if (watch.progress) {
            watch.progress->AddSent(1);
            watch.progress->AddRecords(1);
          }
          if (watch.tick) watch.tick();
        }
        return numbers.size();
      },
  };
  options.prepare = [busy, dialog](gui::Panel& panel) {
    if (dialog) {
      panel.showError(
          "Ошибка чтения: open /home/user/Документы/очень длинное имя входного файла со списком номеров.xlsx: "
          "файлы Excel не поддерживаются, сохраните список как CSV");
    }
    if (busy) panel.setBusy(true);  // the busy look with no job behind it
  };
  gui::RunPanelWindow(std::move(operations), options);
  return 0;
}
