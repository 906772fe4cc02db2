/*
 * Pins how a game ends and how it starts. check_game_end is given a state with chosen cash, track
 * length and flags, and the tests compare its outcome, the event it raises and the milestone
 * levels it moves; a win is decided before any loss, and milestones move only while the game runs
 * on at normal speed. start_new_game is then run on used or fresh states to show what it resets,
 * what it keeps and in which order it calls the world.
 */
#include <gtest/gtest.h>

#include <vlk/sim/economy.hpp>
#include <vlk/sim/rule_options.hpp>

#include "recording_world.hpp"
#include "scripted_hooks.hpp"

namespace vlk::sim {
namespace {

using economy::check_game_end;
using testing::RecordingWorld;

TEST(SimGameEnd, WinCash) {
  for (const int currency : {0, 1, 2, 3}) {
    // Reaching the win cash ends the game only for currencies 0 and 1. For 2 and 3 the game goes
    // on and the world is told through win_news instead.
    const bool ends = currency <= 1;
    GameState s;
    s.cash = 1900000000;  // exactly the win cash
    RuleOptions rules;
    rules.params.currency = currency;
    Events events;
    RecordingWorld world;
    EXPECT_EQ(check_game_end(s, events, rules, &world), ends ? Outcome::won : Outcome::running) << currency;
    EXPECT_EQ(world.count("win_news"), ends ? 0 : 1);
    if (ends) {
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0], (Event{EventKind::game_won, 1900000000, 0}));
    }
  }
  GameState s;
  s.cash = 1899999999;
  Events events;
  // One unit below the limit is not a win, so the comparison includes the limit itself. The world
  // pointer may be null.
  EXPECT_EQ(check_game_end(s, events, RuleOptions{}, nullptr), Outcome::running);
  RuleOptions no_win;
  no_win.tweak.no_win = true;
  s.cash = 1900000000;
  EXPECT_EQ(check_game_end(s, events, no_win, nullptr), Outcome::running);
  // A win comes first even when the takeover would lose the game.
  GameState taken;
  taken.takeover = true;
  taken.cash = 1950000000;
  EXPECT_EQ(check_game_end(taken, events, RuleOptions{}, nullptr), Outcome::won);
}

TEST(SimGameEnd, CashCapWhenTheWinDoesNotEndTheGame) {
  // The cap of 2,000,000,000 follows the currency and not no_win: currency 0 keeps its
  // 2,100,000,000 although the win is switched off. cash_64bit lifts the cap.
  const std::tuple<int, bool, std::int64_t> cases[] = {
      {2, false, 2000000000}, {2, true, 2100000000}, {0, false, 2100000000}};
  for (const auto& [currency, wide, after] : cases) {
    GameState s;
    s.cash = 2100000000;
    RuleOptions rules;
    rules.params.currency = currency;
    rules.tweak.cash_64bit = wide;
    rules.tweak.no_win = true;
    Events events;
    EXPECT_EQ(check_game_end(s, events, rules, nullptr), Outcome::running);
    EXPECT_EQ(s.cash, after) << currency << wide;
  }
}

