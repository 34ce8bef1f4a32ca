#include "gui/run_gui.h"

#include "gui/window/panel_window.h"
#include "run/run_trace.h"

namespace varnholt::gui {

ErrorOr<void> RunGUI() { return RunPanelWindow(run::RealTraceOperations()); }

}  // namespace varnholt::gui
