#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <optional>
#include <array>
#include <string>
#include <vector>

#include <vlk/sim/city/footprints.hpp>
#include <vlk/sim/city_fixtures.hpp>
#include <vlk/sim/simulation.hpp>
#include <vlk/sim/transport_fixtures.hpp>

#include <vlk/testing/support.hpp>

#include "command_check.hpp"
#include "recording_world.hpp"
#include "scripted_hooks.hpp"
#include "state_at.hpp"

namespace vlk::sim {
namespace {

using testing::state_at;
using Calls = std::vector<std::string>;

// A simulation over the tracing world, on a working day at 10:00, with scripted mods at hand.
struct SimGame {
  testing::TracingWorld world;
  testing::ScriptedHooks hooks;
  Simulation sim;

  explicit SimGame(GameState state = state_at(5, 5, 6, 10), RuleOptions rules = {})
      : sim(std::move(state), world, Rng(7, TermSource::game_clock), std::move(rules)) {}

  // Subscribes the mods and notes their event calls and the end-check filter in the world's calls.
  void install_hooks() {
    sim.set_hooks(&hooks);
    hooks.subscribe(HookId::time_hour, true);
    hooks.on_event = [this](const HookEvent& e, const GameState&, EffectSink&) {
      world.calls.push_back("event " + std::string(to_string(e.id)));
    };
    hooks.answer(HookId::game_end_check, [this](std::int64_t value, auto) {
      world.calls.push_back("end_check");
      return value;
    });
  }
  // The calls of the world (and mods) from the next tick on.
  Calls tick_calls() {
    world.calls.clear();
    sim.tick();
    return world.calls;
  }
};

std::vector<unsigned> sub_ticks_of(SimGame& g, const std::string& call, unsigned ticks) {
  std::vector<unsigned> at;
  g.world.observer = [&](const std::string& c) {
    if (c == call) at.push_back(g.sim.state().sub_tick);
  };
  g.sim.run_ticks(ticks);
  g.world.observer = nullptr;
  return at;
}

TEST(Simulation, TownGrowthRunsFourTimesAnHourAndTheVehicleSlotCycles) {
  SimGame g;
  EXPECT_EQ(sub_ticks_of(g, "on_town_growth", 312), (std::vector<unsigned>{78, 156, 234, 0}));
  EXPECT_EQ(g.sim.ticks(), 312u);
  EXPECT_EQ(g.sim.rng().session_ticks(), 312u);

  std::vector<std::string> slots;
  for (unsigned i = 0; i < 53; ++i) {
    g.world.calls.clear();
    g.sim.tick();
    slots.push_back(g.world.calls.front());
  }
  // 312 ticks moved the slot to 312 mod 52 = 0; it comes back to 0 after 52 more.
  EXPECT_EQ(slots[0], "on_vehicle_step 0");
  EXPECT_EQ(slots[51], "on_vehicle_step 51");
  EXPECT_EQ(slots[52], "on_vehicle_step 0");
}

TEST(Simulation, HourlyEndCheckRunsAfterTheWorldStepAndTheFlush) {
  SimGame g(state_at(5, 5, 6, 10, 310));
  g.install_hooks();
  EXPECT_EQ(g.tick_calls(), (Calls{"on_vehicle_step 0", "on_planes", "on_ships", "on_super_projects"}));
  const Calls hour = g.tick_calls();
  ASSERT_GE(hour.size(), 5u);
  EXPECT_EQ(hour.front(), "on_hour");  // the hourly economy
  EXPECT_EQ(Calls(hour.end() - 4, hour.end()), (Calls{"on_super_projects", "on_town_growth", "event time.hour",
                                                     "end_check"}));
  const auto at = [&](const std::string& call) { return std::find(hour.begin(), hour.end(), call) - hour.begin(); };
  EXPECT_LT(at("on_town_growth"), at("event time.hour"));
  EXPECT_LT(at("event time.hour"), at("end_check"));
  EXPECT_EQ(hour.back(), "end_check");
  EXPECT_EQ(g.sim.state().sub_tick, 0);
  // Within the hour neither the end check nor an hourly event runs.
  const Calls next = g.tick_calls();
  EXPECT_EQ(std::count(next.begin(), next.end(), "end_check"), 0);
  EXPECT_EQ(std::count(next.begin(), next.end(), "event time.hour"), 0);
}

TEST(Simulation, TickAfterTheEndChangesNothing) {
  GameState broke = state_at(5, 5, 6, 10, 311);
  broke.cash = -1000;
  SimGame g(broke);
  EXPECT_EQ(g.sim.run_ticks(0), Outcome::running);
  EXPECT_EQ(g.sim.ticks(), 0u);
  EXPECT_EQ(g.sim.run_ticks(500), Outcome::lost);  // stops at the first hour
  EXPECT_EQ(g.sim.ticks(), 1u);
  const Events events = g.sim.take_events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().kind, EventKind::game_lost);

