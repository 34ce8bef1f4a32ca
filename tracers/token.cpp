#include "tracers/token.h"

#include <algorithm>

#include "platform/file.h"
#include "platform/file_replacement.h"

namespace varnholt::tracers {

ErrorOr<std::string> GetChecked() {
  auto opened = platform::OpenForReadingNoWait(kTokenFileName);
  if (opened.IsError()) return std::string();
  platform::File& file = opened.Value();
  if (!file.IsRegular()) return Error(std::string(kTokenFileName) + " is not a regular file");
  // One byte more than a token file may hold tells a larger one, whatever
  // size the system claims for it.
  std::string content(kMaxTokenFileSize + 1, '\0');
  auto used = platform::ReadFully(file, content.data(), content.size());
  if (used.IsError()) return std::string();
  if (used.Value() > kMaxTokenFileSize) {
    return Error(std::string(kTokenFileName) + " is larger than " + std::to_string(kMaxTokenFileSize >> 10) +
                 " KiB, more than any token");
  }
  content.resize(used.Value());
  return content;
}

std::string Get() {
  auto content = GetChecked();
  if (content.IsError()) return {};
  return content.ReleaseValue();
}

ErrorOr<std::string, TokenRefusal> GetForSending() {
  auto content = GetChecked();
  if (content.IsError()) return TokenRefusal{TokenRefusal::Kind::kFile, content.ReleaseError()};
  const bool fits_header = std::none_of(content.Value().begin(), content.Value().end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t') || byte == 0x7F;
  });
  if (!fits_header) {
    return TokenRefusal{TokenRefusal::Kind::kHeaderValue, Error("invalid header field value for \"Authorization\"")};
  }
  return content.ReleaseValue();
}

bool IsTokenFile(std::string_view path) { return platform::IsSameFile(path, kTokenFileName); }

ErrorOr<void> Store(std::string_view token) {
  // Written aside and moved over the old file, so a failed write keeps the
  // old token. A link named token.txt is replaced, never written through, and
  // the file is the owner's alone however it was before.
  const platform::FileReplacement::Rules rules{.new_permissions = 0600,
                                               .keep_permissions = false,
                                               .follow_links = false,
                                               .write_others_in_place = false,
                                               .stop = {}};
  platform::FileReplacement file = TRY(platform::FileReplacement::Begin(kTokenFileName, rules));
  if (auto written = file.Write(token); written.IsError()) return written.ReleaseError().error;
  return file.Commit();
}

}  // namespace varnholt::tracers