TEST(SimGameEnd, LossesAndTheirReasons) {
  struct Case {
    const char* name;
    bool takeover;
    std::int64_t cash;
    bool overflow;
    bool no_bankruptcy, no_takeover, no_year_limit;
    Outcome outcome;
    int reason;
  };
  // Reason 2 is a takeover, 1 the year overflow and 0 bankruptcy, which already applies at a cash
  // of exactly 0. Takeover and year overflow are both reported ahead of bankruptcy. Switching one
  // cause off lets the next one decide: a takeover at -5 under no_takeover is still lost, but with
  // reason 0.
  const Case cases[] = {
      {"takeover with cash", true, 100, false, false, false, false, Outcome::lost, 2},
      {"takeover with cash, no_takeover", true, 100, false, false, true, false, Outcome::running, 0},
      {"takeover bankrupt", true, 0, false, false, false, false, Outcome::lost, 2},
      {"takeover bankrupt, no_takeover", true, -5, false, false, true, false, Outcome::lost, 0},
      {"takeover bankrupt, no_bankruptcy", true, -5, false, true, false, false, Outcome::lost, 2},
      {"takeover bankrupt, both tweaks", true, -5, false, true, true, false, Outcome::running, 0},
      {"bankrupt", false, 0, false, false, false, false, Outcome::lost, 0},
      {"bankrupt, no_bankruptcy", false, 0, false, true, false, false, Outcome::running, 0},
      {"year overflow", false, 100, true, false, false, false, Outcome::lost, 1},
      {"year overflow, no_year_limit", false, 100, true, false, false, true, Outcome::running, 0},
      {"year overflow while bankrupt", false, -1, true, false, false, false, Outcome::lost, 1},
  };
  for (const Case& c : cases) {
    GameState s;
    s.takeover = c.takeover;
    s.cash = c.cash;
    s.year_overflow = c.overflow;
    // Set beforehand so that the checks below can tell a loss, which switches fast forward off,
    // from a running game, which leaves it on.
    s.fast_forward = true;
    RuleOptions rules;
    rules.tweak.no_bankruptcy = c.no_bankruptcy;
    rules.tweak.no_takeover = c.no_takeover;
    rules.tweak.no_year_limit = c.no_year_limit;
    Events events;
    EXPECT_EQ(check_game_end(s, events, rules, nullptr), c.outcome) << c.name;
    if (c.outcome == Outcome::lost) {
      ASSERT_EQ(events.size(), 1u) << c.name;
      EXPECT_EQ(events[0], (Event{EventKind::game_lost, static_cast<std::int32_t>(c.cash), c.reason})) << c.name;
      EXPECT_FALSE(s.fast_forward) << c.name;
    } else {
      EXPECT_TRUE(events.empty()) << c.name;
      EXPECT_TRUE(s.fast_forward) << c.name;
    }
  }
}

TEST(SimGameEnd, CashMilestones) {
  struct Case {
    std::uint16_t level;
    std::int64_t cash;
    std::uint16_t after;
    // Counts hundreds of millions of cash: 1 for passing 100,000,000 and 17 for passing
    // 1,700,000,000.
    int billions;  // 0: no event
  };
  // Rising needs cash strictly above the limit, and falling uses a lower limit, so cash hovering
  // near one limit does not raise the event again and again. Level 5 is reached above
  // 1,700,000,000 but kept down to 1,600,000,000. Levels 16 and 17 act like level 4: 1,500,000,000
  // gives 4 silently, 1,399,999,999 gives 3, and 1,700,000,001 gives 5 with its event. Falling
  // never raises an event here.
  const Case cases[] = {
      {0, 100000001, 1, 1},        {0, 100000000, 0, 0},          {0, 1, 0, 0},
      {1, 500000001, 2, 5},        {1, 89999999, 0, 0},           {1, 200000000, 1, 0},
      {4, 1700000001, 5, 17},      {4, 1399999999, 3, 0},         {5, 1600000000, 5, 0},
      {5, 1599999999, 4, 0},       {16, 1500000000, 4, 0},        {17, 1700000001, 5, 17},
      {16, 1399999999, 3, 0},
  };
  for (const Case& c : cases) {
    GameState s;
    s.milestone_level = c.level;
    s.cash = c.cash;
    testing::ScriptedHooks hooks;
    hooks.subscribe(HookId::economy_milestone, true);
    RuleOptions rules;
    rules.hooks = &hooks;
    Events events;
    EXPECT_EQ(check_game_end(s, events, rules, nullptr), Outcome::running);
    EXPECT_EQ(s.milestone_level, c.after) << c.level << " " << c.cash;
    if (c.billions != 0) {
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0], (Event{EventKind::milestone, c.billions, 0}));
      ASSERT_EQ(hooks.queued().size(), 1u);
      EXPECT_EQ(hooks.queued()[0].args[0], c.billions);
    } else {
      EXPECT_TRUE(events.empty());
    }
  }
}

