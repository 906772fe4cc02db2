/*
 * Pins down what a default GameState holds and which states validate() and money_fits_i32()
 * accept. The tests start from a default state, change a few fields and look at the answer, so the
 * default values are part of what they rely on: the "year 1 month 4" in an expected message is the
 * untouched default date. validate() returns an empty optional for a good state and otherwise the
 * text for one broken rule. Copying and the calendar function days_in_month are checked on their
 * own.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <vlk/sim/game_state.hpp>

namespace vlk::sim {
namespace {

TEST(SimGameState, DefaultsMatchAFreshGame) {
  const GameState s;
  EXPECT_FALSE(s.validate().has_value());
  EXPECT_EQ(s.year, 1);
  EXPECT_EQ(s.month, 4);
  EXPECT_EQ(s.day, 1);
  EXPECT_EQ(s.weekday, 1);
  EXPECT_EQ(s.office_hours, 2);
  EXPECT_EQ(s.cash, 12500000);
  EXPECT_EQ(s.economy_index, 100);
  EXPECT_EQ(s.limits.cash_min, -1000000000);
  EXPECT_EQ(s.limits.cash_max, 2000000000);
  EXPECT_FALSE(s.limits.saturate_all);
  EXPECT_EQ(s.super_projects[0].level, -1);
  EXPECT_EQ(s.super_projects[1].level, -1);
  EXPECT_EQ(s.ships.phase, -1);
  EXPECT_EQ(s.planes.last, -1);
  ASSERT_EQ(s.ships.records.size(), 5u);
  // Each of the five ships equals a default ShipRecord with cargo set to 1, so a new field in the
  // record is covered here through its default.
  for (const ShipRecord& r : s.ships.records) {
    ShipRecord expected;
    expected.cargo = 1;
    EXPECT_EQ(r, expected);
  }
  ASSERT_EQ(s.planes.records.size(), 2u);
  EXPECT_EQ(s.planes.records[0], PlaneRecord{});
}

TEST(SimGameState, CopiesCarryTheRecordVectors) {
  GameState a;
  a.ships.records.push_back(ShipRecord{});
  a.planes.records[1].steps = 9;
  GameState b = a;
  EXPECT_EQ(a, b);
  // The change to b must not reach a, which keeps 9: the record vectors are copied by value, and
  // comparing two states looks inside them.
  b.planes.records[1].steps = 10;
  EXPECT_NE(a, b);
  EXPECT_EQ(a.planes.records[1].steps, 9);
}

// A year divisible by 4 is a leap year, 0 and 100 included. Months outside 1..12 yield 31 instead
// of failing.
TEST(SimGameState, DaysInMonthHasNoCenturyRule) {
  EXPECT_EQ(days_in_month(4, 2), 29u);
  EXPECT_EQ(days_in_month(100, 2), 29u);
  EXPECT_EQ(days_in_month(0, 2), 29u);
  EXPECT_EQ(days_in_month(3, 2), 28u);
  EXPECT_EQ(days_in_month(3, 4), 30u);
  EXPECT_EQ(days_in_month(3, 12), 31u);
  EXPECT_EQ(days_in_month(3, 0), 31u);
  EXPECT_EQ(days_in_month(3, 13), 31u);
}

TEST(SimGameState, ValidateReportsTheFirstBrokenInvariant) {
  struct Case {
    const char* name;
    std::function<void(GameState&)> change;
    std::string message;
  };
  const Case cases[] = {
      {"year 0", [](GameState& s) { s.year = 0; }, "year 0 outside 1..999"},
      {"year 1000 before bad month", [](GameState& s) { s.year = 1000; s.month = 0; }, "year 1000 outside 1..999"},
      {"month 13", [](GameState& s) { s.month = 13; }, "month 13 outside 1..12"},
      {"29 Feb of year 3", [](GameState& s) { s.year = 3; s.month = 2; s.day = 29; },
       "day 29 outside 1..28 (year 3 month 2)"},
      {"day 0", [](GameState& s) { s.day = 0; }, "day 0 outside 1..30 (year 1 month 4)"},
      {"sub_tick 312", [](GameState& s) { s.sub_tick = 312; },
       "time out of range: hour 0 sub_tick 312 weekday 1 season 0"},
      {"sub_tick 65535", [](GameState& s) { s.sub_tick = 65535; },
       "time out of range: hour 0 sub_tick 65535 weekday 1 season 0"},
      {"hour 24", [](GameState& s) { s.hour = 24; }, "time out of range: hour 24 sub_tick 0 weekday 1 season 0"},
      {"weekday 7", [](GameState& s) { s.weekday = 7; }, "time out of range: hour 0 sub_tick 0 weekday 7 season 0"},
      {"season 4", [](GameState& s) { s.season = 4; }, "time out of range: hour 0 sub_tick 0 weekday 1 season 4"},
      {"vehicle slot 52", [](GameState& s) { s.vehicle_slot = 52; }, "vehicle slot 52 outside 0..51"},
      {"four ships", [](GameState& s) { s.ships.records.resize(4); },
       "4 ship / 2 plane records (at least 5 / 2, planes in pairs)"},
      {"three planes", [](GameState& s) { s.planes.records.resize(3); },
       "5 ship / 3 plane records (at least 5 / 2, planes in pairs)"},
      {"ship index", [](GameState& s) { s.ships.current = 5; }, "ship record index 5 outside 0..4"},
      {"negative ship index", [](GameState& s) { s.ships.current = -1; }, "ship record index -1 outside 0..4"},
  };
  for (const Case& c : cases) {
    // A fresh state per case keeps one broken field from hiding the next. Where a case breaks two,
    // as year 1000 with month 0, the year is reported because it is checked first.
    GameState s;
    c.change(s);
    const auto problem = s.validate();
    ASSERT_TRUE(problem.has_value()) << c.name;
    EXPECT_EQ(*problem, c.message) << c.name;
  }
  // 29 February of year 100 must pass, in step with days_in_month.
  GameState leap;
  leap.year = 100;
  leap.month = 2;
  leap.day = 29;
  EXPECT_FALSE(leap.validate().has_value());
}

TEST(SimGameState, MoneyFitsThirtyTwoBits) {
  GameState s;
  EXPECT_TRUE(s.money_fits_i32());
  // The lowest 32-bit value still fits; the cash set next is one above the highest.
  s.capital[3] = -2147483648LL;
  EXPECT_TRUE(s.money_fits_i32());
  s.cash = 2147483648LL;
  EXPECT_FALSE(s.money_fits_i32());
  // Putting the failing field back to 0 makes the next refusal come from cash_hist alone.
  s.cash = 0;
  s.cash_hist[2][11] = -2147483649LL;
  EXPECT_FALSE(s.money_fits_i32());
  s.cash_hist[2][11] = 0;
  s.aktiva[0] = 1LL << 40;
  EXPECT_FALSE(s.money_fits_i32());
}

}  // namespace
}  // namespace vlk::sim
