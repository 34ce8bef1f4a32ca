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

using record::PhoneTraceResponse;

// Not a buffer: the block by which a write failure is told. A failure names
// the row that runs past the end of the block that could not be written:
// the row a 4,096-byte buffer would have been writing when its write failed.
constexpr std::uint64_t kWriteBlock = 4096;
// What leaves in one write: a whole number of those blocks.
constexpr std::size_t kBlockSize = std::size_t{1} << 20;
static_assert(kBlockSize % kWriteBlock == 0);
// The row buffer's first size: a block and the rows that reach beyond it, in
// one huge page where the system has them.
constexpr std::size_t kFirstCapacity = platform::kHugePage;
static_assert(kFirstCapacity >= kBlockSize + kBlockSize / 4);
// The most a row made straight from an element's bytes may take; an element
// whose row would take more is decoded first, as any other.
constexpr std::size_t kElementRoom = 64 << 10;

}  // namespace

ResultFile::ResultFile(KeptPlaces places) : places_(std::move(places)) {}

ResultFile::~ResultFile() { Abandon(); }

ErrorOr<void> ResultFile::Open(std::stop_token stop) {
  platform::FileReplacement::Rules rules;
  rules.stop = std::move(stop);
  auto begun = platform::FileReplacement::Begin(places_.output, rules);
  if (begun.IsError()) return Error::Wrap("failed to create file: ", begun.ReleaseError());
  file_.emplace(begun.ReleaseValue());
  return {};
}

void ResultFile::WriteHeader() {
  header_written_ = true;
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
  if (!file_ || refusing_) return;
  if (!header_written_) WriteHeader();
  starts_.push_back({written_ + used_, static_cast<std::int64_t>(row)});
  char* row_start = Room(CsvRowBound(record));
  used_ = static_cast<std::size_t>(WriteCsvRow(row_start, record, scratch_) - buffer_.get());
  if (used_ > kBlockSize) WriteBlocks();
}

std::size_t ResultFile::TakeElement(std::string_view bytes) {
  if (!file_ || refusing_) return 0;
  if (!header_written_) WriteHeader();
  char* row_start = Room(kElementRoom);
  tracers::decode::JsonScanner scan(bytes, 0);
  char* row_end = compact_row_.Write(scan, row_start, row_start + kElementRoom);
  if (row_end == nullptr) return 0;
  starts_.push_back({written_ + used_, static_cast<std::int64_t>(rows_++)});
  used_ = static_cast<std::size_t>(row_end - buffer_.get());
  if (used_ > kBlockSize) WriteBlocks();
  return static_cast<std::size_t>(scan.Here() - bytes.data());
}

void ResultFile::WriteBlocks() {
  // A block leaves only once a byte beyond it has come, as a small buffer
  // writes out only when it is full and more is to go in.
  std::size_t done = 0;
  while (used_ - done > kBlockSize) {
    if (auto written = file_->Write(std::string_view(buffer_.get() + done, kBlockSize)); written.IsError()) {
      Consume(done);
      WriteFailed(written.ReleaseError());
      return;
    }
    done += kBlockSize;
  }
  Consume(done);
}

void ResultFile::Consume(std::size_t count) {
  if (count == 0) return;
  written_ += count;
  used_ -= count;
  std::memmove(buffer_.get(), buffer_.get() + count, used_);
  // Keep the row that reaches into what is left, and those after it.
  starts_.erase(starts_.begin(), RowAt(written_));
}

std::vector<ResultFile::RowStart>::const_iterator ResultFile::RowAt(std::uint64_t offset) const {
  return std::upper_bound(starts_.begin(), starts_.end(), offset,
                          [](std::uint64_t at, const RowStart& start) { return at < start.offset; }) -
         1;
}

std::optional<Error> ResultFile::RowFailure(Error cause) const {
  // The write blocks up to the failing one went through; that one was set off
  // by the first byte past it.
  const std::uint64_t trigger = (file_->Written() / kWriteBlock + 1) * kWriteBlock;
  if (trigger >= written_ + used_) return std::nullopt;
  const std::int64_t row = RowAt(trigger)->row;
  if (row < 0) return Error::Wrap("failed to write headers: ", std::move(cause));
  return Error::Wrap("failed to write row " + std::to_string(row) + ": ", std::move(cause));
}

