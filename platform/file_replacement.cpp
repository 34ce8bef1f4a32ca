// What file replacements do alike on every platform; the system calls are in
// file_replacement_posix.cpp and file_replacement_windows.cpp.
#include "platform/file_replacement.h"

#include <algorithm>
#include <string>
#include <utility>

namespace varnholt::platform {

// The source is marked done, as if never begun, so the unfinished new file has one owner, the
// object moved to.
FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : file_(std::move(other.file_)),
      target_(std::move(other.target_)),
      final_path_(std::move(other.final_path_)),
      temp_path_(std::move(other.temp_path_)),
      in_place_(other.in_place_),
      done_(std::exchange(other.done_, true)),
      settled_(std::move(other.settled_)),
      delete_pending_(other.delete_pending_),
      flusher_(std::move(other.flusher_)),
      flush_asked_at_(other.flush_asked_at_),
      attributes_(other.attributes_),
      copy_(std::move(other.copy_)),
      copy_folder_(std::move(other.copy_folder_)) {}

FileReplacement& FileReplacement::operator=(FileReplacement&& other) noexcept {
  if (this != &other) {
    // This object's own unfinished file is dropped first, while its members still describe it.
    Abandon();
    file_ = std::move(other.file_);
    target_ = std::move(other.target_);
    final_path_ = std::move(other.final_path_);
    temp_path_ = std::move(other.temp_path_);
    in_place_ = other.in_place_;
    done_ = std::exchange(other.done_, true);
    settled_ = std::move(other.settled_);
    delete_pending_ = other.delete_pending_;
    flusher_ = std::move(other.flusher_);
    flush_asked_at_ = other.flush_asked_at_;
    attributes_ = other.attributes_;
    copy_ = std::move(other.copy_);
    copy_folder_ = std::move(other.copy_folder_);
  }
  return *this;
}

FileReplacement::~FileReplacement() { Abandon(); }

// Copies in pieces of at most 1 MiB: a size of 2.5 MiB takes pieces of 1, 1 and 0.5 MiB when each
// read is full. ReadAt leaves this file's write position alone, so writing to it can go on
// afterwards.
ErrorOr<void> FileReplacement::CopyInto(FileReplacement& other, std::uint64_t size) {
  std::string buffer(std::size_t{1} << 20, '\0');
  for (std::uint64_t at = 0; at < size;) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - at));
    const std::size_t count = TRY(file_.ReadAt(at, buffer.data(), want));
    // want is at least 1 here, so a count of 0 means the file ended before size.
    if (count == 0) return Error("read " + target_ + ": the file is shorter than was written");
    if (auto written = other.Write(std::string_view(buffer.data(), count)); written.IsError()) {
      return written.ReleaseError().error;
    }
    at += count;
  }
  return {};
}

// A target written in place has nothing to move, so closing it is all that is left, and it counts
// as done even if the close fails. Otherwise Settle must come before Place: the content has to be
// durable before the target's name leads to it.
ErrorOr<void> FileReplacement::Commit() {
  if (in_place_) {
    done_ = true;
    return file_.Close();
  }
  TRY(Settle());
  return Place(final_path_, target_);
}

// Both failures found here are kFailed, since they concern the file and another name would not
// help; the ones that depend on the name come from PlaceNew.
ErrorOr<void, PlaceFailure> FileReplacement::CommitNew(std::string_view path) {
  const std::string name(path);
  if (in_place_) {
    return PlaceFailure{PlaceFailure::kFailed, Error("keep " + name + ": " + target_ + " is written in place"),
                        "written in place"};
  }
  if (auto settled = Settle(); settled.IsError()) {
    return PlaceFailure{PlaceFailure::kFailed, Error::Wrap("keep " + name + ": ", settled.GetError()),
                        settled.GetError().Text()};
  }
  return PlaceNew(name);
}

// A Commit that settles but fails in Place, followed by CommitNew, flushes once; a stored failure
// makes every later attempt fail the same way.
ErrorOr<void> FileReplacement::Settle() {
  if (!settled_) settled_ = SettleNow();
  return *settled_;
}

}  // namespace varnholt::platform
