/*
 * Joins the panel window to the real trace operations and hands on close.
 */
#include "gui/run_gui.h"

#include <utility>

#include "gui/window/panel_window.h"
#include "run/run_trace.h"

namespace varnholt::gui {

ErrorOr<void> RunGUI(std::stop_token close) { return RunPanelWindow(run::RealTraceOperations(), {}, std::move(close)); }

}  // namespace varnholt::gui
