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

constexpr std::int64_t kDayTicks = 24 * 312;

// The fixture game's run goes on where the last one stopped: ten days in uneven pieces play the
// same game as ten days at once, and the game's copies of state, generator and events follow its
// simulation.
TEST(SimulationFixtureGame, RunInPiecesPlaysTheSameGameAsOneRun) {
  auto whole = make_fixture_game(20);
  auto pieces = make_fixture_game(20);
  ASSERT_EQ(whole->run(10 * kDayTicks), Outcome::running);
  for (const std::int64_t piece : {std::int64_t{1}, std::int64_t{311}, 3 * kDayTicks + 7, std::int64_t{0}})
    ASSERT_EQ(pieces->run(piece), Outcome::running);
  ASSERT_EQ(pieces->run(10 * kDayTicks - (1 + 311 + 3 * kDayTicks + 7)), Outcome::running);
  for (auto* game : {whole.get(), pieces.get()}) {
    Simulation& sim = game->simulation();
    EXPECT_EQ(sim.ticks(), static_cast<std::uint64_t>(10 * kDayTicks));
    EXPECT_EQ(testing::first_difference(game->state, sim.state()), "");
    EXPECT_EQ(game->rng.state(), sim.rng().state());
    EXPECT_EQ(game->rng.action_counter(), sim.rng().action_counter());
    EXPECT_TRUE(sim.take_events().empty());
  }
  EXPECT_EQ(testing::first_difference(whole->state, pieces->state), "");
  EXPECT_EQ(fixtures::dump_records(whole->net), fixtures::dump_records(pieces->net));
  EXPECT_EQ(fixtures::dump_map(whole->net.map), fixtures::dump_map(pieces->net.map));
  EXPECT_EQ(fixtures::dump_city(whole->city), fixtures::dump_city(pieces->city));
  EXPECT_EQ(whole->rng.state(), pieces->rng.state());
  EXPECT_EQ(whole->events, pieces->events);
  EXPECT_EQ(whole->work.trades, pieces->work.trades);
  EXPECT_GT(pieces->work.trades, 0u);
  EXPECT_GT(pieces->work.growth_steps, 0u);
}

// What a game looks like at one hour.
struct Hour {
  std::uint64_t ticks = 0;
  GameState state;
  std::uint32_t rng_state = 0;
  std::int16_t action_counter = 0;
};

// Runs `ticks` ticks of the fixture game, one at a time, running `between` before each tick, and
// keeps every hour.
template <typename Between>
std::vector<Hour> play(fixtures::FixtureGame& game, std::int64_t ticks, Between&& between) {
  Simulation& sim = game.simulation();
  std::vector<Hour> hours;
  for (std::int64_t t = 0; t < ticks; ++t) {
    between();
    EXPECT_EQ(game.run(1), Outcome::running);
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
  Simulation& recording = recorded_game->simulation();
  recording.set_modern_construction(true);
  std::size_t next = 0;
  const auto live = [&] {
    for (; next < plan.size() && plan[next].first == recording.ticks(); ++next)
      EXPECT_EQ(recording.execute_now(plan[next].second, false).reason, cmd::Reason::none);
  };
  const std::vector<Hour> recorded = play(*recorded_game, ticks, live);
  live();
  ASSERT_EQ(next, plan.size());
  ASSERT_EQ(recording.journal().size(), plan.size());
  EXPECT_EQ(recorded.size(), static_cast<std::size_t>(6 * 24));
  EXPECT_NE(recorded.back().action_counter, 0);

  auto replayed_game = make_fixture_game(20);
  Simulation& replay = replayed_game->simulation();
  replay.set_modern_construction(true);
  for (const cmd::Issued& issued : recording.journal()) ASSERT_TRUE(replay.schedule(issued));
  replay.set_input_locked(true);
  const std::vector<Hour> replayed = play(*replayed_game, ticks, [] {});
  EXPECT_EQ(replay.pending_commands(), 2u);
  replay.run_due_commands();

  ASSERT_EQ(replayed.size(), recorded.size());
  for (std::size_t h = 0; h < recorded.size(); ++h) {
    SCOPED_TRACE(::testing::Message() << "hour " << h << " at tick " << recorded[h].ticks);
    ASSERT_EQ(replayed[h].ticks, recorded[h].ticks);
    ASSERT_EQ(testing::first_difference(recorded[h].state, replayed[h].state), "");
    ASSERT_EQ(replayed[h].rng_state, recorded[h].rng_state);
    ASSERT_EQ(replayed[h].action_counter, recorded[h].action_counter);
  }
  EXPECT_EQ(testing::first_difference(recording.state(), replay.state()), "");
  EXPECT_EQ(replay.journal(), recording.journal());
  EXPECT_EQ(replay.controls(), recording.controls());
  EXPECT_EQ(fixtures::dump_city(replayed_game->city), fixtures::dump_city(recorded_game->city));
}

}  // namespace
}  // namespace vlk::sim
