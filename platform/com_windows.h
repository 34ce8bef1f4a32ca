// A COM interface pointer released when it goes out of scope (Windows only).
// Used by one thread, the one that made it.
#pragma once

namespace varnholt::platform {

template <typename T>
struct Released {
  T* pointer = nullptr;
  Released() = default;
  Released(const Released&) = delete;
  Released& operator=(const Released&) = delete;
  ~Released() {
    if (pointer != nullptr) pointer->Release();
  }
};

}  // namespace varnholt::platform
