/*
 * Checks both progress lines against whole expected sentences, from zero up to the largest 64-bit
 * count. Expected texts mark each group break with '_', which Grouped turns into the real
 * separator before comparing.
 */
#include "gui/progress_text.h"

#include <gtest/gtest.h>

#include <string>

namespace varnholt::gui {
namespace {

// The no-break space that groups thousands, spelled out so the cases read.
std::string Grouped(std::string text) {
  std::string out;
  // Going byte by byte is sound for the Cyrillic text: in UTF-8 no byte of a multi-byte character
  // equals '_'.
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
  // The noun in sent_text follows total, not sent: 2 of 21 gives "номера", because 21 ends in 1
  // outside the teens.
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
    // The total comes before the sent count here, the reverse of Case.
    const tracers::TraceCounts counts{c.total, c.sent, 0, c.records};
    EXPECT_EQ(SentText(counts), Grouped(c.sent_text));
    EXPECT_EQ(ReceivedText(counts), Grouped(c.received_text));
  }
}

}  // namespace
}  // namespace varnholt::gui
