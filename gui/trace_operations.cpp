#include "gui/trace_operations.h"

#include "table/table.h"
#include "tracers/token.h"
#include "tracers/trace_phone.h"

namespace varnholt::gui {

TraceOperations RealTraceOperations() {
  return TraceOperations{
      .getToken = [] { return tracers::Get(); },
      .storeToken = [](std::string_view token) { return tracers::Store(token); },
      .readNumbers = [](std::string_view path) { return table::Get(path); },
      .tracePhone = [](const table::NumberList& numbers, tracers::RecordSink& sink,
                       const tracers::TraceWatch& watch) { return tracers::TracePhone(numbers, sink, watch); },
  };
}

}  // namespace varnholt::gui