  const GameState after = g.sim.state();
  const std::uint64_t session = g.sim.rng().session_ticks();
  g.world.calls.clear();
  EXPECT_EQ(g.sim.tick(), Outcome::lost);
  EXPECT_EQ(g.sim.run_ticks(10), Outcome::lost);
  EXPECT_EQ(g.sim.ticks(), 1u);
  EXPECT_EQ(g.sim.rng().session_ticks(), session);
  EXPECT_EQ(g.sim.state(), after);
  EXPECT_TRUE(g.world.calls.empty());
  EXPECT_TRUE(g.sim.take_events().empty());
}

TEST(Simulation, FailedValidationEndsTheGameWithoutTheHourlyEconomy) {
  GameState bad = state_at(5, 5, 6, 10, 311);
  bad.month = 13;
  SimGame g(bad);
  g.install_hooks();
  vlk::testing::LogCapture log;
  EXPECT_EQ(g.tick_calls(), Calls{});  // no economy, world step, flush or end check
  EXPECT_EQ(g.sim.outcome(), Outcome::invalid_state);
  EXPECT_EQ(g.sim.ticks(), 1u);
  EXPECT_EQ(g.sim.rng().session_ticks(), 1u);
  EXPECT_EQ(log.count("invalid game state: month 13 outside 1..12 (cash 12500000 date 5-13-6 11:00)"), 1u);
  EXPECT_EQ(g.hooks.queued().size(), 1u);  // the hour's event stays unflushed
  EXPECT_EQ(g.sim.tick(), Outcome::invalid_state);
  EXPECT_EQ(g.sim.ticks(), 1u);
}

TEST(Simulation, ModFilterOfTheEndCheckDecidesTheOutcome) {
  // The end events' cash (their `a`) is the cash after the tick's hourly economy.
  struct Case {
    std::int64_t cash;
    std::int64_t answer;
    Outcome outcome;
    std::vector<Event> end_events;
    std::vector<HookId> queued;
  };
  const Case cases[] = {
      // A vanilla loss turned into a win: the economy's game_lost is replaced.
      {-1000, 1, Outcome::won, {{EventKind::game_won, 0, 0}}, {HookId::game_won}},
      // A vanilla loss turned back into a running game: the end event goes.
      {-1000, 0, Outcome::running, {}, {}},
      // A running game lost by the mods: reason 3.
      {5000, 2, Outcome::lost, {{EventKind::game_lost, 0, 3}}, {HookId::game_lost}},
      // An answer outside 0..2 keeps the vanilla loss, whose reason the lost event carries.
      {-1000, 7, Outcome::lost, {{EventKind::game_lost, 0, 0}}, {HookId::game_lost}},
  };
  for (const Case& c : cases) {
    GameState s = state_at(5, 5, 6, 10, 311);
    s.cash = c.cash;
    SimGame g(s);
    g.sim.set_hooks(&g.hooks);
    g.hooks.answer(HookId::game_end_check, [&](std::int64_t, auto) { return c.answer; });
    g.hooks.subscribe(HookId::game_won, true);
    g.hooks.subscribe(HookId::game_lost, true);
    EXPECT_EQ(g.sim.tick(), c.outcome) << c.answer;
    Events ends;
    for (const Event& e : g.sim.take_events())
      if (e.kind == EventKind::game_won || e.kind == EventKind::game_lost) ends.push_back(e);
    Events expected = c.end_events;
    for (Event& e : expected) e.a = static_cast<std::int32_t>(g.sim.state().cash);
    EXPECT_EQ(ends, expected) << c.answer;
    std::vector<HookId> flushed;
    for (const HookEvent& e : g.hooks.seen) flushed.push_back(e.id);
    EXPECT_EQ(flushed, c.queued) << c.answer;  // flushed within the same tick
    EXPECT_FALSE(g.hooks.pending());
    if (c.queued == std::vector<HookId>{HookId::game_lost}) {
      EXPECT_EQ(g.hooks.seen[0].args[1], c.answer == 2 ? 3 : 0);
    }
  }
}

TEST(Simulation, TimeEventsFollowTheCalendar) {
  struct Case {
    GameState state;
    std::vector<HookId> events;
  };
  GameState eve = state_at(5, 3, 31, 23, 311);
  eve.weekday = 6;  // the new day is weekday 0
  GameState winter_end = state_at(3, 2, 28, 23, 311);
  const Case cases[] = {
      {state_at(5, 5, 6, 10, 311), {HookId::time_hour}},
      {state_at(5, 5, 6, 23, 311), {HookId::time_hour, HookId::time_day}},
      {eve, {HookId::time_hour, HookId::time_week, HookId::time_day, HookId::time_month, HookId::time_fiscal_year}},
      {winter_end, {HookId::time_hour, HookId::time_day, HookId::time_month, HookId::time_season}},
      {state_at(5, 5, 6, 10, 100), {}},
  };
  for (const Case& c : cases) {
    SimGame g(c.state);
    g.sim.set_hooks(&g.hooks);
    for (const HookId id : {HookId::time_hour, HookId::time_day, HookId::time_week, HookId::time_month,
                            HookId::time_season, HookId::time_fiscal_year})
      g.hooks.subscribe(id, true);
    g.sim.tick();
    std::vector<HookId> seen;
    for (const HookEvent& e : g.hooks.seen) seen.push_back(e.id);
    EXPECT_EQ(seen, c.events) << c.state.month << "-" << c.state.day << " " << c.state.hour;
  }
  // Only subscribed hooks are queued, with the state's values after the clock step.
  SimGame g(eve);
  g.sim.set_hooks(&g.hooks);
  g.hooks.subscribe(HookId::time_day, true);
  g.sim.tick();
  ASSERT_EQ(g.hooks.seen.size(), 1u);
  EXPECT_EQ(g.hooks.seen[0].args, (std::array<std::int64_t, 4>{5, 4, 1, 0}));
}

TEST(Simulation, WithoutModsNothingIsQueuedOrFlushed) {
  SimGame g(state_at(5, 5, 6, 23, 300));
  g.hooks.subscribe(HookId::time_hour, true);  // subscribed, but not installed
  g.sim.run_ticks(400);
  EXPECT_EQ(g.sim.hooks(), nullptr);
  EXPECT_FALSE(g.hooks.pending());
  EXPECT_TRUE(g.hooks.seen.empty());
}

TEST(Simulation, RealTimeTweakSwitchesTheGeneratorAndSays) {
  RuleOptions rules;
  rules.tweak.real_time_rng = true;
  vlk::testing::LogCapture log;
  SimGame g(state_at(5, 5, 6, 10), rules);
  EXPECT_EQ(g.sim.rng().source(), TermSource::real_time);
  EXPECT_EQ(log.count("tweak.real_time_rng: random numbers follow the real-time clock (not reproducible)"), 1u);
  EXPECT_EQ(SimGame().sim.rng().source(), TermSource::game_clock);
}

TEST(Simulation, AttachAndSettersKeepTheNetworkRulesInStep) {
  fixtures::Town town;
  RuleOptions rules;
  rules.tweak.unlimited_catalogue = true;
  rules.params.win_cash = 77;
  SimGame g(state_at(5, 5, 6, 10), rules);
  g.sim.attach(&town.net, &town.city);
  EXPECT_EQ(town.net.rules, rules);
  EXPECT_TRUE(town.net.map.unlimited_catalogue);
  g.sim.set_hooks(&g.hooks);
  g.sim.set_modern_construction(true);
  EXPECT_EQ(town.net.rules.hooks, &g.hooks);
  EXPECT_TRUE(town.net.rules.modern_construction);
  EXPECT_EQ(g.sim.hooks(), &g.hooks);
  EXPECT_TRUE(g.sim.rules().modern_construction);
  EXPECT_EQ(g.sim.city(), &town.city);
  g.sim.set_hooks(nullptr);
  EXPECT_EQ(town.net.rules.hooks, nullptr);
}

}  // namespace
}  // namespace vlk::sim

