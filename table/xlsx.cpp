/*
 * Refuses every path with a fixed error and opens nothing.
 */
#include "table/readers.h"

namespace varnholt::table {

ErrorOr<NumberList> xlsxget(std::string_view) {
  return Error("XLSX format support not implemented yet. Please convert to CSV or TXT");
}

}  // namespace varnholt::table
