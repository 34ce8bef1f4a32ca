#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>

#include "platform/random.h"
#include "platform/system_error.h"

namespace varnholt::platform {
namespace {

// Where getrandom is missing (an old kernel, a filter that refuses it).
ErrorOr<std::uint64_t> FromDevice() {
  int device;
  do {
    device = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  } while (device < 0 && errno == EINTR);
  if (device < 0) return ErrnoError("open", "/dev/urandom", errno);
  std::uint64_t bits = 0;
  auto* bytes = reinterpret_cast<unsigned char*>(&bits);
  std::size_t got = 0;
  while (got < sizeof bits) {
    const ssize_t count = ::read(device, bytes + got, sizeof bits - got);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      const int error = count < 0 ? errno : EIO;
      ::close(device);
      return ErrnoError("read", "/dev/urandom", error);
    }
    got += static_cast<std::size_t>(count);
  }
  ::close(device);
  return bits;
}

}  // namespace

ErrorOr<std::uint64_t> RandomBits() {
  std::uint64_t bits = 0;
  for (;;) {
    // Eight bytes never come short once the pool is ready; until then it waits.
    const ssize_t count = ::getrandom(&bits, sizeof bits, 0);
    if (count == static_cast<ssize_t>(sizeof bits)) return bits;
    if (count < 0 && errno == EINTR) continue;
    return FromDevice();
  }
}

}  // namespace varnholt::platform
