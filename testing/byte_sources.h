// Test support: byte streams for the list readers (ByteSource) held in
// memory, for the table tests and the CSV reader's fuzzer.
//
// MemorySource hands out its bytes at most chunk bytes per call, so a test can
// cut a stream at every possible place; FailingSource hands out some bytes and
// then fails, the way a file on a failing disk does. Header only: the fuzzer
// is built without the test library. One thread at a time per object.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "table/line_reader.h"

namespace varnholt::testing {

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes, std::size_t chunk = static_cast<std::size_t>(-1))
      : bytes_(bytes), chunk_(chunk == 0 ? 1 : chunk) {}

  ErrorOr<std::size_t> Read(char* buffer, std::size_t size) override {
    const std::size_t count = std::min({size, chunk_, bytes_.size()});
    std::memcpy(buffer, bytes_.data(), count);
    bytes_.remove_prefix(count);
    return count;
  }

 private:
  std::string_view bytes_;
  std::size_t chunk_;
};

class FailingSource final : public ByteSource {
 public:
  // Hands out before, then fails with failure as the error's text.
  FailingSource(std::string_view before, std::string failure) : before_(before), failure_(std::move(failure)) {}

  ErrorOr<std::size_t> Read(char* buffer, std::size_t size) override {
    if (before_.empty()) return Error(failure_);
    const std::size_t count = before_.copy(buffer, size);
    before_.remove_prefix(count);
    return count;
  }

 private:
  std::string_view before_;
  std::string failure_;
};

}  // namespace varnholt::testing
