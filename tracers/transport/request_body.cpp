#include "tracers/transport/request_body.h"

#include <algorithm>
#include <new>

#include "text/digit_groups.h"

namespace varnholt::tracers {
namespace {

// Sent numbers are counted in batches: one call per so many.
constexpr std::uint64_t kCountBatch = 1024;

}  // namespace

void WriteRequestBody(BodyPipe& pipe, std::span<const std::string> numbers,
                      const std::function<void(std::string line)>& report,
                      const std::function<void(std::uint64_t numbers)>& sent) {
  // The line is made once at the longest number's size, so no write can fail
  // for memory once the first has begun.
  std::string line;
  std::size_t longest = 0;
  for (const auto& number : numbers) longest = std::max(longest, number.size());
  try {
    line.reserve(longest + 1);
  } catch (const std::bad_alloc&) {
    report("out of memory for a number of " + std::to_string(longest) + " bytes");
    (void)pipe.CloseWrite();
    return;
  }
  std::uint64_t unsent = 0;
  std::uint64_t sent_batch = 0;
  for (const auto& number : numbers) {
    if (unsent > 0) {
      ++unsent;
      continue;
    }
    line.assign(number);
    line.push_back('\n');
    if (auto written = pipe.Write(line); written.IsError()) {
      report(written.GetError().Text());
      unsent = 1;
    } else if (++sent_batch == kCountBatch) {
      sent(sent_batch);
      sent_batch = 0;
    }
  }
  sent(sent_batch);
  if (unsent > 1) {
    report(text::GroupDigits(unsent - 1, ",") + (unsent == 2 ? " more number was" : " more numbers were") +
           " not sent");
  }
  if (auto closed = pipe.CloseWrite(); closed.IsError()) report(closed.GetError().Text());
}

}  // namespace varnholt::tracers
