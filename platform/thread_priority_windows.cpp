#include "platform/thread_priority.h"

namespace varnholt::platform {

// Nothing: see the header on Windows's scheduler.
void GiveWayToOtherThreads() {}

}  // namespace varnholt::platform
