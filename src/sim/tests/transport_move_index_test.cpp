#include <gtest/gtest.h>

#include <vlk/sim/transport/movement.hpp>
#include <vlk/sim/transport/route.hpp>
#include <vlk/sim/transport_fixtures.hpp>

namespace vlk::sim::transport {
namespace {

namespace fx = fixtures;

Car car_on(Cell c, std::uint8_t level = 0) {
  return Car{static_cast<std::uint8_t>(c.x), static_cast<std::uint8_t>(c.y), level};
}

TEST(MoveIndex, StopsAnswerAsTheTableScansOnEveryCell) {
  fx::Line line;  // stations 0 and 1 at platform cells 6 and 22
  fx::Records& r = line.records;
  r.station(2, line.cells[21], 0, 3, 0x0001);    // shares cell 22 with station 1: 1 is found
  r.station(3, line.cells[9], 1, 3, 0x0001);     // cell 10 at level 1
  r.station(4, line.cells[9], 0, 3, 0x0F0D);     // seven fields, the last three from byte 59
  r.station(5, {2, 1}, 0, 0, 0x0005);            // runs off the top of the map: no cells there
  r.station(6, {127, 50}, 0, 6, 0x0005);         // runs off the right edge, where cars may stand
  r.station(8, line.cells[14], 0, 3, 0x0001);    // after the empty record 7: never found
  r.bus_stop(0, line.cells[2], 0, 3);
  r.bus_stop(1, line.cells[2], 2, 3);            // the same cell one level up
  r.bus_stop(3, line.cells[12], 0, 3);           // after the empty record 2: never found
  for (const bool masked : {false, true}) {
    Network net = line.network();
    net.rules.fix.station_track_field = masked;
    const MoveIndex index(net);
    for (int y = 0; y < 132; ++y) {  // the map and a few rows below it
      for (int x = 0; x < 256; ++x) {
        for (const std::uint8_t level : std::array<std::uint8_t, 4>{0, 1, 2, 16}) {
          const Car car{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), level};
          ASSERT_EQ(index.train_station_at(car), train_station_at(net, car)) << x << " " << y << " " << int{level};
          ASSERT_EQ(index.bus_stop_at(car), bus_stop_at(net, car)) << x << " " << y << " " << int{level};
        }
      }
    }
    EXPECT_EQ(index.train_station_at(car_on(line.cells[22])), 1);
    EXPECT_EQ(index.train_station_at(car_on({129, 50})), 6);
    EXPECT_EQ(index.train_station_at(car_on(line.cells[10], 1)), 3);
    EXPECT_EQ(index.train_station_at(car_on(line.cells[16])), -1);  // field 3 at the seventh cell
    EXPECT_EQ(index.bus_stop_at(car_on(line.cells[3], 2)), 1);
    EXPECT_EQ(index.bus_stop_at(car_on(line.cells[13])), -1);
  }
  // Unmasked, 0x0D then 0x0F give fields 13, 6, 3, 1, 15, 7, 3: cells 10, 11, 13, 14 and 15.
  Network net = line.network();
  std::vector<int> platform;
  for (const StopCell& c : station_cells(net))
    if (c.stop == 4) platform.push_back(static_cast<int>(std::find(line.cells.begin(), line.cells.end(), Cell{c.x, c.y}) -
                                                         line.cells.begin()));
  EXPECT_EQ(platform, (std::vector<int>{10, 11, 13, 14, 15}));
}

TEST(MoveIndex, CarCountsFollowTheMovesAndReportedChanges) {
  Network net = fx::busy_network(true);
  GameState state;
  MoveIndex index(net);
  fx::run_vehicles(net, state, 3 * 24 * 312, index);
  ASSERT_GT(net.counters.blocked_turns, 0u);
  EXPECT_TRUE(index == MoveIndex(net));

  // Every cell with a car answers "maybe", a free one no; off the map everything is "maybe".
  const Vehicle& v = net.vehicles[0];
  for (unsigned i = 0; i < v.n(); ++i) EXPECT_TRUE(index.maybe_occupied(v.cars[i].x, v.cars[i].y)) << i;
  EXPECT_FALSE(index.maybe_occupied(0, 0));
  EXPECT_TRUE(index.maybe_occupied(-1, 5));
  EXPECT_TRUE(index.maybe_occupied(5, 128));

  // A vehicle put somewhere else and one taken off the map, each reported.
  net.vehicles[3].cars[0] = Car{0, 0, 0};
  net.vehicles[4].flags = 0;
  EXPECT_FALSE(index == MoveIndex(net));
  index.vehicle_changed(net, 3);
  index.vehicle_changed(net, 4);
  EXPECT_TRUE(index == MoveIndex(net));
  EXPECT_TRUE(index.maybe_occupied(0, 0));
}

}  // namespace
}  // namespace vlk::sim::transport

