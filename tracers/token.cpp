#include "tracers/token.h"

#include "platform/file.h"

namespace varnholt::tracers {

std::string Get() {
  auto content = platform::ReadWholeFile(kTokenFileName);
  if (content.IsError()) return {};
  return content.ReleaseValue();
}

ErrorOr<void> Store(std::string_view token) {
  // Written aside and moved over the old file, so a failed write keeps the
  // old token. A link named token.txt is replaced, never written through, and
  // the file is the owner's alone however it was before.
  const platform::FileReplacement::Rules rules{
      .new_permissions = 0600, .keep_permissions = false, .follow_links = false, .write_others_in_place = false,
      .stop = {}};
  platform::FileReplacement file = TRY(platform::FileReplacement::Begin(kTokenFileName, rules));
  TRY(file.Write(token));
  return file.Commit();
}

}  // namespace varnholt::tracers
