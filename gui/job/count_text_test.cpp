#include "gui/job/count_text.h"

#include <gtest/gtest.h>

#include <string>

namespace varnholt::gui {
namespace {

run::TraceOutcome Arrived(std::uint64_t records, std::uint64_t kept, std::string kept_path) {
  run::TraceOutcome outcome;
  outcome.records = records;
  outcome.kept = kept;
  outcome.kept_path = std::move(kept_path);
  return outcome;
}

// The dialogs' account agrees with what was kept: all of it (they), none (not
// one of them), exactly one (the first), some (the first N, grouped); written
// to a device rather than kept; kept elsewhere, with the reason.
TEST(CountTextTest, TheDialogsAccountAgreesWithWhatWasKept) {
  const std::string nbsp = kThousandsSeparator;
  run::TraceOutcome delivered = Arrived(3, 3, "fifo.csv");
  delivered.delivered = true;
  run::TraceOutcome elsewhere = Arrived(2, 2, "/tmp/out.partial.csv");
  elsewhere.output_folder_refusal = "Permission denied";
  run::TraceOutcome lost = Arrived(4, 0, "");
  lost.keep_error = Error("disk full");
  struct Case {
    run::TraceOutcome outcome;
    std::string at_stop;
  };
  const Case cases[] = {
      {Arrived(0, 0, ""), "Ни одной записи получено не было."},
      {Arrived(5, 5, "out.partial.csv"), "Получено записей: 5. Они сохранены в out.partial.csv"},
      {Arrived(5, 0, "out.csv"), "Получено записей: 5. Ни одна из них не сохранена в out.csv"},
      {Arrived(5, 1, "out.partial.csv"), "Получено записей: 5. Первая из них сохранена в out.partial.csv"},
      {Arrived(21'000, 1'234, "out.partial.csv"),
       "Получено записей: 21" + nbsp + "000. Первые 1" + nbsp + "234 из них сохранены в out.partial.csv"},
      {delivered, "Получено записей: 3. Они записаны в fifo.csv"},
      {elsewhere,
       "Получено записей: 2. Они сохранены в /tmp/out.partial.csv (папка выходного файла их не приняла: "
       "Permission denied)"},
      {lost, "Получено записей: 4. Сохранить их не удалось: disk full"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RecordsAtStop(c.outcome), c.at_stop);
    // After an error the same account follows an empty line, and nothing when no record had arrived.
    const std::string before_error = RecordsBeforeError(c.outcome);
    if (c.outcome.records == 0) {
      EXPECT_EQ(before_error, "");
    } else {
      const std::string counted = "Получено записей: ";
      EXPECT_EQ(before_error, "\n\nПолучено записей до ошибки: " + c.at_stop.substr(counted.size()));
    }
  }
}

}  // namespace
}  // namespace varnholt::gui