TEST(SimGameEnd, MilestonesMoveWithoutCashUnderNoBankruptcy) {
  GameState s;
  s.cash = 0;
  s.milestone_level = 2;
  RuleOptions rules;
  rules.tweak.no_bankruptcy = true;
  Events events;
  EXPECT_EQ(check_game_end(s, events, rules, nullptr), Outcome::running);
  // A call moves the level by one step, so it goes from 2 to 1 although a cash of 0 would also be
  // too low for level 1.
  EXPECT_EQ(s.milestone_level, 1);
}

TEST(SimGameEnd, FastForwardFreezesMilestones) {
  GameState s;
  // Cash and track length are both high enough to raise their levels at normal speed, so unchanged
  // levels show that fast forward holds them back.
  s.cash = 600000000;
  s.milestone_level = 1;
  s.milestone2_level = 0;
  s.track_length = 300;
  s.fast_forward = true;
  Events events;
  EXPECT_EQ(check_game_end(s, events, RuleOptions{}, nullptr), Outcome::running);
  EXPECT_EQ(s.milestone_level, 1);
  EXPECT_EQ(s.milestone2_level, 0);
  EXPECT_TRUE(events.empty());
}

TEST(SimGameEnd, TrackMilestones) {
  struct Case {
    std::uint16_t level;
    std::int16_t length;
    std::uint16_t after;
    bool event;
  };
  // Levels outside 0 to 4 move one step towards that range whatever the length: 65535 counts as -1
  // and becomes 0, and 7 becomes 6, both without an event. Within the range a rise needs more than
  // the limit, so 200 stays at 0 and 201 gives 1.
  const Case cases[] = {
      {65535, 5000, 0, false}, {7, 5000, 6, false}, {0, 201, 1, true},   {0, 200, 0, false},
      {3, 2001, 4, true},      {4, 5000, 4, false}, {4, 1599, 3, false}, {2, 399, 1, false},
      {2, -1, 1, false},       {1, 300, 1, false},
  };
  for (const Case& c : cases) {
    GameState s;
    // The smallest cash that is not bankrupt, and too little for a cash milestone, so only track
    // events can appear.
    s.cash = 1;
    s.milestone2_level = c.level;
    // The length is stored unsigned but read as signed, so -1 counts as a very short track and
    // lowers the level, not as 65,535.
    s.track_length = static_cast<std::uint16_t>(c.length);
    Events events;
    EXPECT_EQ(check_game_end(s, events, RuleOptions{}, nullptr), Outcome::running);
    EXPECT_EQ(s.milestone2_level, c.after) << c.level << " " << c.length;
    if (c.event) {
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0], (Event{EventKind::milestone2, c.after, c.length}));
    } else {
      EXPECT_TRUE(events.empty()) << c.level << " " << c.length;
    }
  }
}

