// A thread's share of the processor when every core is busy.
//
// A thread that works from a buffer with room to catch up (the answer's
// decoder) can let the threads whose pace sets a transfer's (the one that
// receives it, and on a small machine the server beside it) go first: it
// loses nothing while the buffer has room, and the transfer ends sooner.
// On Linux the calling thread alone gets a lower priority (5 steps of nice):
// the fair scheduler only shrinks its share when others want the core, and
// never keeps it off a core that is free. Elsewhere nothing is done: Windows
// runs a lower-priority thread only when no other is ready, which on a busy
// machine could hold the decoder back for seconds and the transfer with it.
// Affects the calling thread only; call it from the thread that gives way.
#pragma once

namespace varnholt::platform {

void GiveWayToOtherThreads();

}  // namespace varnholt::platform
