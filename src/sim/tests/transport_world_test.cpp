/*
 * Checks a transport world laid over another world: which operations it answers from its own
 * network, which it hands on to the world behind it, and what it changes in the network. A
 * TracingWorld behind it records the calls that arrive; null_world() takes that place where only
 * the network matters. The network is shared with the test rather than copied, so a test can alter
 * it after the world is made and read the results straight from it.
 */
#include <vlk/sim/transport/transport_world.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <vlk/sim/transport/super_projects.hpp>
#include <vlk/sim/transport_fixtures.hpp>

#include "recording_world.hpp"

namespace vlk::sim::transport {
namespace {

namespace fx = fixtures;
using testing::TracingWorld;

Network blank() { return fx::make_network(world::fixtures::blank_map_files(), fx::Records{}); }

// Every row gets a fresh network, state and pair of worlds, so the recorded calls are exactly
// those that one operation sent on.
TEST(TransportWorld, PassesOnAnswersOrKeepsEachOperation) {
  using Call = std::function<std::int64_t(World&, GameState&)>;
  struct Row {
    const char* name;
    Call call;
    // An empty list is a demand too: the operation must stop at the transport world.
    std::vector<std::string> next;        // what reaches the next world
    std::optional<std::int64_t> answer;  // what the transport world answers
  };
  // Wraps a void operation as a Call. The member pointer still dispatches virtually, so
  // `&World::on_hour` reaches the transport world's override; the 0 is never compared, because
  // these rows hold no answer.
  const auto op = [](void (World::*f)(GameState&)) {
    return [f](World& w, GameState& s) -> std::int64_t {
      (w.*f)(s);
      return 0;
    };
  };
  const std::vector<Row> rows = {
      {"land_row_value", [](World& w, GameState&) -> std::int64_t { return w.land_row_value(7); }, {"land_row_value 7"},
       -5},
      {"vehicle_price", [](World& w, GameState&) -> std::int64_t { return w.vehicle_price(fx::model::kBus); }, {},
       fx::price_of(fx::model::kBus)},
      {"subsidiary_value_total", [](World& w, GameState&) -> std::int64_t { return w.subsidiary_value_total(); },
       {"subsidiary_value_total"}, 77},
      {"subsidiary_month_results",
       [](World& w, GameState&) -> std::int64_t {
         std::vector<SubsidiaryMonth> out;
         w.subsidiary_month_results(out);
         // -1 cannot pass for the expected 12, so a missing or doubled month fails the row.
         return out.size() == 1 ? out[0].m : -1;
       },
       {"subsidiary_month_results"}, 12},
      {"on_weekly", op(&World::on_weekly), {"on_weekly"}, std::nullopt},
      {"on_new_month", op(&World::on_new_month), {"on_new_month"}, std::nullopt},
      {"on_season_changed", op(&World::on_season_changed), {"on_season_changed"}, std::nullopt},
      {"on_year_frozen", op(&World::on_year_frozen), {"on_year_frozen"}, std::nullopt},
      {"on_win_news", op(&World::on_win_news), {}, std::nullopt},
      {"learning_mode", [](World& w, GameState&) -> std::int64_t { return w.learning_mode() ? 1 : 0; }, {}, 0},
      {"on_hour", op(&World::on_hour), {"on_hour"}, std::nullopt},
      {"on_market_event", op(&World::on_market_event), {"on_market_event"}, std::nullopt},
      {"on_daily_start", op(&World::on_daily_start), {"on_daily_start"}, std::nullopt},
      {"on_weekday5", op(&World::on_weekday5), {"on_weekday5"}, std::nullopt},
      {"on_month_start", op(&World::on_month_start), {"on_month_start"}, std::nullopt},
      {"on_fiscal_year_close", op(&World::on_fiscal_year_close), {"on_fiscal_year_close"}, std::nullopt},
      {"on_vehicle_step",
       [](World& w, GameState& s) -> std::int64_t {
         w.on_vehicle_step(s, 35);
         return 0;
       },
       {}, std::nullopt},
      {"on_planes", op(&World::on_planes), {}, std::nullopt},
      {"on_ships", op(&World::on_ships), {}, std::nullopt},
      {"on_super_projects", op(&World::on_super_projects), {}, std::nullopt},
      {"on_town_growth", op(&World::on_town_growth), {"on_town_growth"}, std::nullopt},
      {"on_new_game_list", op(&World::on_new_game_list), {}, std::nullopt},
      {"on_new_game_prices", op(&World::on_new_game_prices), {}, std::nullopt},
      {"on_new_game_shares", op(&World::on_new_game_shares), {}, std::nullopt},
  };
  // A row added or dropped must change this number as well.
  ASSERT_EQ(rows.size(), 24u);
  for (const Row& row : rows) {
    Network net = blank();
    GameState state;
    TracingWorld next;
    next.land_value = -5;
    // A decoy: the vehicle_price row expects the fixture's price, so an answer fetched from the
    // next world would show up as 9999.
    next.price = 9999;
    next.subsidiary_value = 77;
    next.months = {SubsidiaryMonth{12, 3}};
    // Also a decoy: the learning_mode row expects 0 although the next world would say true, and
    // the query counter below must stay at 0.
    next.learning = true;
    TransportWorld world(net, next);
    const std::int64_t answer = row.call(world, state);
    EXPECT_EQ(next.calls, row.next) << row.name;
    EXPECT_EQ(next.learning_queries, 0) << row.name;
    if (row.answer) {
      EXPECT_EQ(answer, *row.answer) << row.name;
    }
  }
}

TEST(TransportWorld, VehiclePriceReadsTheProgramFileTable) {
  Network net = blank();
  // Prices are 16-bit words from offset 234, so vehicle 7 lies at 234 + 14 = 248. Both values
  // exceed 32767: read as signed words they would come out negative (40000 as -25536).
  net.tables.set_u16(234, 0xBEEF);
  net.tables.set_u16(234 + 2 * 7, 40000);
  TransportWorld world(net, null_world());
  EXPECT_EQ(world.vehicle_price(0), 0xBEEF);
  EXPECT_EQ(world.vehicle_price(7), 40000);
  EXPECT_EQ(&world.network(), &net);
}

// The order of the calls matters: byte 6 of the station must outlive the day's start and fall only
// at the month's, and the countdown of 2 needs two weekly calls, 2 to 1 and then the news flag
// goes off.
TEST(TransportWorld, DayWeekAndMonthResetTheNetworksCounters) {
  Network net = blank();
  GameState state;
  TransportWorld world(net, null_world());
  net.vehicles[3].income_today = 500;
  net.stations.set_byte(0, 33, 9);
  net.stations.set_byte(0, 6, 0x12);
  net.news3_shown = true;
  net.news3_countdown = 2;
  world.on_daily_start(state);
  EXPECT_EQ(net.vehicles[3].income_today, 0);
  EXPECT_EQ(net.stations.byte(0, 33), 0);
  EXPECT_EQ(net.stations.byte(0, 6), 0x12);
  world.on_month_start(state);
  EXPECT_EQ(net.stations.byte(0, 6), 0);
  world.on_weekly(state);
  EXPECT_EQ(net.news3_countdown, 1);
  world.on_weekly(state);
  EXPECT_FALSE(net.news3_shown);
}

// Two buses on the road in direction 3: slot 35 at road cell 5 with `ahead` right in front of it
// at cell 6 (the road runs on to cell 7).
Network buses(unsigned ahead) {
  fx::Road road;
  road.bus(35, 5, 0);
  Network net = road.network();
  // Starting from a copy of slot 35 gives the second bus the same values throughout; only the
  // position of its first car is then replaced.
  Vehicle bus = net.vehicles[35];
  bus.cars[0] = Car{static_cast<std::uint8_t>(road.cells[6].x), static_cast<std::uint8_t>(road.cells[6].y), 0};
  net.vehicles[ahead] = bus;
  return net;
}

// Compares the first car's cell only; the car's third value is left out.
Cell at(const Network& net, unsigned slot) { return Cell{net.vehicles[slot].cars[0].x, net.vehicles[slot].cars[0].y}; }

TEST(TransportWorld, BusSlotsStepTheirExtraBusAfterThemselves) {
  // Serves only to name the cells; it matches the road that buses() builds for itself.
  const fx::Road road;
  // Slot 35 steps first and finds slot 57 in its way; then slot 57 moves on.
  Network net = buses(57);
  GameState state;
  TransportWorld world(net, null_world());
  world.on_vehicle_step(state, 35);
  EXPECT_EQ(at(net, 35), road.cells[5]);
  EXPECT_EQ(at(net, 57), road.cells[7]);
  // Just slot 35 counts as blocked. Had slot 57 stepped first, cell 6 would have been free and
  // slot 35 would have moved up.
  EXPECT_EQ(net.counters.blocked_turns, 1u);

  // A bus put in the way after the world was made (as a command would) blocks slot 35 too.
  fx::Road later;
  later.bus(35, 5, 0);
  Network late = later.network();
  TransportWorld late_world(late, null_world());
  // One step runs before slot 36 is filled, so anything the world remembered from it would be out
  // of date when slot 35 steps.
  late_world.on_vehicle_step(state, 0);
  const Network with_bus = buses(36);
  late.vehicles[36] = with_bus.vehicles[36];
  late_world.on_vehicle_step(state, 35);
  EXPECT_EQ(at(late, 35), road.cells[5]);
  EXPECT_EQ(late.counters.blocked_turns, 1u);

  // Without a bus in slot 57 only slot 35 moves.
  fx::Road alone;
  alone.bus(35, 5, 0);
  Network single = alone.network();
  TransportWorld single_world(single, null_world());
  single_world.on_vehicle_step(state, 35);
  EXPECT_EQ(at(single, 35), road.cells[6]);
  // The empty slot 57 must not count as a move.
  EXPECT_EQ(single.counters.moves, 1u);

  // Only slots 30..39 have extra buses: slot 45 steps no bus of 52..61 (here 57).
  Network other = buses(57);
  // With slot 35 emptied, the bus in slot 57 is the only one left that could move.
  other.vehicles[35] = Vehicle{};
  TransportWorld other_world(other, null_world());
  other_world.on_vehicle_step(state, 45);
  EXPECT_EQ(at(other, 57), road.cells[6]);
  EXPECT_EQ(other.counters.moves, 0u);
}

TEST(TransportWorld, SuperProjectsAreBuiltThroughTheChain) {
  Network net = blank();
  GameState state;
  // Everything below relies on this pick, so a refusal ends the test here.
  ASSERT_TRUE(project_pick(net, state, 0, 40, 0).accepted);
  state.super_projects[0].state = 1;
  state.weekday = 1;
  state.hour = 16;
  state.sub_tick = 55;
  TracingWorld next;
  TransportWorld world(net, next);
  world.on_super_projects(state);
  EXPECT_EQ(state.super_projects[0].hy, 7);
  EXPECT_TRUE(next.calls.empty());
}

}  // namespace
}  // namespace vlk::sim::transport
