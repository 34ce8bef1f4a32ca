#include "cli/progress_meter.h"

#include <cstdio>

#include "text/digit_groups.h"

namespace varnholt::cli {
namespace {

std::string Grouped(std::uint64_t value) { return text::GroupDigits(value, ","); }

std::string Fixed(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

}  // namespace

std::string MeterLine(const tracers::TraceCounts& counts, std::chrono::milliseconds elapsed) {
  const double megabytes = static_cast<double>(counts.answer_bytes) / 1e6;
  const double seconds = static_cast<double>(elapsed.count()) / 1000;
  const auto whole_seconds = static_cast<long long>(elapsed.count() / 1000);
  char clock[32];
  std::snprintf(clock, sizeof clock, "%lld:%02lld", whole_seconds / 60, whole_seconds % 60);
  const std::string total = Grouped(counts.numbers_total);
  return "sent " + Grouped(counts.numbers_sent) + "/" + total + " numbers | received " + Grouped(counts.records) +
         "/" + total + " records | " + Fixed(megabytes) + " MB | " +
         (seconds > 0 ? Fixed(megabytes / seconds) : std::string("0.0")) + " MB/s | " + clock;
}

ProgressMeter::ProgressMeter(std::ostream& terminal)
    : terminal_(terminal), started_(std::chrono::steady_clock::now()) {}

void ProgressMeter::Update(const tracers::TraceCounts& counts) {
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_);
  const std::string line = MeterLine(counts, elapsed);
  // A shorter line than the last one blanks what the last one left.
  const std::size_t blank = drawn_ > line.size() ? drawn_ - line.size() : 0;
  terminal_ << '\r' << line << std::string(blank, ' ') << std::flush;
  drawn_ = line.size();
}

void ProgressMeter::Finish(const tracers::TraceCounts& counts) {
  if (drawn_ == 0) return;
  Update(counts);
  terminal_ << '\n' << std::flush;
  drawn_ = 0;
}

}  // namespace varnholt::cli
