#include "writer/writer.h"

#include <string>

#include "writer/result_file.h"

namespace varnholt::writer {

ErrorOr<void> Write(const std::vector<tracers::PhoneTraceResponse>& records, std::string_view path) {
  ResultFile file{std::string(path)};
  for (const auto& record : records) file.Take(record);
  return file.Commit();
}

}  // namespace varnholt::writer