namespace vlk::sim::transport {
namespace {

TEST(MoveIndex, RefreshCatchesUpWithUnreportedChanges) {
  fx::Line line;
  line.train(0, 10, 3);
  Network net = line.network();
  MoveIndex index(net);
  struct Change {
    const char* name;
    void (*apply)(Network&);
  };
  const Change changes[] = {
      {"a vehicle moved", [](Network& n) { n.vehicles[0].cars[0] = Car{1, 1, 0}; }},
      {"a vehicle put on the map", [](Network& n) { n.vehicles[7] = n.vehicles[0]; }},
      {"a station moved", [](Network& n) { n.stations.set_byte(0, 1, static_cast<std::uint8_t>(n.stations.byte(0, 1) + 2)); }},
      {"a platform grown", [](Network& n) { n.stations.set_byte(1, 58, 0x05); }},
      {"a bus stop built", [](Network& n) {
         n.bus_stops.set_byte(0, 0, 30);
         n.bus_stops.set_byte(0, 1, 30);
         n.bus_stops.set_byte(0, 3, 3);
       }},
      {"the platform fields read in pairs", [](Network& n) { n.rules.fix.station_track_field = true; }},
      {"a statistic counted", [](Network& n) { n.stations.set_stat(0, 6, 1234); }},
      {"a station turned", [](Network& n) { n.stations.set_byte(0, 3, 5); }},
      {"a platform field's high byte", [](Network& n) { n.stations.set_byte(1, 59, 0x1D); }},
      {"a bus stop's level", [](Network& n) { n.bus_stops.set_byte(0, 2, 1); }},
      {"the direction table", [](Network& n) { n.tables.set_u8(kNeighbourDy + 2 * 3, 2); }},
  };
  for (const Change& c : changes) {
    c.apply(net);
    index.refresh(net);
    EXPECT_TRUE(index == MoveIndex(net)) << c.name;
  }
}

}  // namespace
}  // namespace vlk::sim::transport

#include <random>

#include <vlk/sim/game_fixtures.hpp>

namespace vlk::sim::transport {
namespace {

// What a command, a tool or a load might do to the network between two steps, without telling the
// index: one change drawn at random from a seeded generator.
void change_at_random(Network& net, std::mt19937& gen) {
  auto pick = [&gen](unsigned n) { return static_cast<unsigned>(gen() % n); };
  const unsigned slot = pick(52);
  Vehicle& v = net.vehicles[slot];
  switch (pick(9)) {
    case 0:  // another vehicle copied over it (bought, or moved by a tool)
      v = net.vehicles[pick(52)];
      break;
    case 1:  // taken off the map, or put back
      v.flags ^= Vehicle::kOnMap;
      break;
    case 2:  // its head put onto another vehicle's head: they block each other
      v.cars[0] = net.vehicles[pick(52)].cars[0];
      break;
    case 3:  // a car more or fewer
      v.cars_n = static_cast<std::uint8_t>(pick(7));
      break;
    case 4: {  // a station moved along its line
      const unsigned s = pick(kStations);
      net.stations.set_byte(s, 1, static_cast<std::uint8_t>(net.stations.byte(s, 1) + 3));
      break;
    }
    case 5:  // a platform changed
      net.stations.set_byte(pick(kStations), 58, static_cast<std::uint8_t>(pick(256)));
      break;
    case 6:  // a bus stop turned
      net.bus_stops.set_byte(pick(kBusStops), 3, static_cast<std::uint8_t>(pick(8)));
      break;
    case 7:  // a statistic counted: no place changes
      net.stations.set_stat(pick(kStations), 6, static_cast<std::uint16_t>(pick(65536)));
      break;
    default:  // emptied
      v = Vehicle{};
      break;
  }
}

// The driver's way of keeping the index (marked stale before each step, refreshed only when a
// vehicle moves) gives the same runs as refreshing it before every step, and after any step the
// index refreshed equals one made anew: over seeded random runs with unreported changes.
TEST(MoveIndex, StaleStepsRunAsRefreshedStepsOverRandomChanges) {
  for (const std::uint32_t seed : {1u, 2u, 3u, 4u}) {
    std::mt19937 gen(seed);
    Network lazy = fx::busy_network(true);
    Network eager = fx::busy_network(true);
    GameState lazy_state;
    GameState eager_state;
    MoveIndex lazy_index(lazy);
    MoveIndex eager_index(eager);
    unsigned refreshed_by_steps = 0;
    for (unsigned turn = 0; turn < 2500; ++turn) {
      if (gen() % 8 == 0) {
        std::mt19937 same = gen;
        change_at_random(lazy, gen);
        change_at_random(eager, same);
      }
      const unsigned slot = turn % 52;
      lazy_index.mark_stale();
      vehicle_step(lazy, lazy_state, slot, lazy_index);
      eager_index.refresh(eager);
      vehicle_step(eager, eager_state, slot, eager_index);
      if (!lazy_index.stale()) {
        ++refreshed_by_steps;
        ASSERT_TRUE(lazy_index == MoveIndex(lazy)) << seed << " " << turn;
      }
      MoveIndex caught_up = lazy_index;
      caught_up.refresh(lazy);
      ASSERT_TRUE(caught_up == MoveIndex(lazy)) << seed << " " << turn;
      ASSERT_TRUE(fixtures::dump_records(lazy) == fixtures::dump_records(eager)) << seed << " " << turn;
      ASSERT_TRUE(fixtures::dump_map(lazy.map) == fixtures::dump_map(eager.map)) << seed << " " << turn;
    }
    EXPECT_GT(lazy.counters.moves, 500u) << seed;
    EXPECT_GT(lazy.counters.blocked_turns, 0u) << seed;
    EXPECT_GT(refreshed_by_steps, 0u) << seed;
    EXPECT_EQ(lazy.counters, eager.counters) << seed;
  }
}

}  // namespace
}  // namespace vlk::sim::transport
