/*
 * Turns a trace's outcome into one English sentence: an empty kept_path settles it early, else the
 * kept count picks the wording, and the path and any refusal follow.
 */
#include "cli/kept_line.h"

#include "text/digit_groups.h"

namespace varnholt::cli {
namespace {

std::string Records(std::uint64_t count) { return text::CountInEnglish(count, "record", "records"); }

}  // namespace

std::string KeptLine(const run::TraceOutcome& outcome, std::string_view before) {
  std::string line;
  if (outcome.kept_path.empty()) {
    // With neither a path nor an error the line stays empty, without even a line feed, so an empty
    // result means nothing to report.
    if (outcome.keep_error) {
      line = Records(outcome.records) + " received" + std::string(before) +
             " could not be kept: " + outcome.keep_error->Text() + "\n";
    }
    return line;
  }
  const std::string where = outcome.delivered ? " written to " : " kept in ";
  if (outcome.kept == outcome.records) {
    line = Records(outcome.kept) + " received" + std::string(before) + (outcome.kept == 1 ? " was" : " were") + where;
  } else {
    // Some could not be written: the line says how many were.
    line = Records(outcome.records) + " received" + std::string(before) + "; ";
    // Reached only when kept differs from records; the verb follows kept, so 1 of 2 gives "2
    // records received; the first one was".
    if (outcome.kept == 0) {
      line += "none were";
    } else if (outcome.kept == 1) {
      line += "the first one was";
    } else {
      line += "the first " + text::GroupDigits(outcome.kept, ",") + " were";
    }
    line += where;
  }
  line += outcome.kept_path;
  if (outcome.output_folder_refusal) {
    line += " (the output's folder could not take them: " + *outcome.output_folder_refusal + ")";
  }
  return line + "\n";
}

}  // namespace varnholt::cli