void ResultFile::WriteFailed(platform::WriteFailure failure) {
  if (!write_error_) {
    std::optional<Error> row = RowFailure(failure.error);
    write_error_ = row ? *row : Error::Wrap("failed to write file: ", failure.error);
  }
  // What the failed write got into the file stays there, and is copied on
  // with the rest where the rows go on.
  Consume(static_cast<std::size_t>(file_->Written() - written_));
  if (failure.kind == platform::WriteFailure::kNoRoom && !file_->InPlace() && Overflow(failure.reason)) return;
  Refuse();
}

bool ResultFile::Overflow(const std::string& reason) {
  const std::optional<std::uint64_t> here = file_->FileSystem();
  for (std::size_t folder = overflow_folder_.value_or(0) + 1; folder < places_.Folders(); ++folder) {
    if (PrepareFolder(places_, folder)) continue;
    const std::optional<std::uint64_t> there = platform::FileSystemOf(places_.Folder(folder));
    if (!there || (here && *there == *here)) continue;
    // Its owner's alone: it is no replacement of the output, whose access
    // it would otherwise have to take on.
    auto aside = platform::FileReplacement::BeginAside(places_.Folder(folder), 0600);
    if (aside.IsError()) continue;
    if (file_->CopyInto(aside.Value(), written_).IsError()) {
      aside.Value().Abandon();
      continue;
    }
    file_->Abandon();
    file_.emplace(aside.ReleaseValue());
    if (!overflow_folder_) overflow_reason_ = reason;
    overflow_folder_ = folder;
    return true;
  }
  return false;
}

void ResultFile::Refuse() {
  refusing_ = true;
  // The rows that reached the file whole; the header counts as none.
  const auto last = starts_.empty() ? starts_.end() : RowAt(written_);
  std::uint64_t complete_bytes = written_;
  complete_rows_ = static_cast<std::uint64_t>(rows_);
  if (last != starts_.end()) {
    complete_bytes = last->row < 0 ? 0 : last->offset;
    complete_rows_ = last->row < 0 ? 0 : static_cast<std::uint64_t>(last->row);
  }
  DropBuffer();
  if (!file_->InPlace() && file_->Truncate(complete_bytes).IsError()) complete_rows_ = 0;
}

void ResultFile::Flush() {
  while (!refusing_ && used_ > 0) {
    auto flushed = file_->Write(std::string_view(buffer_.get(), used_));
    if (!flushed.IsError()) {
      Consume(used_);
      break;
    }
    WriteFailed(flushed.ReleaseError());
  }
  DropBuffer();
}

ErrorOr<void> ResultFile::Commit() {
  if (rows_ == 0) return Error("empty slice");
  if (!file_) return Error("failed to create file: the result file was not opened");
  Flush();
  if (write_error_) return *write_error_;
  // A failure to put the file in place leaves it for KeepAside.
  if (auto committed = file_->Commit(); committed.IsError()) {
    return Error::Wrap("failed to write file: ", committed.ReleaseError());
  }
  file_.reset();
  return {};
}

ErrorOr<KeptRows> ResultFile::KeepAside() {
  if (rows_ == 0 || !file_) return KeptRows{};
  Flush();
  const std::uint64_t rows = refusing_ ? complete_rows_ : rows_;
  if (file_->InPlace()) {
    (void)file_->Commit();
    file_.reset();
    return KeptRows{rows, places_.output, true, std::nullopt};
  }
  if (rows == 0) {
    Abandon();
    return Error("no complete row reached the file");
  }
  auto placed = PlaceKept(places_, overflow_folder_.value_or(0),
                          [this](const std::string& path) { return file_->CommitNew(path); });
  if (placed.IsError()) return placed.ReleaseError();
  file_.reset();
  KeptRows kept{rows, std::move(placed.Value().path), false, std::move(placed.Value().output_folder_refusal)};
  if (overflow_folder_) kept.output_folder_refusal = overflow_reason_;
  return kept;
}

void ResultFile::Abandon() {
  if (file_) file_->Abandon();
  file_.reset();
}

}  // namespace varnholt::writer
