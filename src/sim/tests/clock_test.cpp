#include <gtest/gtest.h>

#include <vlk/sim/clock.hpp>
#include <vlk/sim/rule_options.hpp>

#include "recording_world.hpp"

namespace vlk::sim {
namespace {

using testing::RecordingWorld;

constexpr std::uint32_t bank_due(unsigned y, unsigned m, unsigned d) { return y << 16 | m << 8 | d; }

GameState at(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned sub_tick) {
  GameState s;
  s.year = static_cast<std::uint16_t>(year);
  s.month = static_cast<std::uint16_t>(month);
  s.day = static_cast<std::uint16_t>(day);
  s.hour = static_cast<std::uint16_t>(hour);
  s.sub_tick = static_cast<std::uint16_t>(sub_tick);
  s.season = static_cast<std::uint16_t>(clock::season_of_month(month));
  return s;
}

TEST(SimClock, StepsWithinAnHourReportNothing) {
  GameState s = at(5, 6, 10, 7, 100);
  RecordingWorld world;
  Events events;
  EXPECT_FALSE(clock::advance(s, world, events, RuleOptions{}));
  EXPECT_EQ(s.sub_tick, 101);
  EXPECT_EQ(s.hour, 7);
  int hours = 0;
  for (int i = 0; i < 312; ++i) hours += clock::advance(s, world, events, RuleOptions{}) ? 1 : 0;
  EXPECT_EQ(hours, 1);
  EXPECT_EQ(s.hour, 8);
  EXPECT_EQ(s.sub_tick, 101);
}

TEST(SimClock, LastStepOfTheDayStartsTheNext) {
  GameState s = at(5, 6, 10, 23, 311);
  s.weekday = 2;
  s.office_hours = 1;
  RecordingWorld world;
  Events events;
  EXPECT_TRUE(clock::advance(s, world, events, RuleOptions{}));
  EXPECT_EQ(s.hour, 0);
  EXPECT_EQ(s.sub_tick, 0);
  EXPECT_EQ(s.day, 11);
  EXPECT_EQ(s.weekday, 3);
  EXPECT_EQ(s.office_hours, 2);
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(world.calls.empty());
}

TEST(SimClock, OfficeHoursFollowTheHour) {
  const std::pair<unsigned, unsigned> cases[] = {{0, 2}, {8, 2}, {9, 0}, {16, 0}, {17, 1}, {23, 1}};
  for (const auto& [hour, office] : cases) {
    GameState s = at(5, 6, 10, hour == 0 ? 23 : hour - 1, 311);
    Events events;
    ASSERT_TRUE(clock::advance(s, null_world(), events, RuleOptions{}));
    EXPECT_EQ(s.office_hours, office) << hour;
  }
}

TEST(SimClock, StoredSentinelRestartsTheCurrentHour) {
  GameState s = at(5, 6, 10, 7, 65535);
  RecordingWorld world;
  Events events;
  EXPECT_TRUE(clock::advance(s, world, events, RuleOptions{}));
  EXPECT_EQ(s.hour, 7);
  EXPECT_EQ(s.sub_tick, 0);
  EXPECT_EQ(s.day, 10);
  // At midnight the whole new-day work runs again.
  GameState m = at(5, 6, 10, 0, 65535);
  m.weekday = 4;
  EXPECT_TRUE(clock::advance(m, world, events, RuleOptions{}));
  EXPECT_EQ(m.day, 11);
  EXPECT_EQ(m.weekday, 5);
  // Anything from 311 up rolls into the next hour, as the save loader's 10000 does.
  GameState l = at(5, 6, 10, 7, 10000);
  EXPECT_TRUE(clock::advance(l, world, events, RuleOptions{}));
  EXPECT_EQ(l.hour, 8);
  EXPECT_EQ(l.sub_tick, 0);
}

TEST(SimClock, MonthEndIntoSpringRaisesTheSeasonEvent) {
  GameState s = at(3, 2, 28, 23, 311);
  RecordingWorld world;
  Events events;
  ASSERT_TRUE(clock::advance(s, world, events, RuleOptions{}));
  EXPECT_EQ(s.month, 3);
  EXPECT_EQ(s.day, 1);
  EXPECT_EQ(s.season, 0);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], (Event{EventKind::season_changed, 0, 0}));
  EXPECT_EQ(world.calls, (std::vector<std::string>{"new_month month=3 season=3", "season_changed month=3 season=0"}));
  GameState leap = at(4, 2, 28, 23, 311);
  ASSERT_TRUE(clock::advance(leap, world, events, RuleOptions{}));
  EXPECT_EQ(leap.month, 2);
  EXPECT_EQ(leap.day, 29);
}

