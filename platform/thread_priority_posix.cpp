#include "platform/thread_priority.h"

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#endif

namespace varnholt::platform {

void GiveWayToOtherThreads() {
#if defined(__linux__)
  // On Linux a thread's id names it alone here, not its process. Counted
  // from where the thread stands, so a program started with a lower
  // priority never gets a higher one.
  constexpr int kSteps = 5;
  constexpr int kLowest = 19;
  const auto thread = static_cast<id_t>(gettid());
  errno = 0;
  const int now = getpriority(PRIO_PROCESS, thread);
  if (errno != 0) return;
  (void)setpriority(PRIO_PROCESS, thread, std::min(now + kSteps, kLowest));
#endif
}

}  // namespace varnholt::platform
