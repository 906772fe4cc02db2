/*
 * Each test places a game state just before a moment of interest, steps the clock and checks the
 * fields, the world callbacks and the events that result. An hour has 312 steps, numbered 0 to
 * 311, and the step that leaves 311 starts the next hour and makes advance return true. Day, week,
 * month, season and year work hangs on that same step, so one call from 23:311 is enough to reach
 * it. The last two tests check the season and day type lookups without moving time.
 */
#include <gtest/gtest.h>

#include <vlk/sim/clock.hpp>
#include <vlk/sim/rule_options.hpp>

#include "recording_world.hpp"
#include "state_at.hpp"

namespace vlk::sim {
namespace {

using testing::RecordingWorld;
// Arguments are year, month, day, hour and step within the hour.
constexpr auto at = testing::state_at;

// Packs a date so that later dates compare greater as plain integers: the year from bit 16, the
// month in bits 8 to 15, the day below. 1 March 1000 becomes 0x03E80301.
constexpr std::uint32_t bank_due(unsigned y, unsigned m, unsigned d) { return y << 16 | m << 8 | d; }

TEST(SimClock, StepsWithinAnHourReportNothing) {
  GameState s = at(5, 6, 10, 7, 100);
  RecordingWorld world;
  Events events;
  EXPECT_FALSE(clock::advance(s, world, events, RuleOptions{}));
  EXPECT_EQ(s.sub_tick, 101);
  EXPECT_EQ(s.hour, 7);
  int hours = 0;
  // From step 101, 210 steps reach 311, one more starts hour 8 and 101 more return to step 101, so
  // exactly one call reports an hour.
  for (int i = 0; i < 312; ++i) hours += clock::advance(s, world, events, RuleOptions{}) ? 1 : 0;
  EXPECT_EQ(hours, 1);
  EXPECT_EQ(s.hour, 8);
  EXPECT_EQ(s.sub_tick, 101);
}

// Day 11 is neither a month start nor a week start, so no callback and no event may appear.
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
  // The pairs sit on both sides of each change: 2 up to hour 8, 0 from 9 to 16, 1 from 17 on. Each
  // case starts on the last step of the hour before, which for hour 0 is 23.
  const std::pair<unsigned, unsigned> cases[] = {{0, 2}, {8, 2}, {9, 0}, {16, 0}, {17, 1}, {23, 1}};
  for (const auto& [hour, office] : cases) {
    GameState s = at(5, 6, 10, hour == 0 ? 23 : hour - 1, 311);
    Events events;
    ASSERT_TRUE(clock::advance(s, null_world(), events, RuleOptions{}));
    EXPECT_EQ(s.office_hours, office) << hour;
  }
}

// A step of 65535 means that the hour is still to be started: the call reports a new hour, yet the
// hour itself does not move.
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

TEST(SimClock, MonthAndYearEnds) {
  struct Case {
    unsigned year, month, day;              // the last step of this day
    unsigned to_year, to_month, to_day;     // lands on 0:00 of this one
    unsigned season;
    std::vector<std::string> calls;         // world callbacks with the month they saw
    Events events;
  };
  // The order of the callbacks matters: new_month runs with the old season, then season_changed
  // sees the new one. At the year end new_month even sees month 13, because the year wraps only
  // afterwards. Year 4 has a 29 February, so its row changes neither month nor season.
  const Case cases[] = {
      {3, 2, 28, 3, 3, 1, 0, {"new_month month=3 season=3", "season_changed month=3 season=0"},
       {Event{EventKind::season_changed, 0, 0}}},
      {4, 2, 28, 4, 2, 29, 3, {}, {}},
      {5, 6, 30, 5, 7, 1, 1, {"new_month month=7 season=0", "season_changed month=7 season=1"},
       {Event{EventKind::season_changed, 1, 0}}},
      {998, 12, 31, 999, 1, 1, 3, {"new_month month=13 season=3"}, {}},
  };
  for (const Case& c : cases) {
    GameState s = at(c.year, c.month, c.day, 23, 311);
    RecordingWorld world;
    Events events;
    ASSERT_TRUE(clock::advance(s, world, events, RuleOptions{}));
    EXPECT_EQ(s.year, c.to_year) << c.year << "-" << c.month;
    EXPECT_EQ(s.month, c.to_month) << c.year << "-" << c.month;
    EXPECT_EQ(s.day, c.to_day) << c.year << "-" << c.month;
    EXPECT_EQ(s.season, c.season) << c.year << "-" << c.month;
    EXPECT_EQ(world.calls, c.calls) << c.year << "-" << c.month;
    EXPECT_EQ(events, c.events) << c.year << "-" << c.month;
    EXPECT_FALSE(s.year_overflow);
  }
}

TEST(SimClock, Year999RollsOverOrFreezes) {
  GameState s = at(999, 12, 31, 23, 311);
  // One running loan due after the year end, one free slot with the same date, and one running
  // loan due within 999.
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
  // With this rule the calendar repeats year 999. A running loan due in 1000 must move back a year
  // with it, or its date would never come.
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
  // Fourteen days of 24 hours of 312 steps bring the weekday back to 3 and pass the start of a
  // week twice.
  for (int i = 0; i < 14 * 24 * 312; ++i) clock::advance(s, world, events, rules);
  EXPECT_EQ(s.day, 15);
  EXPECT_EQ(s.weekday, 3);
  EXPECT_EQ(world.count("weekly"), 2);
}

TEST(SimClock, SeasonsOfMonths) {
  // Index 13 is needed because the month reads 13 for a moment at the year end; 0 and 13 both
  // count as winter months like 12 and 1.
  const unsigned expected[14] = {3, 3, 3, 0, 0, 0, 0, 1, 1, 1, 2, 2, 3, 3};
  for (unsigned m = 0; m <= 13; ++m) EXPECT_EQ(clock::season_of_month(m), expected[m]) << m;
}

TEST(SimClock, DayTypes) {
  struct Case {
    unsigned month, day, weekday;
    bool rest;
    unsigned type;
  };
  // The rows fix which rule wins. On 25 December weekday 6 gives 1 instead of the holiday's 2, but
  // on 26 December the rest day's 4 beats weekday 6. The rows with weekday 0 probe the edges of
  // date ranges: 14 and 20 April give 2, 13 and 21 April give 0.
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
  // Nothing but the rest days gives this date a type, so the result shows whether the rules turn
  // them on.
  GameState s = at(5, 12, 27, 0, 0);
  s.weekday = 2;
  RuleOptions rules;
  EXPECT_EQ(clock::calendar_day_type(s, rules), 4);  // DM: rest days at the turn of the year
  rules.params.currency = 1;
  EXPECT_EQ(clock::calendar_day_type(s, rules), 0);  // dollars: none
}

}  // namespace
}  // namespace vlk::sim
