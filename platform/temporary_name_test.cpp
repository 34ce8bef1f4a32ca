#include "platform/temporary_name.h"

#include <gtest/gtest.h>

namespace varnholt::platform {
namespace {

TEST(TemporaryNameTest, IsShortAndReadsBackItsProcess) {
  EXPECT_EQ(TemporaryName("", 4321, 0), ".varnholt-4321-0.tmp");
  EXPECT_EQ(TemporaryName("папка/", 4294967295u, 17), "папка/.varnholt-4294967295-17.tmp");
  EXPECT_EQ(TemporaryNameOwner(".varnholt-4294967295-4294967295.tmp"), 4294967295u);
  EXPECT_EQ(TemporaryNameOwner(".varnholt-1-0.tmp"), 1u);
}

// Only names the program itself makes are ever taken for its leftovers.
TEST(TemporaryNameTest, NoOtherNameIsTakenForOne) {
  for (const char* name :
       {".varnholt-.tmp", ".varnholt-12.tmp", ".varnholt-12-.tmp", ".varnholt--3.tmp", ".varnholt-0-3.tmp",
        ".varnholt-012-3.tmp", ".varnholt-12-03.tmp", ".varnholt-+12-3.tmp", ".varnholt- 12-3.tmp",
        ".varnholt-12-3-4.tmp", ".varnholt-12-3.tmp.csv", ".varnholt-12-3.TMP", "varnholt-12-3.tmp",
        "x.varnholt-12-3.tmp", ".varnholt-4294967296-3.tmp", ".varnholt-12-4294967296.tmp", ".out.csv.12-345.tmp",
        ".varnholt-notes.tmp", ""}) {
    EXPECT_FALSE(TemporaryNameOwner(name).has_value()) << name;
  }
}

}  // namespace
}  // namespace varnholt::platform
