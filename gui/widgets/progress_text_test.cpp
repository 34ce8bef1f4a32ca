/*
 * Checks the Russian progress wording and the phase share against tables of counts. Expected texts
 * pass through Grouped, which puts the real separator in place of each underscore, and are
 * compared whole, so spacing, grouping and noun forms are all covered at once.
 */
#include "gui/widgets/progress_text.h"

#include <gtest/gtest.h>

#include <string>

namespace varnholt::gui {
namespace {

// The no-break space that groups thousands and joins the parts, spelled out
// so the cases read.
std::string Grouped(std::string text) {
  std::string out;
  for (char c : text) {
    if (c == '_') {
      out += kThousandsSeparator;
    } else {
      out += c;
    }
  }
  return out;
}

TEST(ProgressTextTest, CountsAreGroupedByThousandsAndAgreeWithTheirNouns) {
  struct Case {
    std::uint64_t sent, total, records;
    const char* sent_text;  // '_' stands for the no-break space
    const char* received_text;
  };
  // The noun follows the last digits: totals ending in 1 take "номера", but 11 and 111 take
  // "номеров". Records show three forms, with 1, 2 and 11 as the plain cases; 112 goes with 11,
  // not with 2. The largest 64-bit total checks that grouping does not overflow.
  const Case cases[] = {
      {350'000, 1'000'000, 120'000, "Отправлено 350_000 из 1_000_000 номеров", "Получено 120_000 записей"},
      {0, 0, 0, "Отправлено 0 из 0 номеров", "Получено 0 записей"},
      {1, 1, 1, "Отправлено 1 из 1 номера", "Получена 1 запись"},
      {2, 21, 2, "Отправлено 2 из 21 номера", "Получено 2 записи"},
      {11, 11, 11, "Отправлено 11 из 11 номеров", "Получено 11 записей"},
      {999, 1'001, 1'024, "Отправлено 999 из 1_001 номера", "Получено 1_024 записи"},
      {12'345, 111, 112, "Отправлено 12_345 из 111 номеров", "Получено 112 записей"},
      {0, 18'446'744'073'709'551'615u, 100'000'021, "Отправлено 0 из 18_446_744_073_709_551_615 номеров",
       "Получена 100_000_021 запись"},
  };
  for (const Case& c : cases) {
    // The order differs from Case: the total comes first here, then the numbers sent.
    const tracers::TraceCounts counts{c.total, c.sent, 0, c.records};
    EXPECT_EQ(SentText(counts), Grouped(c.sent_text));
    // Before the first second, the time alone follows.
    EXPECT_EQ(ReceivedText(counts, 0.5), Grouped(std::string(c.received_text) + "_· 0:00"));
  }
}

TEST(ProgressTextTest, TheReceivedLineTellsTheRateAndTheTime) {
  struct Case {
    std::uint64_t records;
    double seconds;
    const char* text;  // '_' stands for the no-break space
  };
  // 260 499 in 7 s is 37 214 a second, rounded in units of 1 000 to 37 000. 99 951 rounds up into
  // another digit, to 100 000. 995 in 100 s meets the 9.95 limit, so it prints as a whole 10
  // without a decimal. The clock cuts fractions off: 59.99 s stays 0:59.
  const Case cases[] = {
      {260'499, 7.0, "Получено 260_499 записей_· 37_000 в_секунду_· 0:07"},
      {260'499, 6.4, "Получено 260_499 записей_· 41_000 в_секунду_· 0:06"},
      {0, 3, "Получено 0 записей_· 0,0 в_секунду_· 0:03"},
      {3, 10, "Получено 3 записи_· 0,3 в_секунду_· 0:10"},
      {99, 10, "Получено 99 записей_· 9,9 в_секунду_· 0:10"},
      {995, 100, "Получено 995 записей_· 10 в_секунду_· 1:40"},
      {999, 1, "Получено 999 записей_· 999 в_секунду_· 0:01"},
      {1'000'000, 1.0001, "Получено 1_000_000 записей_· 1_000_000 в_секунду_· 0:01"},
      {1'234'567, 10, "Получено 1_234_567 записей_· 120_000 в_секунду_· 0:10"},
      {99'951, 1, "Получена 99_951 запись_· 100_000 в_секунду_· 0:01"},
      {21, 59.99, "Получена 21 запись_· 0,4 в_секунду_· 0:59"},
      {7'200, 3'600, "Получено 7_200 записей_· 2,0 в_секунду_· 1:00:00"},
      {1, 36'061, "Получена 1 запись_· 0,0 в_секунду_· 10:01:01"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReceivedText(tracers::TraceCounts{1'000'000, 1'000'000, 0, c.records}, c.seconds), Grouped(c.text));
  }
}

TEST(ProgressTextTest, TheShareIsOfTheNumbersSentThenOfTheRecordsReceived) {
  struct Case {
    tracers::TraceCounts counts;
    std::optional<PhaseShare> share;
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, std::nullopt},  // the list's size not known yet
      {{1'000, 0, 0, 0}, PhaseShare{0, 1'000}},
      {{1'000, 350, 0, 120}, PhaseShare{350, 1'000}},  // records already coming
      {{1'000, 1'000, 0, 0}, PhaseShare{0, 1'000}},    // all sent: the records now
      {{1'000, 1'000, 0, 260}, PhaseShare{260, 1'000}},
      {{1'000, 1'000, 0, 1'200}, PhaseShare{1'000, 1'000}},  // more records than numbers: full, no more
  };
  for (const Case& c : cases) {
    const auto share = ShareOfPhase(c.counts);
    // Stops the test on a mismatch, so past the next line both optionals hold a value and can be
    // read.
    ASSERT_EQ(share.has_value(), c.share.has_value());
    if (!share) continue;
    EXPECT_EQ(share->done, c.share->done);
    EXPECT_EQ(share->total, c.share->total);
  }
  // The extra parentheses keep the macro from splitting its argument at the comma inside the
  // braces.
  EXPECT_FLOAT_EQ((PhaseShare{350, 1'000}.Fraction()), 0.35f);
}

}  // namespace
}  // namespace varnholt::gui
