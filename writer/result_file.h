// The result CSV, written row by row as the records of a trace arrive, into a
// file that takes the output's place only once the run has succeeded.
//
// Open, before any record is asked for, checks the output and opens the new
// file beside it (platform/file.h: FileReplacement), so that an output that
// could not be replaced is known before anything is paid for; for a device or
// a FIFO it opens the output itself. The header row goes out with the first
// record. Commit, after a successful trace, gives the outcome as Write words
// it, in this order: "empty slice" when no record came (the output is
// untouched), "failed to write headers: %w" or "failed to write row %d: %w",
// "failed to write file: %w" for the final flush and the replacement; on
// success the output is the new file. On any failure, and when Commit is never
// called, the output is exactly as before and no other file is left behind,
// unless KeepAside keeps the rows so far (the header and every complete row)
// in a file of their own (writer/kept_place.h: never over another file, in
// the first folder that takes it), or, for a device or FIFO, writes out every
// row still buffered.
//
// Rows leave in large blocks, but a write failure names the row that a
// 4,096-byte buffer would have been writing when it failed: the row that
// filled the block that could not be written. After a failure what the file
// holds is cut back to its complete rows. When the failure was the output's
// file system having no room (full, the user's share of it used up, a file
// as large as it takes one), the rows go on into a new file in the first
// folder of the kept file's chain that lies on another file system, the rows
// so far copied there first, and that file is the one kept. Otherwise (or
// where no other file system takes them) no more rows are stored: the rest
// are only counted, and Refuses tells the decoding side to stop.
//
// Take, TakeElement and Refuses run on the thread that decodes the answer;
// the rest on the caller's, never while they may run (before the decoding
// thread starts, after it has been joined).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.h"
#include "platform/file_replacement.h"
#include "platform/memory.h"
#include "record/record_sink.h"
#include "writer/compact_row.h"
#include "writer/csv_row.h"
#include "writer/kept_place.h"

namespace varnholt::writer {

// Where the rows of a run that did not finish went.
struct KeptRows {
  std::uint64_t rows = 0;  // complete rows kept; 0 and no path when none were
  std::string path;        // the kept file, or the output itself when delivered
  // The output is a device or FIFO: the rows went down it, and rows counts
  // those that reached it whole.
  bool delivered = false;
  // The kept file is not beside the output: the output's folder (or its
  // file system) could not take the rows, in the system's words.
  std::optional<std::string> output_folder_refusal;
};

class ResultFile final : public record::RecordSink {
 public:
  // places.output: the output exactly as the user gave it.
  explicit ResultFile(KeptPlaces places);
  // With no folder but the output's for a kept file.
  explicit ResultFile(std::string path) : ResultFile(KeptPlaces{std::move(path), {}, {}}) {}
  ~ResultFile() override;
  ResultFile(const ResultFile&) = delete;
  ResultFile& operator=(const ResultFile&) = delete;

  // Errors: "failed to create file: %w". A FIFO is opened once a reader has
  // come; stop ends that wait (with an error).
  ErrorOr<void> Open(std::stop_token stop = {});

  void Take(const record::PhoneTraceResponse& record) override;
  // An element in the service's compact shape becomes its row without being
  // decoded first (writer/compact_row.h).
  std::size_t TakeElement(std::string_view bytes) override;
  bool Refuses() const override { return refusing_; }
  // Records taken so far.
  std::uint64_t Rows() const { return rows_; }
  // The first write failure in Commit's words; none while every write went
  // through (somewhere).
  const std::optional<Error>& WriteError() const { return write_error_; }

  // On failure the new file stays for KeepAside.
  ErrorOr<void> Commit();
  // After a trace that did not succeed, or a Commit that failed: keeps the
  // header and the complete rows so far, or writes them out to a device or
  // FIFO. Nothing is kept (rows 0) when no record came. Errors: why no
  // place took them. The output stays as it was.
  ErrorOr<KeptRows> KeepAside();
  // Drops the new file; the output stays as it was.
  void Abandon();

 private:
  struct RowStart {
    std::uint64_t offset;  // of the row's first byte in the file
    std::int64_t row;      // -1 for the header
  };

  void WriteHeader();
  // Writes out what is buffered, as far as it can go.
  void Flush();
  // Writes out whole blocks while more than a block is buffered.
  void WriteBlocks();
  // A write failed: the error is noted, and the rows go on elsewhere or stop.
  void WriteFailed(platform::WriteFailure failure);
  // Carries the rows on into a new file on another file system; false when
  // no folder takes them.
  bool Overflow(const std::string& reason);
  // Stores no more rows: the file is cut back to its complete rows.
  void Refuse();
  // The buffered bytes before the buffer's offset count have reached the file.
  void Consume(std::size_t count);
  // After a write failure: the error for the row the small buffer would
  // have been writing, or nothing when only the final flush would have failed.
  std::optional<Error> RowFailure(Error cause) const;
  // The buffered row that the byte at offset belongs to.
  std::vector<RowStart>::const_iterator RowAt(std::uint64_t offset) const;

  // Room for bytes more at the end of the buffer.
  char* Room(std::size_t bytes);
  void DropBuffer();

  KeptPlaces places_;
  std::optional<platform::FileReplacement> file_;
  std::optional<Error> write_error_;
  bool refusing_ = false;
  std::uint64_t complete_rows_ = 0;  // once refusing: the rows the file holds whole
  // The rows go on in a file of the kept file's chain (its folder's number),
  // because the output's file system had no room (why, in the system's words).
  std::optional<std::size_t> overflow_folder_;
  std::string overflow_reason_;
  std::uint64_t rows_ = 0;
  bool header_written_ = false;   // it goes out with the first row
  platform::FreshBuffer buffer_;  // bytes not yet written; they start at written_
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
  std::uint64_t written_ = 0;     // bytes handed to the file
  std::vector<RowStart> starts_;  // rows with bytes in the buffer, in order
  CsvRowScratch scratch_;
  CompactRow compact_row_;
};

}  // namespace varnholt::writer
