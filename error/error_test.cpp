/*
 * Exercises Error::Wrap directly, and TRY through a chain of small functions in which an odd
 * number at either halving must reach the caller as the same error.
 */
#include "error/error.h"

#include <gtest/gtest.h>

namespace varnholt {
namespace {

ErrorOr<int> Half(int n) {
  if (n % 2 != 0) return Error("odd: " + std::to_string(n));
  return n / 2;
}

ErrorOr<int> Quarter(int n) {
  int half = TRY(Half(n));
  return TRY(Half(half));
}

ErrorOr<void> Check(int n) {
  // The quarter is dropped; TRY returns the bare Error, which converts to ErrorOr<void> though
  // Quarter gives ErrorOr<int>.
  TRY(Quarter(n));
  return {};
}

TEST(ErrorTest, WrapKeepsTheCauseAndJoinsTheTexts) {
  Error cause("open x: No such file or directory");
  Error wrapped = Error::Wrap("failed to create file: ", cause);
  EXPECT_EQ(wrapped.Text(), "failed to create file: open x: No such file or directory");
  ASSERT_NE(wrapped.Cause(), nullptr);
  EXPECT_EQ(wrapped.Cause()->Text(), cause.Text());
  EXPECT_EQ(wrapped.Cause()->Cause(), nullptr);
  Error twice = Error::Wrap("outer: ", wrapped);
  EXPECT_EQ(twice.Text(), "outer: failed to create file: open x: No such file or directory");
  EXPECT_EQ(twice.Cause()->Cause()->Text(), cause.Text());
}

TEST(ErrorTest, TryReturnsTheFirstError) {
  EXPECT_EQ(Quarter(8).Value(), 2);
  // 6 passes the first halving and fails the second as 3; 5 fails at once, so both TRYs in Quarter
  // are covered.
  EXPECT_EQ(Quarter(6).GetError().Text(), "odd: 3");
  EXPECT_EQ(Quarter(5).GetError().Text(), "odd: 5");
  EXPECT_FALSE(Check(4).IsError());
  EXPECT_EQ(Check(2).GetError().Text(), "odd: 1");
}

}  // namespace
}  // namespace varnholt