namespace vlk::sim {
namespace {

// Commands told apart by their speed field.
cmd::Command label(std::int32_t n) { return cmd::SetSpeed{n}; }

std::vector<std::pair<std::uint64_t, std::int32_t>> stamps(const Simulation& sim) {
  std::vector<std::pair<std::uint64_t, std::int32_t>> out;
  for (const cmd::Issued& i : sim.journal()) out.emplace_back(i.tick, std::get<cmd::SetSpeed>(i.command).speed);
  return out;
}

TEST(SimulationCommands, QueuedCommandsRunAtTheStartOfTheirTick) {
  using Stamps = std::vector<std::pair<std::uint64_t, std::int32_t>>;
  struct Case {
    const char* name;
    void (*queue)(Simulation& sim);  // called at tick count 3
    unsigned ticks;
    Stamps journal;
    std::size_t pending;
  };
  const Case cases[] = {
      {"submitted", [](Simulation& s) { s.submit(label(1), false); }, 1, {{3, 1}}, 0},
      {"submitted, not yet ticked", [](Simulation& s) { s.submit(label(1), false); }, 0, {}, 1},
      {"scheduled for now", [](Simulation& s) { EXPECT_TRUE(s.schedule({3, false, label(1)})); }, 1, {{3, 1}}, 0},
      {"scheduled ahead, waiting",
       [](Simulation& s) { EXPECT_TRUE(s.schedule({8, false, label(1)})); }, 5, {}, 1},
      {"scheduled ahead, due", [](Simulation& s) { EXPECT_TRUE(s.schedule({8, false, label(1)})); }, 6, {{8, 1}}, 0},
      {"same tick in scheduling order",
       [](Simulation& s) {
         EXPECT_TRUE(s.schedule({4, false, label(2)}));
         EXPECT_TRUE(s.schedule({4, false, label(1)}));
         EXPECT_TRUE(s.schedule({3, true, label(0)}));
       },
       2, {{3, 0}, {4, 2}, {4, 1}}, 0},
      {"submitted behind a later entry",
       [](Simulation& s) {
         EXPECT_TRUE(s.schedule({5, false, label(1)}));
         s.submit(label(2), false);
       },
       2, {}, 2},
      {"submitted behind a later entry, both due",
       [](Simulation& s) {
         EXPECT_TRUE(s.schedule({5, false, label(1)}));
         s.submit(label(2), false);
       },
       3, {{5, 1}, {5, 2}}, 0},
  };
  for (const Case& c : cases) {
    SimGame g;
    g.sim.run_ticks(3);
    c.queue(g.sim);
    g.sim.run_ticks(c.ticks);
    EXPECT_EQ(stamps(g.sim), c.journal) << c.name;
    EXPECT_EQ(g.sim.pending_commands(), c.pending) << c.name;
  }
}

TEST(SimulationCommands, DueCommandsRunBeforeTheWorldStep) {
  SimGame g;
  g.sim.submit(label(1), false);
  std::size_t journaled_at_step = 99;
  g.world.observer = [&](const std::string& call) {
    if (call.starts_with("on_vehicle_step")) journaled_at_step = g.sim.journal().size();
  };
  g.sim.tick();
  EXPECT_EQ(journaled_at_step, 1u);
}

TEST(SimulationCommands, SchedulingForAPastTickIsRefused) {
  SimGame g;
  g.sim.run_ticks(4);
  vlk::testing::LogCapture log;
  EXPECT_FALSE(g.sim.schedule({3, false, label(1)}));
  EXPECT_EQ(log.count("cannot schedule set_speed speed=1 for tick 3: tick 4 is already running"), 1u);
  EXPECT_EQ(g.sim.pending_commands(), 0u);
  EXPECT_TRUE(g.sim.schedule({4, false, label(1)}));
}

TEST(SimulationCommands, ExecutedCommandsAreJournaledWithTheirResults) {
  SimGame g;
  g.sim.run_ticks(2);
  const cmd::Result r = g.sim.execute_now(label(1), true);
  g.sim.submit(label(2), false);
  g.sim.tick();
  const auto results = g.sim.take_results();
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].issued, (cmd::Issued{2, true, label(1)}));
  EXPECT_EQ(results[0].result, r);
  EXPECT_EQ(results[1].issued, (cmd::Issued{2, false, label(2)}));
  EXPECT_TRUE(g.sim.take_results().empty());
  EXPECT_EQ(g.sim.journal().size(), 2u);  // the journal is never cleared
}