TEST(SimClock, YearEndSeesMonth13) {
  GameState s = at(998, 12, 31, 23, 311);
  RecordingWorld world;
  Events events;
  ASSERT_TRUE(clock::advance(s, world, events, RuleOptions{}));
  EXPECT_EQ(s.year, 999);
  EXPECT_EQ(s.month, 1);
  EXPECT_EQ(s.day, 1);
  EXPECT_EQ(s.season, 3);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(world.calls, (std::vector<std::string>{"new_month month=13 season=3"}));
  EXPECT_FALSE(s.year_overflow);
}

TEST(SimClock, Year999RollsOverOrFreezes) {
  GameState s = at(999, 12, 31, 23, 311);
  s.loan_slots[0] = Loan{1000, bank_due(1000, 3, 1), 8};
  s.loan_slots[1] = Loan{0, bank_due(1000, 3, 1), 0};
  s.loan_slots[2] = Loan{500, bank_due(999, 5, 1), 8};
  GameState frozen = s;
  RecordingWorld world;
  Events events;
  ASSERT_TRUE(clock::advance(s, world, events, RuleOptions{}));
  EXPECT_EQ(s.year, 1);
  EXPECT_TRUE(s.year_overflow);
  EXPECT_EQ(s.loan_slots[0].due, bank_due(1000, 3, 1));
  EXPECT_EQ(world.count("year_frozen"), 0);

  RuleOptions rules;
  rules.tweak.no_year_limit = true;
  RecordingWorld world2;
  ASSERT_TRUE(clock::advance(frozen, world2, events, rules));
  EXPECT_EQ(frozen.year, 999);
  EXPECT_EQ(frozen.month, 1);
  EXPECT_EQ(frozen.day, 1);
  EXPECT_FALSE(frozen.year_overflow);
  EXPECT_EQ(frozen.loan_slots[0].due, bank_due(999, 3, 1));
  EXPECT_EQ(frozen.loan_slots[1].due, bank_due(1000, 3, 1));  // a free slot keeps its date
  EXPECT_EQ(frozen.loan_slots[2].due, bank_due(999, 5, 1));
  EXPECT_EQ(world2.count("year_frozen"), 1);
}

TEST(SimClock, WeeklyCallbackOncePerWeek) {
  GameState s = at(5, 6, 1, 0, 0);
  s.weekday = 3;
  RecordingWorld world;
  Events events;
  const RuleOptions rules;
  for (int i = 0; i < 14 * 24 * 312; ++i) clock::advance(s, world, events, rules);
  EXPECT_EQ(s.day, 15);
  EXPECT_EQ(s.weekday, 3);
  EXPECT_EQ(world.count("weekly"), 2);
}

TEST(SimClock, SeasonsOfMonths) {
  const unsigned expected[14] = {3, 3, 3, 0, 0, 0, 0, 1, 1, 1, 2, 2, 3, 3};
  for (unsigned m = 0; m <= 13; ++m) EXPECT_EQ(clock::season_of_month(m), expected[m]) << m;
}

TEST(SimClock, DayTypes) {
  struct Case {
    unsigned month, day, weekday;
    bool rest;
    unsigned type;
  };
  const Case cases[] = {
      {12, 25, 5, false, 6}, {12, 25, 2, false, 2}, {12, 25, 6, false, 1}, {12, 25, 2, true, 2},
      {12, 25, 6, true, 1},  {12, 25, 5, true, 6},  {12, 26, 3, true, 4},  {12, 26, 6, true, 4},
      {12, 31, 2, true, 4},  {1, 3, 2, true, 4},    {1, 4, 2, true, 0},    {1, 1, 3, false, 2},
      {4, 20, 0, false, 2},  {4, 21, 0, false, 0},  {4, 13, 0, false, 0},  {4, 14, 0, true, 2},
      {5, 7, 0, false, 2},   {5, 8, 0, false, 0},   {5, 30, 0, false, 2},  {8, 24, 0, false, 2},
      {8, 31, 0, false, 0},  {6, 10, 0, false, 0},  {6, 10, 3, false, 0},  {6, 10, 6, false, 1},
  };
  for (const Case& c : cases) {
    GameState s = at(5, c.month, c.day, 0, 0);
    s.weekday = static_cast<std::uint16_t>(c.weekday);
    EXPECT_EQ(clock::calendar_day_type(s, c.rest), c.type) << c.month << "-" << c.day << " w" << c.weekday << " " << c.rest;
  }
  GameState s = at(5, 12, 27, 0, 0);
  s.weekday = 2;
  RuleOptions rules;
  EXPECT_EQ(clock::calendar_day_type(s, rules), 4);  // DM: rest days at the turn of the year
  rules.params.currency = 1;
  EXPECT_EQ(clock::calendar_day_type(s, rules), 0);  // dollars: none
}

}  // namespace
}  // namespace vlk::sim
