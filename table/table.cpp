#include "table/table.h"

#include <new>
#include <stdexcept>
#include <string>

#include "path/file_extension.h"
#include "table/line_count.h"
#include "table/readers.h"
#include "text/unicode.h"

namespace varnholt::table {

ErrorOr<NumberList> Get(std::string_view path) {
  std::string_view trimmed = text::TrimWhiteSpace(path);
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
