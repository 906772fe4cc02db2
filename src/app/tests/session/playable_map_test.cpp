// The synthetic edition's playable map (MAP01) with its program file, run as a game session the
// way the player's commands run it: a rail line between the two towns, a station at each end, a
// train bought and placed that carries passengers and earns fares, and a bus line in the southern
// town that does the same.
#include <filesystem>
#include <memory>
#include <span>

#include <gtest/gtest.h>

#include <vlk/app/session/game_session.hpp>
#include <vlk/content/fixtures.hpp>
#include <vlk/content/synthetic_map.hpp>
#include <vlk/sim/commands/command.hpp>
#include <vlk/sim/simulation.hpp>
#include <vlk/sim/transport/network.hpp>
#include <vlk/sim/transport_fixtures.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/world/exe_tables.hpp>

#include "../playable_kit.hpp"

namespace vlk::app {
namespace {

namespace cf = content::fixtures;
namespace playable = cf::playable;
using sim::transport::Cell;

using playable_kit::drag;
using playable_kit::kGround;
using playable_kit::station_at;
using playable_kit::synthetic_tables;
constexpr std::int64_t kDayTicks = 24 * 312;

struct PlayableGame {
  testing::TempDir dir;
  std::unique_ptr<GameSession> session;

  PlayableGame() {
    cf::write_playable_map(dir / "MAP01");
    session =
        GameSession::new_game(dir / "MAP01", 1, &synthetic_tables(), sim::RuleOptions{}, {}, nullptr, nullptr, false);
  }

  sim::cmd::Result run(const sim::cmd::Command& command) { return session->simulation().execute_now(command, false); }
  const sim::transport::Network& net() const { return *session->network(); }
  void days(int n) {
    for (std::int64_t t = 0; t < n * kDayTicks; ++t) session->tick();
  }
};

// A type-0 station (or bus stop) whose track row starts at `track` (its building one step in
// direction 5).
sim::cmd::StationTool station(Cell track, bool bus) {
  return station_at(sim::fixtures::step(track, 5), bus);
}

TEST(PlayableMap, IsOpenLandAtGroundLevelThreeWithRiverForestAndTowns) {
  const PlayableGame game;
  const sim::transport::MapLayers& map = game.net().map;
  int water = 0, forest = 0, town = 0;
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 128; ++x) {
      // The river's bed and the banks that slope down to it lie one level lower.
      const bool river = x >= playable::kRiverX - 1 && x <= playable::kRiverX + 2;
      ASSERT_EQ(map.ground_level(x, y), river ? kGround - 1 : kGround) << x << ", " << y;
      ASSERT_EQ(map.track_sprite(x, y, kGround), sim::transport::kNoSprite) << x << ", " << y;
      const std::uint8_t s = map.cell_sprite(x, y, kGround);
      water += s == cf::ground::kWater ? 1 : 0;
      forest += s == cf::ground::kForest ? 1 : 0;
      town += s == cf::ground::kHouses || s == cf::ground::kApartments ? 1 : 0;
    }
  }
  EXPECT_EQ(water, 2 * 128);
  EXPECT_GT(forest, 300);
  EXPECT_GT(town, 400);
  for (const Cell& c : cf::playable_line()) EXPECT_EQ(map.cell_sprite(c.x, c.y, kGround), cf::ground::kOpenLand);
  EXPECT_EQ(game.session->name(), "ZWEI STAEDTE");
}

TEST(PlayableMap, RailLineBetweenTheTownsCarriesPassengersAndEarnsFares) {
  PlayableGame game;
  const std::vector<Cell> line = cf::playable_line();
  ASSERT_EQ(game.run(drag(0, line.front(), playable::kLineCells)).reason, sim::cmd::Reason::none);
  for (const Cell& c : line) ASSERT_NE(game.net().map.track_sprite(c.x, c.y, kGround), sim::transport::kNoSprite);

  const sim::cmd::Result a = game.run(station(line[playable::kStationA], false));
  ASSERT_EQ(a.reason, sim::cmd::Reason::none) << a.code;
  const sim::cmd::Result b = game.run(station(line[playable::kStationB], false));
  ASSERT_EQ(b.reason, sim::cmd::Reason::none) << b.code;
  EXPECT_TRUE(game.net().stations.active(0) && game.net().stations.active(1));

  ASSERT_EQ(game.run(sim::cmd::VehicleBuy{0, 2, 3}).reason, sim::cmd::Reason::none);
  const Cell at = line[playable::kStationA + 8];
  ASSERT_EQ(game.run(sim::cmd::VehiclePlace{0, at.x, at.y, kGround}).reason, sim::cmd::Reason::none);
  ASSERT_TRUE(game.net().vehicles[0].on_map());

  const std::int64_t cash = game.session->state().cash;
  game.days(6);
  EXPECT_GT(game.net().counters.arrivals, 2u);
  EXPECT_GT(game.net().counters.boardings, 1u);
  // Fares (station statistic 8, the revenue) at both ends, and more cash than after the purchase.
  EXPECT_GT(game.net().stations.stat(0, 8), 0);
  EXPECT_GT(game.net().stations.stat(1, 8), 0);
  EXPECT_GT(game.session->state().cash, cash);
}

TEST(PlayableMap, BusLineInTheSouthernTownCarriesPassengersAndEarnsFares) {
  PlayableGame game;
  const std::vector<Cell> road = cf::playable_road();
  ASSERT_EQ(game.run(drag(1, road.front(), playable::kRoadCells)).reason, sim::cmd::Reason::none);
  const sim::cmd::Result a = game.run(station(road[2], true));
  ASSERT_EQ(a.reason, sim::cmd::Reason::none) << a.code;
  const sim::cmd::Result b = game.run(station(road[playable::kRoadCells - 3], true));
  ASSERT_EQ(b.reason, sim::cmd::Reason::none) << b.code;

  ASSERT_EQ(game.run(sim::cmd::VehicleBuy{30, 44, 1}).reason, sim::cmd::Reason::none);
  const Cell at = road[6];
  ASSERT_EQ(game.run(sim::cmd::VehiclePlace{30, at.x, at.y, kGround}).reason, sim::cmd::Reason::none);

  const std::int64_t cash = game.session->state().cash;
  game.days(6);
  EXPECT_GT(game.net().counters.boardings, 1u);
  EXPECT_GT(game.net().bus_stops.stat(0, 8), 0);
  EXPECT_GT(game.net().bus_stops.stat(1, 8), 0);
  EXPECT_GT(game.session->state().cash, cash);
}

}  // namespace
}  // namespace vlk::app
