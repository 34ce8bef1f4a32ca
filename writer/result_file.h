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
// unless KeepAside puts the rows so far (the header and every complete row) in
// a file of their own.
//
// Rows leave in large blocks, but a write failure names the row that a
// 4,096-byte buffer would have been writing when it failed: the row that
// filled the block that could not be written. After a failure the rest of the
// rows are only counted.
//
// Take runs on the thread that decodes the answer; Open, Commit, KeepAside and
// Abandon on the caller's, never while Take may run (before the decoding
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
#include "platform/file.h"
#include "platform/memory.h"
#include "tracers/decode/record_sink.h"
#include "writer/csv_row.h"

namespace varnholt::writer {

class ResultFile final : public tracers::RecordSink {
 public:
  // path: the output exactly as the user gave it.
  explicit ResultFile(std::string path);
  ~ResultFile() override;
  ResultFile(const ResultFile&) = delete;
  ResultFile& operator=(const ResultFile&) = delete;

  // Errors: "failed to create file: %w". A FIFO is opened once a reader has
  // come; stop ends that wait (with an error).
  ErrorOr<void> Open(std::stop_token stop = {});

  void Take(const tracers::PhoneTraceResponse& record) override;
  // Records taken so far.
  std::uint64_t Rows() const { return rows_; }

  ErrorOr<void> Commit();
  // After a trace that did not succeed, or a Commit that failed: puts the
  // header and the complete rows so far in a new file at path (written aside
  // and renamed into place; a file there is replaced), and gives back how
  // many rows it holds. Nothing is kept, and 0 given back, when no record
  // came, when a write failed, or when the rows went straight into a device
  // or FIFO. The output stays as it was.
  ErrorOr<std::uint64_t> KeepAside(std::string_view path);
  // Drops the new file; the output stays as it was.
  void Abandon();

 private:
  struct RowStart {
    std::uint64_t offset;  // of the row's first byte in the file
    std::int64_t row;      // -1 for the header
  };

  void WriteHeader();
  // Writes out what is buffered.
  ErrorOr<void> Flush();
  // Writes out whole blocks while more than a block is buffered.
  void WriteBlocks();
  // After a write failure: the error for the row the small buffer would
  // have been writing, or nothing when only the final flush would have failed.
  std::optional<Error> RowFailure(Error cause) const;
  // The buffered row that the byte at offset belongs to.
  std::vector<RowStart>::const_iterator RowAt(std::uint64_t offset) const;

  // Room for bytes more at the end of the buffer.
  char* Room(std::size_t bytes);
  void DropBuffer();

  std::string path_;
  std::optional<platform::FileReplacement> file_;
  std::optional<Error> write_error_;
  std::uint64_t rows_ = 0;
  platform::FreshBuffer buffer_;  // bytes not yet written; they start at written_
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
  std::uint64_t written_ = 0;     // bytes handed to the file
  std::vector<RowStart> starts_;  // rows with bytes in the buffer, in order
  CsvRowScratch scratch_;
};

}  // namespace varnholt::writer
