/*
 * Binds each operation of the job to the table or tracers function that does the work.
 */
#include "gui/trace_operations.h"

#include "table/table.h"
#include "tracers/token.h"
#include "tracers/trace_phone.h"

namespace varnholt::gui {

// The lambdas capture nothing, so the result can be copied and kept freely; the sink and watch are
// passed through by reference for the length of the call.
TraceOperations RealTraceOperations() {
  return TraceOperations{
      .is_token_file = [](std::string_view path) { return tracers::IsTokenFile(table::ListFilePath(path)); },
      .get_token = [] { return tracers::GetChecked(); },
      .store_token = [](std::string_view token) { return tracers::Store(token); },
      .read_numbers = [](std::string_view path) { return table::Get(path); },
      .trace_phone = [](const table::NumberList& numbers, record::RecordSink& sink,
                        const tracers::TraceWatch& watch) { return tracers::TracePhone(numbers, sink, watch); },
  };
}

}  // namespace varnholt::gui
