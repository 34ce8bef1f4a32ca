// The real trace chain behind the panel: the token file, the input list reader
// and the lookup request. Any thread; the panel and a job never call them at
// once (the form is inert while a job runs).
#pragma once

#include "gui/trace_job.h"

namespace varnholt::gui {

TraceOperations RealTraceOperations();

}  // namespace varnholt::gui
