/*
 * Checks the exact wording of KeptLine over a table of outcomes, from no records at all to a FIFO
 * that took only some. A small builder fills each outcome, and one loop then renders it twice,
 * with the failure phrase and with an empty one. Comparing whole strings pins the spaces, the
 * digit grouping and the final line feed too.
 */
#include "cli/kept_line.h"

#include <gtest/gtest.h>

namespace varnholt::cli {
namespace {

// The defaults describe records kept in a file beside the output; keep_error is no parameter here,
// so a case that needs it sets it afterwards.
run::TraceOutcome Outcome(std::uint64_t records, std::uint64_t kept, std::string path, bool delivered = false,
                          std::optional<std::string> refusal = std::nullopt) {
  run::TraceOutcome outcome;
  outcome.records = records;
  outcome.kept = kept;
  outcome.kept_path = std::move(path);
  outcome.delivered = delivered;
  outcome.output_folder_refusal = std::move(refusal);
  return outcome;
}

TEST(KeptLineTest, WhatBecameOfTheRecordsThatArrived) {
  // The empty path sends KeptLine into its early branch, where the error set next, and not the
  // kept count, decides the text.
  run::TraceOutcome unkept = Outcome(300, 0, "");
  unkept.keep_error = Error("keep out.partial.csv: Read-only file system");
  const struct Case {
    const char* name;
    run::TraceOutcome outcome;
    // Both expected texts come from the same outcome and differ at most in the words after
    // "received".
    std::string after_failure, after_stop;
  } cases[] = {
      {"none arrived", Outcome(0, 0, ""), "", ""},
      {"all kept beside the output", Outcome(300, 300, "out.partial.csv"),
       "300 records received before the failure were kept in out.partial.csv\n",
       "300 records received were kept in out.partial.csv\n"},
      {"one", Outcome(1, 1, "out.partial-2.csv"),
       "1 record received before the failure was kept in out.partial-2.csv\n",
       "1 record received was kept in out.partial-2.csv\n"},
      {"kept elsewhere",
       Outcome(1234, 1234, "/home/u/.local/share/varnholt/out.partial.csv", false, "Permission denied"),
       "1,234 records received before the failure were kept in /home/u/.local/share/varnholt/out.partial.csv (the "
       "output's folder could not take them: Permission denied)\n",
       "1,234 records received were kept in /home/u/.local/share/varnholt/out.partial.csv (the output's folder could "
       "not take them: Permission denied)\n"},
      {"the first of them kept", Outcome(1000, 417, "out.partial.csv"),
       "1,000 records received before the failure; the first 417 were kept in out.partial.csv\n",
       "1,000 records received; the first 417 were kept in out.partial.csv\n"},
      {"the first one kept", Outcome(2, 1, "out.partial.csv"),
       "2 records received before the failure; the first one was kept in out.partial.csv\n",
       "2 records received; the first one was kept in out.partial.csv\n"},
      {"all went down a FIFO", Outcome(30, 30, "fifo.csv", true),
       "30 records received before the failure were written to fifo.csv\n",
       "30 records received were written to fifo.csv\n"},
      {"some went down a FIFO", Outcome(30, 12, "fifo.csv", true),
       "30 records received before the failure; the first 12 were written to fifo.csv\n",
       "30 records received; the first 12 were written to fifo.csv\n"},
      {"none went down a FIFO", Outcome(30, 0, "fifo.csv", true),
       "30 records received before the failure; none were written to fifo.csv\n",
       "30 records received; none were written to fifo.csv\n"},
      {"could not be kept", unkept,
       "300 records received before the failure could not be kept: keep out.partial.csv: Read-only file system\n",
       "300 records received could not be kept: keep out.partial.csv: Read-only file system\n"},
  };
  for (const Case& c : cases) {
    // The phrase brings its own leading space, because KeptLine joins it directly to "received";
    // without it the text would read "receivedbefore".
    EXPECT_EQ(KeptLine(c.outcome, " before the failure"), c.after_failure) << c.name;
    // The case's name is printed on a mismatch, and EXPECT_EQ lets the remaining cases still run.
    EXPECT_EQ(KeptLine(c.outcome, ""), c.after_stop) << c.name;
  }
}

}  // namespace
}  // namespace varnholt::cli
