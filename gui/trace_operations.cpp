#include "gui/trace_operations.h"

#include "table/table.h"
#include "tracers/token.h"
#include "tracers/trace_phone.h"
#include "writer/writer.h"

namespace varnholt::gui {

TraceOperations RealTraceOperations() {
  return TraceOperations{
      .getToken = [] { return tracers::Get(); },
      .storeToken = [](std::string_view token) { return tracers::Store(token); },
      .readNumbers = [](std::string_view path) { return table::Get(path); },
      .tracePhone = [](const table::NumberList& numbers) { return tracers::TracePhone(numbers); },
      .writeResults = [](const std::vector<tracers::PhoneTraceResponse>& records,
                         std::string_view path) { return writer::Write(records, path); },
  };
}

}  // namespace varnholt::gui
