/*
 * Checks the 32-bit and 64-bit money arithmetic, the cash limits taken from the rules, the booking
 * of income and expense, and the monthly shift of the account columns. Each test that needs state
 * builds its own GameState, and later steps in a test build on what earlier ones left in it.
 */
#include <gtest/gtest.h>

#include <vlk/sim/money.hpp>
#include <vlk/sim/rule_options.hpp>
#include <vlk/testing/support.hpp>


namespace vlk::sim {
namespace {

using namespace economy;

TEST(SimMoney, Notations) {
  EXPECT_EQ(sat32(3000000000LL), 2147483647);
  EXPECT_EQ(sat32(-3000000000LL), -2147483647 - 1);
  // 2147483648 is one past the highest 32-bit value and comes back as the lowest; 4294967297 is
  // 2^32 + 1 and leaves 1.
  EXPECT_EQ(wrap32(2147483648LL), -2147483647 - 1);
  EXPECT_EQ(wrap32(4294967297LL), 1);
  EXPECT_EQ(clamp9(-1000000001LL), -1000000000);
  EXPECT_EQ(clamp9(2000000001LL), 2000000000);
  // A minimum above its maximum (a rule patch set the pair the wrong way round) still gives a
  // defined answer: the minimum for values below it, else the maximum.
  EXPECT_EQ(clamp_to(5, 10, 3), 10);
  EXPECT_EQ(clamp_to(50, 10, 3), 3);
  EXPECT_EQ(add64(INT64_MAX, 1), INT64_MAX);
  EXPECT_EQ(add64(INT64_MIN, -1), INT64_MIN);
  // Entry 0 is filler, as months start at 1. The column is (15 - m) mod 12: month 3 gives 0, month
  // 4 gives 11.
  const unsigned columns[13] = {0, 2, 1, 0, 11, 10, 9, 8, 7, 6, 5, 4, 3};
  for (unsigned m = 1; m <= 12; ++m) EXPECT_EQ(month_column(m), columns[m]) << m;
}

TEST(SimMoney, RuleLimits) {
  GameState s;
  RuleOptions rules;
  rules.params.cash_min = -5;
  rules.params.cash_max = -10;  // a patch that inverts the pair still gives min <= max
  apply_rule_limits(s, rules);
  EXPECT_EQ(s.limits.cash_max, -10);
  EXPECT_EQ(s.limits.cash_min, -10);
  EXPECT_FALSE(s.limits.saturate_all);
  RuleOptions wide;
  wide.tweak.cash_64bit = true;
  // The same state takes the second rule set, so the -10 limits must be replaced, not merged.
  apply_rule_limits(s, wide);
  EXPECT_EQ(s.limits.cash_max, 999999999999999LL);
  EXPECT_EQ(s.limits.cash_min, -1000000000);
  EXPECT_TRUE(s.limits.saturate_all);
}

TEST(SimMoney, BookingClampsCountersAndCash) {
  GameState s;
  s.cash = 0;
  book_income(s, Category::buses, 2000000000);
  book_income(s, Category::buses, 1000000000);
  for (int p = 0; p < 3; ++p) EXPECT_EQ(s.income[1][static_cast<std::size_t>(p)][0], 2000000000);
  EXPECT_EQ(s.cash, s.limits.cash_max);
  EXPECT_EQ(s.income[0][0][0], 0);
  book_expense(s, Category::trains, 2000000000);
  book_expense(s, Category::trains, 2000000000);
  EXPECT_EQ(s.expense[0][2][0], 2000000000);
  // 2000000000 less two bookings of 2000000000 would be -2000000000; cash stops at its minimum.
  EXPECT_EQ(s.cash, -1000000000);
  EXPECT_EQ(s.expense[1][0][0], 0);
}

TEST(SimMoney, AddsWrapOrSaturate) {
  GameState s;
  EXPECT_EQ(money_add(s, 2147483647, 1), -2147483647 - 1);
  s.cash = 2147483000;
  EXPECT_EQ(cash_plain(s, 1000, false), wrap32(2147484000LL));
  // The same sum as above: cash_plain returns the new amount and leaves s.cash alone.
  EXPECT_EQ(cash_plain(s, 1000, true), 2000000000);
  s.limits.saturate_all = true;
  EXPECT_EQ(money_add(s, 2147483647, 1), 2147483647);
  EXPECT_EQ(cash_plain(s, 1000, false), 2000000000);
  EXPECT_EQ(cash_sat(s, -5000000000LL), -1000000000);
}

TEST(SimMoney, AccountsRoll) {
  GameState s;
  s.cash = 700;
  s.cash_hist[1][0] = 1;
  s.cash_hist[1][10] = 11;
  s.cash_hist[1][11] = 12;
  s.income[2][1][0] = 5;
  s.expense[0][1][0] = 6;
  s.income[2][0][0] = 9;
  accounts_roll(s, 1);
  EXPECT_EQ(s.cash_hist[1][0], 700);
  EXPECT_EQ(s.cash_hist[1][1], 1);
  EXPECT_EQ(s.cash_hist[1][11], 11);
  EXPECT_EQ(s.income[2][1][0], 0);
  EXPECT_EQ(s.income[2][1][1], 5);
  EXPECT_EQ(s.expense[0][1][1], 6);
  EXPECT_EQ(s.income[2][0][0], 9);  // other periods untouched
  // Periods are 0 to 2. Any other must change nothing in the state and write one log line.
  const GameState before = s;
  vlk::testing::LogCapture watch;
  accounts_roll(s, 3);
  EXPECT_EQ(s, before);
  EXPECT_EQ(watch.count("accounts_roll: invalid period 3 (year 1 month 4 day 1)"), 1u);
}

}  // namespace
}  // namespace vlk::sim
