// How far one trace has come: numbers handed to the transfer, answer bytes
// received and records decoded, each against the list's size.
//
// The threads of a trace each bump their own counter with a relaxed atomic add
// (no lock, nothing ordered), and any thread may Sample() at any time; a sample
// is a set of counts each of which was true at some moment during the call.
// Once the trace has returned, the counts are exact: the numbers the list holds
// beyond numbers_sent are those the transfer never took.
#pragma once

#include <atomic>
#include <cstdint>

namespace varnholt::tracers {

struct TraceCounts {
  std::uint64_t numbers_total = 0;  // numbers in the list
  std::uint64_t numbers_sent = 0;   // numbers whose line was handed to the transfer
  std::uint64_t answer_bytes = 0;   // bytes of the answer received (after decompression)
  std::uint64_t records = 0;        // records decoded from the answer
};

class TraceProgress {
 public:
  void SetTotal(std::uint64_t numbers) { numbers_total_.store(numbers, std::memory_order_relaxed); }
  void AddSent(std::uint64_t numbers) { numbers_sent_.fetch_add(numbers, std::memory_order_relaxed); }
  void AddAnswerBytes(std::uint64_t bytes) { answer_bytes_.fetch_add(bytes, std::memory_order_relaxed); }
  void AddRecords(std::uint64_t records) { records_.fetch_add(records, std::memory_order_relaxed); }

  TraceCounts Sample() const {
    return TraceCounts{numbers_total_.load(std::memory_order_relaxed), numbers_sent_.load(std::memory_order_relaxed),
                       answer_bytes_.load(std::memory_order_relaxed), records_.load(std::memory_order_relaxed)};
  }

 private:
  std::atomic<std::uint64_t> numbers_total_{0};
  std::atomic<std::uint64_t> numbers_sent_{0};
  std::atomic<std::uint64_t> answer_bytes_{0};
  std::atomic<std::uint64_t> records_{0};
};

}  // namespace varnholt::tracers