TEST(SimulationCommands, LockedInputRefusesLiveCommandsOnly) {
  SimGame g;
  g.install_hooks();
  g.sim.set_input_locked(true);
  EXPECT_TRUE(g.sim.input_locked());

  const cmd::Result refused = g.sim.execute_now(label(1), false);
  cmd::Result expected;
  expected.reason = cmd::Reason::replay_locked;
  EXPECT_EQ(refused, expected);
  EXPECT_EQ(refused.index, -1);
  g.sim.submit(label(2), false);
  EXPECT_EQ(g.sim.pending_commands(), 0u);
  EXPECT_TRUE(g.sim.journal().empty());
  EXPECT_TRUE(g.sim.take_results().empty());

  // Checks and previews run on a copy, mute the mods and ignore the lock.
  const cmd::Result checked = g.sim.check(label(3), false);
  EXPECT_NE(checked.reason, cmd::Reason::replay_locked);
  bool muted = false;
  const cmd::Result previewed = g.sim.preview(label(3), false, [&](const cmd::Target&) { muted = g.hooks.muted(); });
  EXPECT_EQ(previewed, checked);
  EXPECT_TRUE(muted);
  EXPECT_FALSE(g.hooks.muted());
  EXPECT_FALSE(g.hooks.pending());
  EXPECT_TRUE(g.sim.journal().empty());

  // The replay player schedules despite the lock.
  EXPECT_TRUE(g.sim.schedule({0, false, label(4)}));
  g.sim.tick();
  EXPECT_EQ(stamps(g.sim), (std::vector<std::pair<std::uint64_t, std::int32_t>>{{0, 4}}));
  g.sim.set_input_locked(false);
  EXPECT_NE(g.sim.execute_now(label(5), false).reason, cmd::Reason::replay_locked);
}

