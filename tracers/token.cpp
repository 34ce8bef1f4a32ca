#include "tracers/token.h"

#include "platform/file.h"

namespace varnholt::tracers {

std::string Get() {
  auto content = platform::ReadWholeFile(kTokenFileName);
  if (content.IsError()) return {};
  return content.ReleaseValue();
}

ErrorOr<void> Store(std::string_view token) {
  platform::File file = TRY(platform::CreateTruncated(kTokenFileName, 0600));
  auto written = file.Write(token);
  auto closed = file.Close();  // closed also after a failed write
  if (written.IsError()) return written;
  return closed;
}

}  // namespace varnholt::tracers
