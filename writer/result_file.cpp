#include "writer/result_file.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "writer/csv_field.h"
#include "writer/csv_row.h"
#include "writer/flatten.h"

namespace varnholt::writer {
namespace {

using tracers::PhoneTraceResponse;

// The buffer by whose blocks write failures are told: a failure names the row
// that such a buffer would have been writing when its write failed.
constexpr std::uint64_t kBufferSize = 4096;
// What leaves in one write: a whole number of those blocks.
constexpr std::size_t kBlockSize = std::size_t{1} << 20;
static_assert(kBlockSize % kBufferSize == 0);
// The row buffer's first size: a block and the rows that reach beyond it, in
// one huge page where the system has them.
constexpr std::size_t kFirstCapacity = platform::kHugePage;
static_assert(kFirstCapacity >= kBlockSize + kBlockSize / 4);

}  // namespace

ResultFile::ResultFile(std::string path) : path_(std::move(path)) {}

ResultFile::~ResultFile() { Abandon(); }

ErrorOr<void> ResultFile::Open(std::stop_token stop) {
  platform::FileReplacement::Rules rules;
  rules.stop = std::move(stop);
  auto begun = platform::FileReplacement::Begin(path_, rules);
  if (begun.IsError()) return Error::Wrap("failed to create file: ", begun.ReleaseError());
  file_.emplace(begun.ReleaseValue());
  return {};
}

void ResultFile::WriteHeader() {
  starts_.push_back({0, -1});
  const std::vector<std::string> columns = getHeaders<PhoneTraceResponse>();
  std::string header;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) header += ',';
    AppendCsvField(header, columns[i]);
  }
  header += '\n';
  std::memcpy(Room(header.size()), header.data(), header.size());
  used_ += header.size();
}

char* ResultFile::Room(std::size_t bytes) {
  if (capacity_ - used_ < bytes) {
    const std::size_t grown = std::max({2 * capacity_, used_ + bytes, kFirstCapacity});
    platform::FreshBuffer bigger = platform::NewFreshBuffer(grown);
    if (used_ > 0) std::memcpy(bigger.get(), buffer_.get(), used_);
    buffer_ = std::move(bigger);
    capacity_ = grown;
  }
  return buffer_.get() + used_;
}

void ResultFile::DropBuffer() {
  buffer_.reset();
  capacity_ = used_ = 0;
  starts_.clear();
}

void ResultFile::Take(const PhoneTraceResponse& record) {
  const std::uint64_t row = rows_++;
  if (!file_ || write_error_) return;
  if (row == 0) WriteHeader();
  starts_.push_back({written_ + used_, static_cast<std::int64_t>(row)});
  char* row_start = Room(CsvRowBound(record));
  used_ = static_cast<std::size_t>(WriteCsvRow(row_start, record, scratch_) - buffer_.get());
  if (used_ > kBlockSize) WriteBlocks();
}

void ResultFile::WriteBlocks() {
  std::size_t done = 0;
  // A block leaves only once a byte beyond it has come, as a small buffer
  // writes out only when it is full and more is to go in.
  while (used_ - done > kBlockSize) {
    if (auto written = file_->Write(std::string_view(buffer_.get() + done, kBlockSize)); written.IsError()) {
      write_error_ = RowFailure(written.ReleaseError());
      DropBuffer();
      return;
    }
    done += kBlockSize;
  }
  written_ += done;
  used_ -= done;
  std::memmove(buffer_.get(), buffer_.get() + done, used_);
  // Keep the row that reaches into what is left, and those after it.
  starts_.erase(starts_.begin(), RowAt(written_));
}

std::vector<ResultFile::RowStart>::const_iterator ResultFile::RowAt(std::uint64_t offset) const {
  return std::upper_bound(starts_.begin(), starts_.end(), offset,
                          [](std::uint64_t at, const RowStart& start) { return at < start.offset; }) -
         1;
}

std::optional<Error> ResultFile::RowFailure(Error cause) const {
  // The small buffer's writes up to the failing one went through; that one was
  // set off by the first byte past it.
  const std::uint64_t trigger = (file_->Written() / kBufferSize + 1) * kBufferSize;
  if (trigger >= written_ + used_) return std::nullopt;
  const std::int64_t row = RowAt(trigger)->row;
  if (row < 0) return Error::Wrap("failed to write headers: ", std::move(cause));
  return Error::Wrap("failed to write row " + std::to_string(row) + ": ", std::move(cause));
}

ErrorOr<void> ResultFile::Flush() {
  if (used_ == 0) return {};
  if (auto flushed = file_->Write(std::string_view(buffer_.get(), used_)); flushed.IsError()) {
    std::optional<Error> row = RowFailure(flushed.GetError());
    write_error_ = row ? *row : Error::Wrap("failed to write file: ", flushed.ReleaseError());
    DropBuffer();
    return *write_error_;
  }
  written_ += used_;
  DropBuffer();
  return {};
}

ErrorOr<void> ResultFile::Commit() {
  if (rows_ == 0) return Error("empty slice");
  if (!file_) return Error("failed to create file: the result file was not opened");
  if (write_error_ || Flush().IsError()) {
    Abandon();
    return *write_error_;
  }
  // A failure to put the file in place leaves it for KeepAside.
  if (auto committed = file_->Commit(); committed.IsError()) {
    return Error::Wrap("failed to write file: ", committed.ReleaseError());
  }
  file_.reset();
  return {};
}

ErrorOr<std::uint64_t> ResultFile::KeepAside(std::string_view path) {
  if (rows_ == 0 || !file_ || file_->InPlace() || write_error_) return std::uint64_t{0};
  TRY(Flush());
  TRY(file_->CommitAs(path));
  file_.reset();
  return rows_;
}

void ResultFile::Abandon() {
  if (file_) file_->Abandon();
  file_.reset();
}

}  // namespace varnholt::writer