TEST(SimulationCommands, RuleChangesReachTheGameAndItsNetwork) {
  fixtures::Town town;
  SimGame g;
  g.sim.attach(&town.net, &town.city);
  EXPECT_EQ(g.sim.execute_now(cmd::make_set_rule("tweak.no_tax", 1), false).reason, cmd::Reason::rules_classic);
  g.sim.set_modern_construction(true);
  EXPECT_EQ(g.sim.rule_lock(cmd::make_set_rule("tweak.start_capital", 1)), cmd::RuleLock::new_game_only);
  EXPECT_EQ(g.sim.rule_lock(cmd::make_set_rule("tweak.no_tax", 1)), cmd::RuleLock::none);
  EXPECT_EQ(g.sim.check(cmd::make_set_rule("tweak.no_tax", 1), false).reason, cmd::Reason::none);
  EXPECT_FALSE(g.sim.rules().tweak.no_tax);  // the check changed nothing
  EXPECT_EQ(g.sim.execute_now(cmd::make_set_rule("tweak.cash_64bit", 1), false).reason, cmd::Reason::none);
  EXPECT_TRUE(g.sim.rules().tweak.cash_64bit);
  EXPECT_TRUE(town.net.rules.tweak.cash_64bit);
  EXPECT_EQ(g.sim.state().limits.cash_max, g.sim.rules().cash_max());
  // A refused command is journaled like any other, and queues no hook event.
  g.install_hooks();
  for (const HookInfo& info : hook_catalogue()) g.hooks.subscribe(info.id, true);
  EXPECT_EQ(g.sim.execute_now(cmd::SetSpeed{99}, false).reason, cmd::Reason::invalid_argument);
  EXPECT_EQ(g.sim.journal().size(), 3u);
  EXPECT_FALSE(g.hooks.pending());
}

