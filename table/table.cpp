#include "table/table.h"

#include <new>
#include <stdexcept>
#include <string>

#include "path/file_extension.h"
#include "platform/file.h"
#include "table/line_count.h"
#include "table/readers.h"
#include "text/unicode.h"

namespace varnholt::table {
namespace {

ErrorOr<NumberList> ReadOpenFile(platform::File& file, std::string_view path, bool skip_blank, ListParser parse) {
  const std::size_t expected = TRY(LineCountHint(file, skip_blank));
  FileSource source(file);
  return parse(source, path, expected);
}

}  // namespace

ErrorOr<NumberList> ReadListFile(std::string_view path, bool skip_blank, ListParser parse) {
  platform::File file = TRY(platform::OpenForReading(path));
  ErrorOr<NumberList> list = ReadOpenFile(file, path, skip_blank, parse);
  ErrorOr<void> closed = file.Close();
  // The read's own error says what went wrong; closing after it adds nothing.
  if (list.IsError()) return list;
  // As for every file the program reads (platform::ReadWholeFile too), a
  // close that fails fails the read.
  if (closed.IsError()) return closed.ReleaseError();
  return list;
}

std::string_view ListFilePath(std::string_view path) { return text::TrimWhiteSpace(path); }

ErrorOr<NumberList> Get(std::string_view path) {
  std::string_view trimmed = ListFilePath(path);
  // A reader reports memory running out while it reads, with the lines read so far;
  // this catches what comes before.
  try {
    std::string extension = text::ToLower(path::FileExtension(trimmed));
    if (extension == ".csv") return csvget(trimmed);
    if (extension == ".txt") return txtget(trimmed);
    if (extension == ".ods") return odsget(trimmed);
    if (extension == ".xls") return xlsget(trimmed);
    if (extension == ".xlsx") return xlsxget(trimmed);
    return Error("unsupported file type: " + extension);
  } catch (const std::bad_alloc&) {
    return OutOfMemoryError(trimmed, 0);
  } catch (const std::length_error&) {
    return OutOfMemoryError(trimmed, 0);
  }
}

}  // namespace varnholt::table
