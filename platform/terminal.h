// The width of the terminal that shows the program's standard error (on
// Windows, the console window), for a line that is redrawn in place and must
// never wrap. Asked afresh at each call: a person may widen or narrow the
// window at any moment, and the answer follows at once. Any thread.
#pragma once

namespace varnholt::platform {

// Characters that fit on one line of the terminal or console window that
// standard error writes to; 0 when standard error is no terminal, or the
// terminal does not say (a pseudo-terminal that nobody sized).
int StandardErrorColumns();

}  // namespace varnholt::platform
