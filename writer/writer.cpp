#include "writer/writer.h"

#include <string>

#include "platform/file.h"
#include "writer/csv_field.h"
#include "writer/flatten.h"

namespace varnholt::writer {
namespace {

using tracers::PhoneTraceResponse;

// Rows leave the process in large blocks; a write failure surfaces with the
// row that filled the block.
constexpr std::size_t kBlockSize = 64 * 1024;

class CsvOutput {
 public:
  explicit CsvOutput(platform::File& file) : file_(file) { buffer_.reserve(kBlockSize + 4096); }

  ErrorOr<void> WriteRow(const std::vector<std::string>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) buffer_ += ',';
      AppendCsvField(buffer_, fields[i]);
    }
    buffer_ += '\n';
    if (buffer_.size() >= kBlockSize) return Flush();
    return {};
  }

  ErrorOr<void> Flush() {
    auto written = file_.Write(buffer_);
    buffer_.clear();
    return written;
  }

 private:
  platform::File& file_;
  std::string buffer_;
};

ErrorOr<void> WriteRows(CsvOutput& output, const std::vector<PhoneTraceResponse>& records) {
  const std::vector<std::string> columns = getHeaders<PhoneTraceResponse>();
  if (auto written = output.WriteRow(columns); written.IsError()) {
    return Error::Wrap("failed to write headers: ", written.ReleaseError());
  }
  std::vector<std::string> row;
  for (std::size_t i = 0; i < records.size(); ++i) {
    getRow(records[i], columns, row);
    if (auto written = output.WriteRow(row); written.IsError()) {
      return Error::Wrap("failed to write row " + std::to_string(i) + ": ", written.ReleaseError());
    }
  }
  return {};
}

}  // namespace

ErrorOr<void> Write(const std::vector<PhoneTraceResponse>& records, std::string_view path) {
  if (records.empty()) return Error("empty slice");
  auto created = platform::CreateTruncated(path, 0666);
  if (created.IsError()) return Error::Wrap("failed to create file: ", created.ReleaseError());
  platform::File file = created.ReleaseValue();

  CsvOutput output(file);
  auto rows = WriteRows(output, records);
  // Flush and close on every way out; the first failure is the one reported,
  // so a file that did not reach the disk is never reported as written.
  auto flushed = output.Flush();
  auto closed = file.Close();
  if (rows.IsError()) return rows;
  if (flushed.IsError()) return Error::Wrap("failed to write file: ", flushed.ReleaseError());
  if (closed.IsError()) return Error::Wrap("failed to write file: ", closed.ReleaseError());
  return {};
}

}  // namespace varnholt::writer
