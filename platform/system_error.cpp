#include "platform/system_error.h"

#include <string.h>  // strerror_r, strerror_s

namespace varnholt::platform {

std::string ErrnoText(int error_number) {
  char buffer[256] = {};
#ifdef _WIN32
  strerror_s(buffer, sizeof buffer, error_number);
  return buffer;
#elif defined(__GLIBC__) && defined(_GNU_SOURCE)
  // The GNU variant returns the text, which may or may not be in buffer.
  return strerror_r(error_number, buffer, sizeof buffer);
#else
  if (strerror_r(error_number, buffer, sizeof buffer) != 0) return "error " + std::to_string(error_number);
  return buffer;
#endif
}

Error ErrnoError(std::string_view operation, std::string_view path, int error_number) {
  std::string text(operation);
  text += ' ';
  text += path;
  text += ": ";
  text += ErrnoText(error_number);
  return Error(std::move(text));
}

}  // namespace varnholt::platform
