#include "platform/temporary_name.h"

#include <gtest/gtest.h>

#include <set>

namespace varnholt::platform {
namespace {

TEST(TemporaryNameTest, IsShortAndReadsBackItsProcess) {
  EXPECT_EQ(TemporaryName("", 4321, 0), ".varnholt-4321-0000000000000000.tmp");
  EXPECT_EQ(TemporaryName("папка/", 4294967295u, 0x0123456789abcdefu),
            "папка/.varnholt-4294967295-0123456789abcdef.tmp");
  EXPECT_EQ(TemporaryNameOwner(".varnholt-4294967295-ffffffffffffffff.tmp"), 4294967295u);
  EXPECT_EQ(TemporaryNameOwner(".varnholt-1-0000000000000000.tmp"), 1u);
}

// Only names the program itself makes are ever taken for its leftovers; the
// earlier pattern with a count (".varnholt-12-3.tmp") is no longer one.
TEST(TemporaryNameTest, NoOtherNameIsTakenForOne) {
  for (const char* name :
       {".varnholt-.tmp", ".varnholt-12.tmp", ".varnholt-12-.tmp", ".varnholt--0123456789abcdef.tmp",
        ".varnholt-0-0123456789abcdef.tmp", ".varnholt-012-0123456789abcdef.tmp", ".varnholt-12-3.tmp",
        ".varnholt-12-0123456789abcde.tmp", ".varnholt-12-0123456789abcdef0.tmp", ".varnholt-12-0123456789ABCDEF.tmp",
        ".varnholt-12-0123456789abcdeg.tmp", ".varnholt-+12-0123456789abcdef.tmp",
        ".varnholt-12-0123456789abcdef.tmp.csv", "varnholt-12-0123456789abcdef.tmp",
        "x.varnholt-12-0123456789abcdef.tmp", ".varnholt-4294967296-0123456789abcdef.tmp",
        ".varnholt-12-3-0123456789abcdef.tmp", ".varnholt-notes.tmp", ""}) {
    EXPECT_FALSE(TemporaryNameOwner(name).has_value()) << name;
  }
}

// Each name is new and cannot be told from the ones before it.
TEST(TemporaryNameTest, NamesAreRandom) {
  std::set<std::string> names;
  for (int i = 0; i < 1000; ++i) {
    auto name = NextTemporaryName("", 77);
    ASSERT_FALSE(name.IsError()) << name.GetError().Text();
    EXPECT_EQ(TemporaryNameOwner(name.Value()), 77u) << name.Value();
    names.insert(name.Value());
  }
  EXPECT_EQ(names.size(), 1000u);
}

}  // namespace
}  // namespace varnholt::platform
