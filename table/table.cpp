#include "table/table.h"

namespace varnholt::table {
ErrorOr<NumberList> Get(std::string_view path) { return Error("not yet: " + std::string(path)); }
}  // namespace varnholt::table