// ---- hook events of successful commands ----

using Args = std::array<std::int64_t, 4>;

// One command of the driver's event table, run through `execute_now` on a rig whose mods subscribe
// to the table's hooks (the news a building raises is another hook's matter): the one event it queues (or none), with the arguments that the result gives.
struct EventRow {
  const char* name;
  cmd::Command command;
  bool free = false;
  std::optional<HookId> hook;
  std::function<Args(const cmd::Result&)> args;
  bool may_be_open = false;  // the family's handler may still answer not_specified
  bool paid = true;          // the result carries a booked amount
};

// A simulation without a world of its own over a town's network and city, with the table's hooks
// subscribed; the town's own state is only the starting copy.
struct EventRig {
  testing::ScriptedHooks hooks;
  Simulation sim;
  EventRig(fixtures::Town& town, RuleOptions rules)
      : sim(town.state, null_world(), Rng(7, TermSource::game_clock), std::move(rules)) {
    sim.attach(&town.net, &town.city);
    sim.set_hooks(&hooks);
    for (const HookId id : {HookId::economy_loan_taken, HookId::vehicle_bought, HookId::vehicle_sold,
                            HookId::construction_built, HookId::construction_removed})
      hooks.subscribe(id, true);
  }

  // Runs the rows in order; the names of rows skipped because their handler is still open.
  std::vector<std::string> run(const std::vector<EventRow>& rows) {
    std::vector<std::string> skipped;
    for (const EventRow& row : rows) {
      hooks.take_queue();
      const cmd::Result r = sim.execute_now(row.command, row.free);
      if (row.may_be_open && r.reason == cmd::Reason::not_specified) {
        skipped.emplace_back(row.name);
        continue;
      }
      EXPECT_EQ(r.reason, cmd::Reason::none) << row.name << ": " << cmd::reason_name(r.reason) << " code " << r.code;
      if (r.reason != cmd::Reason::none) continue;
      const std::vector<HookEvent> queued = hooks.take_queue();
      if (!row.hook) {
        EXPECT_TRUE(queued.empty()) << row.name;
        continue;
      }
      EXPECT_EQ(queued.size(), 1u) << row.name;
      if (queued.empty()) continue;
      EXPECT_EQ(queued[0].id, *row.hook) << row.name;
      EXPECT_EQ(queued[0].args, row.args(r)) << row.name;
      if (row.paid) {
        EXPECT_GT(r.amount, 0) << row.name << ": nothing paid";
      }
    }
    return skipped;
  }
};

// The construction events name the command's alternative and the map cell; a screen row ys at a
// view level is the map row ys + 2 x view level.
std::function<Args(const cmd::Result&)> at_cell(std::int64_t number, std::int64_t x, std::int64_t y) {
  return [=](const cmd::Result& r) { return Args{number, x, y, r.amount}; };
}

