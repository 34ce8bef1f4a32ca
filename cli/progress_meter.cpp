#include "cli/progress_meter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/process.h"
#include "platform/terminal.h"
#include "text/digit_groups.h"

namespace varnholt::cli {
namespace {

std::string Grouped(std::uint64_t value) { return text::GroupDigits(value, ","); }

std::string Fixed(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// Records a second: one decimal below 10 (a slow answer still shows that it
// moves), else whole and grouped.
std::string RecordRate(double rate) {
  const std::string figure = rate < 9.95 ? Fixed(rate) : Grouped(static_cast<std::uint64_t>(std::llround(rate)));
  return figure + " records/s";
}

// Whole per cent, rounded down: 100% only when all is there.
std::string Percent(std::uint64_t part, std::uint64_t total) {
  return std::to_string(total == 0 ? 0 : std::min(part, total) * 100 / total) + "%";
}

}  // namespace

std::string MeterLine(const tracers::TraceCounts& counts, std::chrono::milliseconds elapsed, std::size_t width) {
  const double megabytes = static_cast<double>(counts.answer_bytes) / 1e6;
  const double seconds = static_cast<double>(elapsed.count()) / 1000;
  const auto whole_seconds = static_cast<long long>(elapsed.count() / 1000);
  char clock_text[32];
  std::snprintf(clock_text, sizeof clock_text, "%lld:%02lld", whole_seconds / 60, whole_seconds % 60);
  const std::string clock = clock_text;
  const std::string total = Grouped(counts.numbers_total);
  const std::string sent = "sent " + Grouped(counts.numbers_sent) + "/" + total;
  const std::string received = "received " + Grouped(counts.records) + "/" + total;
  const std::string size = Fixed(megabytes) + " MB";
  const std::string rate = (seconds > 0 ? Fixed(megabytes / seconds) : std::string("0.0")) + " MB/s";
  const std::string record_rate = RecordRate(seconds > 0 ? static_cast<double>(counts.records) / seconds : 0);
  const std::string received_share = Percent(counts.records, counts.numbers_total);
  // From the fullest to the shortest: what goes first is what a person
  // watching the meter misses least. The records a second tell how the
  // answer comes even when it is too slow for the megabytes to move.
  const std::string forms[] = {
      sent + " numbers | " + received + " records | " + size + " | " + rate + " | " + record_rate + " | " + clock,
      sent + " numbers | " + received + " records | " + size + " | " + record_rate + " | " + clock,
      sent + " numbers | " + received + " records | " + record_rate + " | " + clock,
      sent + " | " + received + " | " + record_rate + " | " + clock,
      sent + " numbers | " + received + " records | " + clock,
      sent + " | " + received + " | " + clock,
      "sent " + Percent(counts.numbers_sent, counts.numbers_total) + " | received " + received_share + " | " + clock,
      "received " + received_share + " | " + clock,
      received_share + " | " + clock,
  };
  for (const std::string& form : forms) {
    if (form.size() <= width) return form;
  }
  const std::string& shortest = forms[std::size(forms) - 1];
  return shortest.substr(0, width);
}

std::optional<ProgressMeter> ProgressMeter::ForStandardError(platform::Process& process) {
  std::ostream* terminal = process.TerminalStandardError();
  if (terminal == nullptr) return std::nullopt;
  return ProgressMeter(*terminal);
}

ProgressMeter::ProgressMeter(std::ostream& terminal, std::function<int()> columns,
                             std::function<Clock::time_point()> now)
    : terminal_(terminal),
      columns_(columns ? std::move(columns) : platform::StandardErrorColumns),
      now_(now ? std::move(now) : Clock::now),
      started_(now_()) {}

std::size_t ProgressMeter::Room() const {
  const int columns = columns_();
  // The last column stays empty: many terminals (and a Windows console) move
  // to the next line as soon as a character is written there, and the next
  // carriage return would then leave this line behind.
  return columns > 0 ? static_cast<std::size_t>(columns - 1) : std::string::npos;
}

void ProgressMeter::Update(const tracers::TraceCounts& counts) {
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now_() - started_);
  const std::size_t room = Room();
  const std::string line = MeterLine(counts, elapsed, room);
  // A shorter line than the last one blanks what the last one left, as far as
  // the line may reach now.
  const std::size_t old = std::min(drawn_, room);
  const std::size_t blank = old > line.size() ? old - line.size() : 0;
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
