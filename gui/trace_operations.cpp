#include "gui/trace_operations.h"

#include <iostream>

#include "table/table.h"
#include "tracers/token.h"
#include "tracers/trace_phone.h"

namespace varnholt::gui {

TraceOperations RealTraceOperations() {
  return TraceOperations{
      .is_token_file = [](std::string_view path) { return tracers::IsTokenFile(table::ListFilePath(path)); },
      .get_token = [] { return tracers::GetChecked(); },
      .store_token = [](std::string_view token) { return tracers::Store(token); },
      .read_numbers = [](std::string_view path) { return table::Get(path); },
      .trace_phone =
          [](const table::NumberList& numbers, tracers::RecordSink& sink, const tracers::TraceWatch& watch) {
            // The body writer's lines go where the command line's go: to standard output.
            tracers::TraceWatch printing = watch;
            if (!printing.writer_line) {
              printing.writer_line = [](std::string_view line) { std::cout << line << '\n' << std::flush; };
            }
            return tracers::TracePhone(numbers, sink, printing);
          },
  };
}

}  // namespace varnholt::gui
