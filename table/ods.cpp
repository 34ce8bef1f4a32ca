/*
 * Refuses a spreadsheet with a fixed message, ignoring the path it is given.
 */
#include "table/readers.h"

namespace varnholt::table {

ErrorOr<NumberList> odsget(std::string_view) {
  return Error("ODS format support not implemented yet. Please convert to CSV or TXT");
}

}  // namespace varnholt::table
