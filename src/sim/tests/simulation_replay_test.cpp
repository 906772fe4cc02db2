#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include <vlk/sim/game_fixtures.hpp>
#include <vlk/sim/simulation.hpp>

#include "state_diff.hpp"

namespace vlk::sim {
namespace {

using fixtures::make_fixture_game;
using fixtures::make_simulation;

constexpr std::int64_t kDayTicks = 24 * 312;

TEST(SimulationFixtureGame, DriverPlaysTheTickersGame) {
  auto ticked = make_fixture_game(20);
  auto driven = make_fixture_game(20);
  auto sim = make_simulation(*driven);
  ASSERT_EQ(ticked->run(10 * kDayTicks), Outcome::running);
  ASSERT_EQ(driven->run(*sim, 10 * kDayTicks), Outcome::running);
  EXPECT_EQ(sim->ticks(), static_cast<std::uint64_t>(10 * kDayTicks));
  EXPECT_EQ(testing::first_difference(ticked->state, sim->state()), "");
  EXPECT_EQ(fixtures::dump_records(ticked->net), fixtures::dump_records(driven->net));
  EXPECT_EQ(fixtures::dump_map(ticked->net.map), fixtures::dump_map(driven->net.map));
  EXPECT_EQ(fixtures::dump_city(ticked->city), fixtures::dump_city(driven->city));
  EXPECT_EQ(ticked->rng.state(), sim->rng().state());
  EXPECT_EQ(ticked->events, driven->events);
  EXPECT_GT(driven->work.trades, 0u);
  EXPECT_GT(driven->work.growth_steps, 0u);
}

// What a game looks like at one hour.
struct Hour {
  std::uint64_t ticks = 0;
  GameState state;
  std::uint32_t rng_state = 0;
  std::int16_t action_counter = 0;
};

// Runs `ticks` ticks of the fixture game driven by `sim`, one at a time, running `between` before
// each tick, and keeps every hour.
template <typename Between>
std::vector<Hour> play(fixtures::FixtureGame& game, Simulation& sim, std::int64_t ticks, Between&& between) {
  std::vector<Hour> hours;
  for (std::int64_t t = 0; t < ticks; ++t) {
    between();
    EXPECT_EQ(game.run(sim, 1), Outcome::running);
    if (sim.state().sub_tick == 0)
      hours.push_back(Hour{sim.ticks(), sim.state(), sim.rng().state(), sim.rng().action_counter()});
  }
  return hours;
}

TEST(SimulationReplay, ScheduledJournalReplaysTheRecordedGameHourByHour) {
  const std::int64_t ticks = 6 * kDayTicks;
  // Live commands between ticks: fast forward on and off (which moves the action counter that
  // every ranged draw mixes in), a speed, a name and a rule change; the last ones after the last
  // tick, which only run_due_commands replays.
  const std::vector<std::pair<std::uint64_t, cmd::Command>> plan = {
      {0, cmd::SetFastForward{1}},
      {0, cmd::SetSpeed{70}},
      {3 * 312 + 5, cmd::SetFastForward{0}},
      {kDayTicks + 77, cmd::SetFastForward{1}},
      {kDayTicks + 77, cmd::make_set_name(true, "Replay AG")},
      {2 * kDayTicks + 311, cmd::SetFastForward{0}},
      {3 * kDayTicks, cmd::SetFastForward{1}},
      {3 * kDayTicks + 1, cmd::SetPause{1}},
      {4 * kDayTicks + 5000, cmd::SetFastForward{0}},
      {static_cast<std::uint64_t>(ticks), cmd::SetFastForward{1}},
      {static_cast<std::uint64_t>(ticks), cmd::make_set_name(false, "Endstadt")},
  };

  auto recorded_game = make_fixture_game(20);
  auto recording = make_simulation(*recorded_game);
  recording->set_modern_construction(true);
  std::size_t next = 0;
  const auto live = [&] {
    for (; next < plan.size() && plan[next].first == recording->ticks(); ++next)
      EXPECT_EQ(recording->execute_now(plan[next].second, false).reason, cmd::Reason::none);
  };
  const std::vector<Hour> recorded = play(*recorded_game, *recording, ticks, live);
  live();
  ASSERT_EQ(next, plan.size());
  ASSERT_EQ(recording->journal().size(), plan.size());
  EXPECT_EQ(recorded.size(), static_cast<std::size_t>(6 * 24));
  EXPECT_NE(recorded.back().action_counter, 0);

  auto replayed_game = make_fixture_game(20);
  auto replay = make_simulation(*replayed_game);
  replay->set_modern_construction(true);
  for (const cmd::Issued& issued : recording->journal()) ASSERT_TRUE(replay->schedule(issued));
  replay->set_input_locked(true);
  const std::vector<Hour> replayed = play(*replayed_game, *replay, ticks, [] {});
  EXPECT_EQ(replay->pending_commands(), 2u);
  replay->run_due_commands();

  ASSERT_EQ(replayed.size(), recorded.size());
  for (std::size_t h = 0; h < recorded.size(); ++h) {
    SCOPED_TRACE(::testing::Message() << "hour " << h << " at tick " << recorded[h].ticks);
    ASSERT_EQ(replayed[h].ticks, recorded[h].ticks);
    ASSERT_EQ(testing::first_difference(recorded[h].state, replayed[h].state), "");
    ASSERT_EQ(replayed[h].rng_state, recorded[h].rng_state);
    ASSERT_EQ(replayed[h].action_counter, recorded[h].action_counter);
  }
  EXPECT_EQ(testing::first_difference(recording->state(), replay->state()), "");
  EXPECT_EQ(replay->journal(), recording->journal());
  EXPECT_EQ(replay->controls(), recording->controls());
  EXPECT_EQ(fixtures::dump_city(replayed_game->city), fixtures::dump_city(recorded_game->city));
}

}  // namespace
}  // namespace vlk::sim
