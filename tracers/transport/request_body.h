// The request body: every number of the list followed by a line feed, written
// into the body pipe by a thread of its own while the request reads it out.
//
// WriteRequestBody runs on the writer's thread and ends by closing the pipe's
// writing side. Once the reading side has gone, every later write fails the
// same way at once, so the first failure is told and the rest only counted:
// report gets the failure's text as it is, then one line counting the numbers
// that were not sent after it. sent gets the count of numbers handed to the
// pipe, in batches. RequestBodyReader is the pipe's reading side as the
// request reads its body, whole buffers at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "error/error.h"
#include "stream/byte_source.h"
#include "tracers/transport/body_pipe.h"

namespace varnholt::tracers {

void WriteRequestBody(BodyPipe& pipe, std::span<const std::string> numbers,
                      const std::function<void(std::string line)>& report,
                      const std::function<void(std::uint64_t numbers)>& sent);

class RequestBodyReader final : public ByteSource {
 public:
  explicit RequestBodyReader(BodyPipe& pipe) : pipe_(pipe) {}
  ErrorOr<std::size_t> Read(char* buffer, std::size_t size) override { return pipe_.ReadFull(buffer, size); }

 private:
  BodyPipe& pipe_;
};

}  // namespace varnholt::tracers
