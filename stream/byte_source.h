// A stream of bytes handed out in blocks: an input list's file, the request
// body on its way to the service, or any other stream.
//
// The reader pays one call per block, never one per byte. One thread at a
// time per object.
#pragma once

#include <cstddef>

#include "error/error.h"

namespace varnholt {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to size bytes into buffer; 0 means the end of the stream.
  virtual ErrorOr<std::size_t> Read(char* buffer, std::size_t size) = 0;
};

}  // namespace varnholt
