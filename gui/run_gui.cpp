#include "gui/run_gui.h"

#include "gui/panel_window.h"
#include "gui/trace_operations.h"

namespace varnholt::gui {

ErrorOr<void> RunGUI() { return RunPanelWindow(RealTraceOperations()); }

}  // namespace varnholt::gui
