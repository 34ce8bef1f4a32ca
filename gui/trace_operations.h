// The real trace chain behind the panel: the token file, the input list
// reader, the lookup request and the result writer.
#pragma once

#include "gui/trace_job.h"

namespace varnholt::gui {

TraceOperations RealTraceOperations();

}  // namespace varnholt::gui