TEST(SimNewGame, DefaultStart) {
  // The state is filled with leftovers of an earlier game, so that a field start_new_game fails to
  // reset shows up.
  GameState s;
  s.year = 40;
  s.month = 1;
  s.day = 15;
  s.hour = 13;
  s.season = 3;
  s.weekday = 5;
  s.year_overflow = true;
  s.takeover = true;
  s.milestone_level = 3;
  s.super_projects[0].state = 0;
  s.super_projects[0].level = 2;
  s.super_projects[1].state = 1;
  s.super_projects[1].level = 2;
  s.loan_slots[0].amount = 4000;
  RecordingWorld world;
  Events events;
  economy::NewGameMapValues values;
  // The starting capital and the loan amount already in the state are both quartered: 4,000,000
  // becomes 1,000,000 and 4,000 becomes 1,000.
  values.stammkapital = 4000000;
  values.profit = 400;
  values.loans = 40;
  economy::start_new_game(s, world, events, values, RuleOptions{});
  EXPECT_EQ(s.year, 1);
  EXPECT_EQ(s.month, 4);
  EXPECT_EQ(s.day, 1);
  EXPECT_EQ(s.hour, 0);
  EXPECT_EQ(s.season, 0);
  EXPECT_EQ(s.weekday, 5);  // kept
  EXPECT_EQ(s.stammkapital, 1000000);
  EXPECT_EQ(s.loan_slots[0].amount, 1000);
  // Only a project in state 0 has its level set to -1; the one in state 1 keeps level 2.
  EXPECT_EQ(s.super_projects[0].level, -1);
  EXPECT_EQ(s.super_projects[1].level, 2);
  EXPECT_FALSE(s.year_overflow);
  EXPECT_FALSE(s.takeover);
  // The flag holds back the annual report and monthly payment on the first day, and has to be off
  // again at the end or later days would skip them too.
  EXPECT_FALSE(s.new_game_setup);
  EXPECT_EQ(s.milestone_level, 0);
  EXPECT_TRUE(events.empty());  // no annual report on the first day
  EXPECT_EQ(world.count("fiscal_year_close"), 0);
  ASSERT_GE(world.calls.size(), 3u);
  // Finding the name at position 0 is a prefix test, so any text recorded after the call's name
  // does not matter. The list comes first, prices second and shares last.
  EXPECT_EQ(world.calls.front().rfind("new_game_list", 0), 0u);
  EXPECT_EQ(world.calls[1].rfind("new_game_prices", 0), 0u);
  EXPECT_EQ(world.calls.back().rfind("new_game_shares", 0), 0u);
  // April: the tax due is the balance sheet's liabilities less the loans.
  EXPECT_EQ(s.tax_due, s.liabilities[11] - s.loans);
  EXPECT_EQ(s.cash, 12500000 - 0);
}

TEST(SimNewGame, StartValuesScenarioAndTweak) {
  GameState s;
  RecordingWorld world;
  Events events;
  economy::NewGameMapValues values;
  values.scenario = 3;
  values.start_cash = 777777;
  // The order is year, month, day.
  values.start_date = std::array<unsigned, 3>{12, 1, 1};
  economy::start_new_game(s, world, events, values, RuleOptions{});
  EXPECT_EQ(s.cash, 777777);
  EXPECT_EQ(s.year, 12);
  EXPECT_EQ(s.month, 1);
  EXPECT_EQ(s.season, 0);  // until the next month change
  EXPECT_EQ(s.shares_held[0], 5000);
  // A January start leaves no tax due, unlike the April start above.
  EXPECT_EQ(s.tax_due, 0);

  RuleOptions rules;
  rules.tweak.start_capital = true;
  rules.tweak.start_capital_amount = 333;
  rules.tweak.monthly_payment = true;
  // Scenario 1 reads entry 0, so clearing that entry leaves the player without shares.
  rules.params.scenario_held_shares[0] = 0;
  GameState t;
  values = economy::NewGameMapValues{};
  values.scenario = 1;
  economy::start_new_game(t, world, events, values, rules);
  EXPECT_EQ(t.cash, 333);  // no monthly payment on the set-up day either
  EXPECT_EQ(t.shares_held[0], 0);
  // Scenarios 1 to 10 have an entry; 0 and 11 lie just outside and give no shares instead of
  // reading past the table.
  EXPECT_EQ(economy::scenario_share_count(10, RuleParams{}), 500);
  EXPECT_EQ(economy::scenario_share_count(0, RuleParams{}), 0);
  EXPECT_EQ(economy::scenario_share_count(11, RuleParams{}), 0);
  RuleParams big;
  big.scenario_held_shares[1] = 70000;
  // The count is cut to 16 bits: 70,000 - 65,536 = 4,464.
  EXPECT_EQ(economy::scenario_share_count(2, big), 70000 & 0xFFFF);
}

}  // namespace
}  // namespace vlk::sim
