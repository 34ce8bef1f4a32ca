#include "platform/file.h"
#include "table/line_reader.h"
#include "table/readers.h"

namespace varnholt::table {

std::size_t countLines(std::string_view path, bool skip_blank) {
  auto file = platform::OpenForReading(path);
  if (file.IsError()) return 0;
  FileSource source(file.Value());
  LineReader reader(source);
  std::size_t count = 0;
  Line line;
  while (reader.Next(line)) {
    if (skip_blank && (line.text.empty() || line.text == "\r")) continue;
    ++count;
  }
  // The real read reports whatever stopped this one.
  return reader.ReadError() ? 0 : count;
}

}  // namespace varnholt::table
