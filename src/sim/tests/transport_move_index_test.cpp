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
  r.station(6, {127, 50}, 0, 2, 0x0005);         // runs off the right edge, where cars may stand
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
  };
  for (const Change& c : changes) {
    c.apply(net);
    index.refresh(net);
    EXPECT_TRUE(index == MoveIndex(net)) << c.name;
  }
}

}  // namespace
}  // namespace vlk::sim::transport