TEST(SimulationCommands, SuccessfulCommandsQueueTheirHookEvents) {
  // Bank, vehicles and buildings on the building kit's site (own land at level 3); screen cell
  // (x, y) at view level 3 is map cell (x, y + 6).
  fixtures::BuildingSite site;
  site.state.office_hours = 0;
  site.state.day_type = 0;
  site.state.aktiva.fill(50'000'000);  // room for a loan
  // A town hotel and apartments under the amusement park that replaces them.
  const transport::Cell park{40, 46};
  site.sprite(park.x, park.y, 3, 241);
  const transport::Cell flats = city::offset(site.city, park, 2, 1);
  site.sprite(flats.x, flats.y, 3, 248);
  EventRig town(site, RuleOptions{});
  const std::vector<std::string> skipped = town.run({
      {"loan_take", cmd::LoanTake{100'000, 1}, false, HookId::economy_loan_taken,
       [](const cmd::Result& r) { return Args{r.index, 100'000, r.amount, 0}; }, false, false},
      {"vehicle_buy", cmd::VehicleBuy{12, fixtures::model::kTrain, 2}, false, HookId::vehicle_bought,
       [](const cmd::Result& r) { return Args{12, fixtures::model::kTrain, r.amount, 0}; }},
      {"vehicle_sell", cmd::VehicleSell{12}, false, HookId::vehicle_sold,
       [](const cmd::Result& r) { return Args{12, r.amount, 0, 0}; }},
      // First, while the pile holds building material for the park.
      {"building_replace", cmd::BuildingReplace{11, 0, 0, 0, park.x, park.y - 6, 3}, false,
       HookId::construction_built, at_cell(37, park.x, park.y), true},
      {"building_place", cmd::BuildingPlace{12, 0, 0, 0, 52, 40, 3}, false, HookId::construction_built,
       at_cell(23, 52, 46)},
      {"demolish", cmd::Demolish{52, 46, 3}, false, HookId::construction_removed, at_cell(15, 52, 46)},
      // Not in the table: a reservation queues nothing; giving it up is a removal.
      {"building_reserve", cmd::BuildingReserve{10, 0, 0, 0, 60, 40, 3}, false, std::nullopt, {}},
      {"building_remove", cmd::BuildingRemove{10, 0, 0, 60, 40, 3}, false, HookId::construction_removed,
       at_cell(24, 60, 46), false, false},
      // A free command queues nothing, even one of the table.
      {"building_place free", cmd::BuildingPlace{12, 0, 0, 0, 52, 40, 3}, true, std::nullopt, {}},
      {"building_demolish", cmd::BuildingDemolish{52, 40, 3}, false, HookId::construction_removed,
       at_cell(40, 52, 46), true},
      {"set_speed", cmd::SetSpeed{20}, false, std::nullopt, {}},
  });

  // Track, stations, slopes and portals on open ground at level 0, seen at view level 15 (map row
  // = screen row + 30), with player portals under Modern construction.
  const fixtures::StationSite stations(0, {80, 80});
  testing::CommandTown ground(stations.files);
  ground.state.cash = 100'000'000;
  ground.net.tables.set_u8(fixtures::kOccupancyTable + fixtures::cell::kGrass, 128);
  transport::Cell low = fixtures::step({40, 40}, 1);
  for (int i = 0; i < 5; ++i) low = fixtures::step(low, 5);
  ground.net.map.set_track_sprite(low.x, low.y, 0, fixtures::sprite::kRailSouthEast);
  ground.net.map.set_track_sprite(50, 1, 0, 0x41);
  RuleOptions modern;
  modern.modern_construction = true;
  modern.tweak.player_portals = true;
  EventRig works(ground, modern);
  const std::int32_t sx = stations.cursor.x;
  const std::int32_t sy = stations.cursor.y;
  const std::vector<std::string> none = works.run({
      {"track_drag", cmd::TrackDrag{0, 0, 20, 20, 15, 0, 3, 3, 0, -1}, false, HookId::construction_built,
       at_cell(10, 20, 50)},
      {"track_drag remove", cmd::TrackDrag{0, 1, 20, 20, 15, 0, 3, 3, 0, -1}, false, HookId::construction_removed,
       at_cell(10, 20, 50)},
      {"track_slope", cmd::TrackSlope{0, 1, 0, 40, 40, 15, 0}, false, HookId::construction_built,
       at_cell(22, 40, 70)},
      {"track_slope remove", cmd::TrackSlope{0, 1, 1, 40, 40, 15, 0}, false, HookId::construction_removed,
       at_cell(22, 40, 70)},
      {"station_tool", cmd::StationTool{0, 0, 0, sx, sy, 15, 0}, false, HookId::construction_built,
       at_cell(11, sx, sy + 30)},
      {"station_tool remove", cmd::StationTool{0, 0, 1, sx, sy, 15, 0}, false, HookId::construction_removed,
       at_cell(11, sx, sy + 30)},
      {"portal_build", cmd::PortalBuild{50, 1, 0, 0}, false, HookId::construction_built, at_cell(41, 50, 1)},
      {"portal_build remove", cmd::PortalBuild{50, 1, 0, 1}, false, HookId::construction_removed,
       at_cell(41, 50, 1)},
  });
  EXPECT_TRUE(none.empty());
  // Every row has its handler now, so every row ran.
  EXPECT_TRUE(skipped.empty()) << skipped.front();
}

}  // namespace
}  // namespace vlk::sim
