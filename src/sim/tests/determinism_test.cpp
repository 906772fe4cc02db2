#include <gtest/gtest.h>

#include <vlk/core/log.hpp>
#include <vlk/sim/bank.hpp>
#include <vlk/sim/clock.hpp>
#include <vlk/sim/economy.hpp>
#include <vlk/sim/rng.hpp>
#include <vlk/sim/rule_options.hpp>

#include "log_setting.hpp"
#include "recording_world.hpp"
#include "scripted_hooks.hpp"
#include "state_diff.hpp"

namespace vlk::sim {
namespace {

struct RunResult {
  GameState state;
  Events events;
  std::uint32_t rng_state = 0;
  std::vector<RngDraw> draws;
  Outcome outcome = Outcome::running;
};

// A few game days in the driver's order of work: limits, clock, on a new hour validation and
// the hourly and daily economy, once an hour the end check; a loan is taken every first Monday.
RunResult run_days(std::uint32_t seed, int days, const RuleOptions& rules) {
  RunResult out;
  GameState& s = out.state;
  s.cash = 3000000;
  for (int i = 0; i < 6; ++i) s.stations[static_cast<std::size_t>(i)] = Station{true, static_cast<std::uint8_t>(i * 0x10), 0x30};
  s.bus_stops[2] = BusStop{true, 0x41};
  s.vehicle_records[0] = VehicleSlot{3, 5};
  s.vehicle_records[9] = VehicleSlot{44, 2};
  s.shares_held[0] = 500;
  s.shares_held[4] = 120;
  s.share_price[4] = 90;
  s.share_price2[4] = 110;
  s.economy_phase = 5;  // the index rises, and the loan rate with it
  testing::RecordingWorld world;
  world.land_value = 2500;
  world.price = 900;
  world.subsidiary_value = 40000;
  world.months = {{30, 12}};
  Rng rng(seed, TermSource::nominal_clock);
  rng.set_trace(&out.draws);
  const long ticks = static_cast<long>(days) * 24 * 312;
  for (long t = 0; t < ticks && out.outcome == Outcome::running; ++t) {
    economy::apply_rule_limits(s, rules);
    if (clock::advance(s, world, out.events, rules)) {
      if (s.validate()) {
        out.outcome = Outcome::invalid_state;
        break;
      }
      economy::hourly(s, world, rng, out.events, rules);
      if (s.hour == 0) economy::daily(s, world, out.events, rules);
      if (s.hour == 10 && s.day <= 7 && s.weekday == 1 && bank::open(s, rules).refusal == bank::Refusal::none) {
        bank::take_loan(s, 200000, 1, rules);
        rng.note_action();
      }
    }
    s.vehicle_slot = static_cast<std::uint8_t>((s.vehicle_slot + 1) % 52);
    if (s.sub_tick == 0) out.outcome = economy::check_game_end(s, out.events, rules, &world);
    rng.advance_session_tick();
  }
  out.rng_state = rng.state();
  return out;
}

TEST(SimDeterminism, SameSeedSameCallsSameState) {
  RuleOptions rules;
  constexpr int kDays = 1096;  // 1 April of year 1 to 1 April of year 4 (year 4 is a leap year)
  const RunResult a = run_days(1, kDays, rules);
  const RunResult b = run_days(1, kDays, rules);
  ASSERT_EQ(a.outcome, Outcome::running);
  EXPECT_EQ(a.state.year, 4);
  EXPECT_EQ(a.state.month, 4);
  EXPECT_EQ(a.state.day, 1);
  EXPECT_EQ(testing::first_difference(a.state, b.state), "");
  EXPECT_EQ(testing::first_difference(a.events, b.events), "");
  EXPECT_EQ(a.draws, b.draws);
  EXPECT_EQ(a.rng_state, b.rng_state);
  // The run did real work: the index drifted on draws, loans came and went, books were kept.
  EXPECT_EQ(a.draws.size(), std::size_t{kDays});  // one index drift draw every day at 22:00
  EXPECT_NE(a.state.expense[0][2][1], 0);
  std::size_t repaid = 0, reports = 0;
  for (const Event& e : a.events) {
    repaid += e.kind == EventKind::loan_repaid;
    reports += e.kind == EventKind::annual_report;
  }
  EXPECT_GT(repaid, 0u);
  EXPECT_EQ(reports, 3u);
  // Another seed draws other numbers, so the economy index takes another course.
  const RunResult c = run_days(2, kDays, rules);
  EXPECT_NE(a.draws, c.draws);
  EXPECT_NE(testing::first_difference(a.state, c.state), "");
}

TEST(SimDeterminism, SwitchesChangeTheCourseReproducibly) {
  RuleOptions rules;
  rules.fix.saturating_cash = true;
  rules.fix.dividend_signed_change = true;
  rules.tweak.bank_always_open = true;
  rules.tweak.monthly_payment = true;
  const RunResult a = run_days(7, 730, rules);
  const RunResult b = run_days(7, 730, rules);
  EXPECT_EQ(testing::first_difference(a.state, b.state), "");
  EXPECT_EQ(testing::first_difference(a.events, b.events), "");
  EXPECT_NE(testing::first_difference(a.state, run_days(7, 730, RuleOptions{}).state), "");
}

struct FilteredRun {
  RunResult run;
  std::size_t filter_calls = 0;
};

// A game whose mods filter every filter hook, counting the calls; the credit-limit filter keeps
// state and closes the credit line on every second call, so a different number of calls plays
// another game.
FilteredRun run_filtered(const char* levels, log::Level ring_level) {
  testing::ScriptedHooks hooks;
  for (const HookInfo& info : hook_catalogue()) {
    if (info.kind == HookKind::filter) hooks.answer(info.id, [](std::int64_t value, auto) { return value; });
  }
  std::size_t limit_calls = 0;
  hooks.answer(HookId::economy_bank_limit, [&](std::int64_t value, auto) -> std::int64_t {
    return ++limit_calls % 2 == 0 ? 0 : value;
  });
  RuleOptions rules;
  rules.hooks = &hooks;
  FilteredRun out;
  {
    const testing::LogSetting setting(levels, ring_level);
    out.run = run_days(3, 400, rules);
  }
  out.filter_calls = hooks.calls;
  EXPECT_GT(limit_calls, 2u);
  return out;
}

TEST(SimDeterminism, LogSettingsChangeNeitherFilterCallsNorTheGame) {
  const FilteredRun traced = run_filtered("trace", log::Level::trace);
  const FilteredRun silent = run_filtered("off", log::Level::off);
  EXPECT_GT(traced.filter_calls, 0u);
  EXPECT_EQ(traced.filter_calls, silent.filter_calls);
  EXPECT_EQ(testing::first_difference(traced.run.state, silent.run.state), "");
  EXPECT_EQ(testing::first_difference(traced.run.events, silent.run.events), "");
  EXPECT_EQ(traced.run.draws, silent.run.draws);
}

TEST(SimDeterminismStateDiff, NamesTheFirstFieldThatDiffers) {
  const GameState base;
  struct Case {
    void (*change)(GameState&);
    const char* expected;
  };
  const Case cases[] = {
      {[](GameState&) {}, ""},
      {[](GameState& s) { s.cash += 5; }, "cash: 12500000 vs 12500005"},
      {[](GameState& s) { s.income[1][2][3] = -7; }, "income[1][2][3]: 0 vs -7"},
      {[](GameState& s) { s.loan_slots[2].due = 65797; }, "loan_slots[2].due: 0 vs 65797"},
      {[](GameState& s) { s.stations[4].byte3 = 1; }, "stations[4]"},
      {[](GameState& s) { s.ships.records.pop_back(); }, "ships.records: 5 vs 4 entries"},
      {[](GameState& s) { s.planes.last = 3; }, "planes.last: -1 vs 3"},
      {[](GameState& s) {  // the first of two changes is named
         s.limits.cash_max = 1;
         s.ships.dir = 2;
       },
       "limits.cash_max: 2000000000 vs 1"},
  };
  for (const Case& c : cases) {
    GameState changed = base;
    c.change(changed);
    EXPECT_EQ(testing::first_difference(base, changed), c.expected);
  }

  const Events events{{EventKind::tax_paid, 1, 2}, {EventKind::news, 3, 4}};
  Events other = events;
  EXPECT_EQ(testing::first_difference(events, other), "");
  other[1].b = 5;
  EXPECT_EQ(testing::first_difference(events, other), "events[1].b: 4 vs 5");
  other[1].kind = EventKind::milestone;
  EXPECT_EQ(testing::first_difference(events, other), "events[1].kind: 11 vs 6");
  other.pop_back();
  EXPECT_EQ(testing::first_difference(events, other), "events: 2 vs 1 entries");
}

}  // namespace
}  // namespace vlk::sim
