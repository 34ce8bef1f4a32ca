#include "platform/file.h"
#include "table/line_reader.h"
#include "table/readers.h"

namespace varnholt::table {

std::size_t countLines(ByteSource& source, bool skip_blank) {
  LineReader reader(source, kMaxTextLine - 1);
  std::size_t count = 0;
  Line line;
  while (reader.Next(line)) {
    if (skip_blank && (line.text.empty() || line.text == "\r")) continue;
    ++count;
  }
  return reader.ReadError() ? 0 : count;
}

ErrorOr<std::size_t> fileSizeHint(platform::File& file, bool skip_blank) {
  if (!file.IsRegular()) return std::size_t{0};
  FileSource source(file);
  std::size_t count = countLines(source, skip_blank);
  TRY(file.Rewind());
  return count;
}

}  // namespace varnholt::table
