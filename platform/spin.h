// Telling the processor that a thread is busy-waiting on another, so that the
// other (perhaps on the same core's twin) runs on meanwhile. Any thread.
#pragma once

namespace varnholt::platform {

inline void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

}  // namespace varnholt::platform
