// What files do alike on every platform; the system calls are in file_posix.cpp
// and file_windows.cpp.
#include "platform/file.h"

#include <algorithm>
#include <utility>

namespace varnholt::platform {

File::File(File&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoHandle)),
      path_(std::move(other.path_)),
      written_(std::exchange(other.written_, 0)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    (void)Close();
    handle_ = std::exchange(other.handle_, kNoHandle);
    path_ = std::move(other.path_);
    written_ = std::exchange(other.written_, 0);
  }
  return *this;
}

File::~File() { (void)Close(); }

ErrorOr<std::string> ReadWholeFile(std::string_view path) {
  File file = TRY(OpenForReading(path));
  std::string content;
  std::size_t used = 0;
  for (;;) {
    if (content.size() - used < 4096) content.resize(content.size() * 2 + 4096);
    std::size_t count = TRY(file.Read(content.data() + used, content.size() - used));
    if (count == 0) break;
    used += count;
  }
  content.resize(used);
  TRY(file.Close());
  return content;
}

ErrorOr<std::size_t> ReadFully(File& file, char* buffer, std::size_t size) {
  std::size_t used = 0;
  while (used < size) {
    const std::size_t count = TRY(file.Read(buffer + used, size - used));
    if (count == 0) break;
    used += count;
  }
  return used;
}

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

ErrorOr<void> FileReplacement::CopyInto(FileReplacement& other, std::uint64_t size) {
  std::string buffer(std::size_t{1} << 20, '\0');
  for (std::uint64_t at = 0; at < size;) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - at));
    const std::size_t count = TRY(file_.ReadAt(at, buffer.data(), want));
    if (count == 0) return Error("read " + target_ + ": the file is shorter than was written");
    if (auto written = other.Write(std::string_view(buffer.data(), count)); written.IsError()) {
      return written.ReleaseError().error;
    }
    at += count;
  }
  return {};
}

ErrorOr<void> FileReplacement::Commit() {
  if (in_place_) {
    done_ = true;
    return file_.Close();
  }
  TRY(Settle());
  return Place(final_path_, target_);
}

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

ErrorOr<void> FileReplacement::Settle() {
  if (!settled_) settled_ = SettleNow();
  return *settled_;
}

}  // namespace varnholt::platform
