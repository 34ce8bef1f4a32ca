#include "writer/writer.h"

#include <string>

#include "writer/result_file.h"

namespace varnholt::writer {

ErrorOr<void> Write(const std::vector<record::PhoneTraceResponse>& records, std::string_view path) {
  // Nothing is touched for an empty list.
  if (records.empty()) return Error("empty slice");
  ResultFile file{std::string(path)};
  TRY(file.Open());
  for (const auto& record : records) file.Take(record);
  return file.Commit();
}

}  // namespace varnholt::writer
