// Test support: a byte source that hands out some bytes and then fails, the
// way a file on a failing disk does. One thread at a time.
#pragma once

#include <string>
#include <string_view>

#include "table/line_reader.h"

namespace varnholt::table {

class FailingSource final : public ByteSource {
 public:
  FailingSource(std::string_view before, std::string failure)
      : before_(before), failure_(std::move(failure)) {}

  ErrorOr<std::size_t> Read(char* buffer, std::size_t size) override {
    if (before_.empty()) return Error(failure_);
    std::size_t count = before_.copy(buffer, size);
    before_.remove_prefix(count);
    return count;
  }

 private:
  std::string_view before_;
  std::string failure_;
};

}  // namespace varnholt::table
