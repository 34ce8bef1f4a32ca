/*
 * Draws 64 bits from the system's preferred random generator, with no algorithm handle to open.
 */
#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include "platform/random.h"

namespace varnholt::platform {

ErrorOr<std::uint64_t> RandomBits() {
  std::uint64_t bits = 0;
  const NTSTATUS status =
      BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&bits), sizeof bits, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  // Negative NTSTATUS values are warnings and errors; zero and above pass.
  if (status < 0) return Error("the system's random source failed (status " + std::to_string(status) + ")");
  return bits;
}

}  // namespace varnholt::platform
