#include <gtest/gtest.h>

#include <vlk/sim/game_state.hpp>
#include <vlk/sim/transport/route.hpp>
#include <vlk/sim/transport/slope_tool.hpp>
#include <vlk/sim/transport_fixtures.hpp>

#include <vlk/testing/support.hpp>
#include "transport/table_reads.hpp"

namespace vlk::sim::transport {
namespace {

using fixtures::saw;

namespace fx = fixtures;
namespace sp = fixtures::sprite;

const Tables& kit_tables() {
  static const Tables tables = fx::transport_tables();
  return tables;
}

TEST(TransportRoute, RouteValuesByClassAndKind) {
  struct Case {
    int vclass;
    std::uint8_t t;
    int d;
    int expected;
  };
  const std::vector<Case> cases{
      {0, sp::kRail, 3, 3},           {0, sp::kRail, 5, -1},         {0, sp::kStation, 7, 7},
      {3, sp::kStation, 3, 3},        {1, sp::kRail, 3, -1},         {2, sp::kRail, 3, -1},
      {1, sp::kRoad, 7, 7},           {0, sp::kRoad, 3, -1},         {0, sp::kCrossingOpen, 3, 3},
      {1, sp::kCrossingClosed, 7, 7}, {2, sp::kCrossingOpen, 3, -1}, {0, sp::kRailSlope, 3, 3},
      {3, sp::kRailSlope, 3, -1},     {0, sp::kRailSwitch, 3, 35},   {0, sp::kNone, 3, -1},
      {0, sp::kRail, 11, 3},  // directions are taken modulo 8
      {4, sp::kRail, 3, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(route_next(kit_tables(), c.vclass, c.t, c.d), c.expected) << c.vclass << " " << int{c.t} << " " << c.d;

  // Road slopes start above sprite 114: 114 has no row, 118 reads row 1 of the slope table.
  Tables t = kit_tables();
  t.set_u8(kTrackKinds + 114, 8);
  t.set_u8(kTrackKinds + 118, 8);
  t.set_u8(kRouteSlope + 8 + 2, 5);
  EXPECT_EQ(route_next(t, 1, 114, 2), -1);
  EXPECT_EQ(route_next(t, 1, 118, 2), 5);

  EXPECT_EQ(slope_sign(kit_tables(), 4, sp::kRailSlope, 3), 1);
  EXPECT_EQ(slope_sign(kit_tables(), 4, sp::kRailSlope, 7), -1);
  EXPECT_EQ(slope_sign(kit_tables(), 1, sp::kRailSlope, 3), 0);
  EXPECT_EQ(track_kind(kit_tables(), sp::kNone), -1);
}

TEST(TransportRoute, NeighboursFollowTheRowParity) {
  // Anticlockwise from up: 3 runs down and to the left, 7 up and to the right.
  EXPECT_EQ(neighbour(kit_tables(), 20, 10, 3), (Cell{19, 11}));
  EXPECT_EQ(neighbour(kit_tables(), 20, 11, 3), (Cell{20, 12}));
  EXPECT_EQ(neighbour(kit_tables(), 20, 11, 7), (Cell{21, 10}));
  EXPECT_EQ(neighbour(kit_tables(), 20, 11, 4), (Cell{20, 13}));
  EXPECT_EQ(neighbour(kit_tables(), 20, 11, 3 + 8), (Cell{20, 12}));
  EXPECT_EQ(neighbour(kit_tables(), 20, 11, 255), neighbour(kit_tables(), 20, 11, 7));
}

class TransportFollow : public ::testing::Test {
 protected:
  Position head_of(const Network& net, unsigned slot) { return head_position(net.vehicles[slot]); }
  fx::Line line;
};

TEST_F(TransportFollow, StraightOnAndNoWayAtTheBuffer) {
  line.train(0, 10, 3);
  line.train(1, 28, 1);
  const Network net = line.network();
  Position p = head_of(net, 0);
  EXPECT_EQ(follow(net, 0, p, FollowMode::move), kFollowOk);
  EXPECT_EQ(p, (Position{line.cells[11].x, line.cells[11].y, 0, 3}));
  p = head_of(net, 1);
  EXPECT_EQ(follow(net, 1, p, FollowMode::move), kNoWay);
}

TEST_F(TransportFollow, OtherVehiclesBlockTheWay) {
  line.train(0, 10, 2);
  line.train(5, 12, 2);  // its tail stands on cell 11
  Network net = line.network();
  struct Case {
    VehicleState moving;
    VehicleState other;
    int expected;
  };
  for (const Case& c : std::vector<Case>{{VehicleState::running, VehicleState::running, kBlocked},
                                         {VehicleState::running, VehicleState::blocked, kBlockedByWaiting},
                                         {VehicleState::blocked, VehicleState::blocked, kBlocked}}) {
    net.vehicles[0].state = c.moving;
    net.vehicles[5].state = c.other;
    Position p = head_of(net, 0);
    EXPECT_EQ(follow(net, 0, p, FollowMode::move), c.expected);
  }
  // A vehicle off the map or on another level does not block.
  net.vehicles[5].cars[1].level = 1;
  Position p = head_of(net, 0);
  EXPECT_EQ(follow(net, 0, p, FollowMode::move), kFollowOk);
  EXPECT_EQ(vehicle_at(net, line.cells[11].x, line.cells[11].y, 1, 62), 5);
  net.vehicles[5].flags = 0;
  EXPECT_EQ(vehicle_at(net, line.cells[11].x, line.cells[11].y, 1, 62), -1);
}

TEST_F(TransportFollow, VehicleBlocksItselfUnlessFixed) {
  line.train(0, 10, 3);
  Network net = line.network();
  net.vehicles[0].cars[2] = Car{static_cast<std::uint8_t>(line.cells[11].x), static_cast<std::uint8_t>(line.cells[11].y), 0};
  Position p = head_of(net, 0);
  EXPECT_EQ(follow(net, 0, p, FollowMode::move), kBlocked);
  net.rules.fix.no_self_block = true;
  p = head_of(net, 0);
  EXPECT_EQ(follow(net, 0, p, FollowMode::move), kFollowOk);
}

TEST_F(TransportFollow, CrossingsAheadAndClosedCrossingsForBuses) {
  fx::TrackPainter paint(line.files);
  paint.put(line.cells[12], 0, sp::kCrossingOpen);
  paint.put(line.cells[13], 0, sp::kCrossingClosed);
  line.train(0, 11, 1);
  line.records.vehicle(30, fx::model::kBus, {line.cells[12]}, 3);
  Network net = line.network();
  Position p = head_of(net, 0);
  EXPECT_EQ(follow(net, 0, p, FollowMode::look_ahead), kCrossingAhead);
  EXPECT_EQ(p, (Position{line.cells[12].x, line.cells[12].y, 0, 3}));
  p = head_of(net, 30);
  EXPECT_EQ(follow(net, 30, p, FollowMode::move), kBlocked);
  // A train may run onto a closed crossing.
  net.vehicles[30].flags = 0;
  p = Position{line.cells[12].x, line.cells[12].y, 0, 3};
  EXPECT_EQ(follow(net, 0, p, FollowMode::move), kFollowOk);
  EXPECT_EQ((Cell{p.x, p.y}), line.cells[13]);
}

TEST_F(TransportFollow, OffTheTrackIntoAPortalAndBackToTheTail) {
  fx::TrackPainter paint(line.files);
  paint.put(line.cells[29], 0, sp::kNone);
  line.train(0, 28, 2);
  Network net = line.network();
  Position p = head_of(net, 0);
  EXPECT_EQ(follow(net, 0, p, FollowMode::move), kFollowOk);
  EXPECT_EQ((Cell{p.x, p.y}), line.cells[29]);
  // On the portal cell the head waits for its own tail.
  Position at_portal = p;
  EXPECT_EQ(follow(net, 0, p, FollowMode::move), kFollowOk);
  EXPECT_EQ(p, at_portal);
  net.vehicles[0].cars[1] = Car{static_cast<std::uint8_t>(p.x), static_cast<std::uint8_t>(p.y), 0};
  EXPECT_EQ(follow(net, 0, p, FollowMode::move), kPortal);
  // With no car count the DOS game compares the three bytes before car 0: the previous record's
  // last byte, the flags and the model.
  net.vehicles[0].cars_n = 0;
  net.vehicles[0].flags = 1;
  net.vehicles[0].model = 0;
  net.vehicles[0].name.back() = 0;
  net.vehicles[1].cars_n = 0;
  net.vehicles[1].flags = 1;
  net.vehicles[1].model = 1;
  Position odd{0, 1, 1, 3};  // no track at (0, 1)
  EXPECT_EQ(follow(net, 1, odd, FollowMode::move), kPortal);
}

TEST_F(TransportFollow, ClimbingAndDescendingASlope) {
  // Cells 5..8 are a rail slope at level 0; the line goes on at level 1 from cell 9, and the top
  // of the slope holds a blocking piece at level 1 over flagged heights.
  fx::TrackPainter paint(line.files);
  for (unsigned i = 5; i <= 8; ++i) paint.put(line.cells[i], 0, sp::kRailSlope);
  for (unsigned i = 9; i <= 20; ++i) {
    paint.put(line.cells[i], 0, sp::kNone);
    paint.put(line.cells[i], 1, sp::kRail);
  }
  paint.put(line.cells[8], 1, 200);  // kind 0: nothing passable
  world::fixtures::set_height(line.files, line.cells[8].x, line.cells[8].y, 0xC0);
  line.train(0, 4, 1);
  Network net = line.network();

  Position p = head_of(net, 0);
  const std::vector<std::pair<unsigned, int>> up{{5, 16}, {6, 32}, {7, 48}, {8, 64}, {9, 1}, {10, 1}};
  for (const auto& [cell, level] : up) {
    ASSERT_EQ(follow(net, 0, p, FollowMode::move), kFollowOk) << cell;
    EXPECT_EQ(p, (Position{line.cells[cell].x, line.cells[cell].y, static_cast<std::uint8_t>(level), 3})) << cell;
  }
  net.vehicles[0].cars[0] = Car{static_cast<std::uint8_t>(p.x), static_cast<std::uint8_t>(p.y), p.level};
  p.d = 7;
  const std::vector<std::pair<unsigned, int>> down{{9, 1}, {8, 64}, {7, 48}, {6, 32}, {5, 16}, {4, 0}};
  for (const auto& [cell, level] : down) {
    ASSERT_EQ(follow(net, 0, p, FollowMode::move), kFollowOk) << cell;
    EXPECT_EQ(p, (Position{line.cells[cell].x, line.cells[cell].y, static_cast<std::uint8_t>(level), 7})) << cell;
  }
}

// The slope the slope tool builds carries a train up onto the track one level higher: its pieces'
// routes and climbs agree with the direction the tool lays them in.
TEST_F(TransportFollow, TrainClimbsTheSlopeTheSlopeToolBuilds) {
  // The line's cells 8..11 are left free for the slope; from cell 12 it runs on at level 1.
  fx::TrackPainter paint(line.files);
  for (unsigned i = 8; i <= 20; ++i) {
    paint.put(line.cells[i], 0, sp::kNone);
    if (i >= 12) paint.put(line.cells[i], 1, sp::kRail);
  }
  line.train(0, 6, 1);
  Network net = line.network();
  GameState state;
  SlopeRequest req;
  req.variant = 2;  // climbing in direction 3, the line's direction
  req.x = line.cells[8].x;
  req.ys = line.cells[8].y;
  const SlopeResult built = slope_tool(net, state, req, true, true);
  ASSERT_TRUE(built.ok()) << int{built.refusal.a} << "/" << int{built.refusal.b};
  ASSERT_EQ(built.written, 4);

  Position p = head_of(net, 0);
  const std::vector<std::pair<unsigned, int>> up{{7, 0}, {8, 16}, {9, 32}, {10, 48}, {11, 64}, {12, 1}, {13, 1}};
  for (const auto& [cell, level] : up) {
    ASSERT_EQ(follow(net, 0, p, FollowMode::move), kFollowOk) << cell;
    EXPECT_EQ(p, (Position{line.cells[cell].x, line.cells[cell].y, static_cast<std::uint8_t>(level), 3})) << cell;
  }
}

TEST_F(TransportFollow, RailJunctionsTurnByTheTrainsBit) {
  fx::TrackPainter paint(line.files);
  paint.put(line.cells[12], 0, sp::kRailSwitch);
  paint.put(fx::step(line.cells[12], 4), 0, sp::kRailSouth);
  line.train(0, 11, 1);
  line.train(9, 3, 1);
  line.records.rail_junction(0, line.cells[12], 0, 1u << 9);  // only train 9 turns
  Network net = line.network();
  Position p = head_of(net, 0);
  EXPECT_EQ(follow(net, 0, p, FollowMode::move), kFollowOk);
  EXPECT_EQ(p.d, 3);
  EXPECT_EQ(ap_choice(net, line.cells[12].x, line.cells[12].y, 0, 0), 0);
  EXPECT_EQ(ap_choice(net, line.cells[12].x, line.cells[12].y, 0, 9), 1);
  EXPECT_EQ(ap_choice(net, line.cells[12].x, line.cells[12].y, 1, 9), -1);
  net.vehicles[9].cars[0] = net.vehicles[0].cars[0];
  net.vehicles[0].flags = 0;
  p = head_of(net, 9);
  EXPECT_EQ(follow(net, 9, p, FollowMode::move), kFollowOk);
  EXPECT_EQ(p.d, 4);  // 35 + 1 on a switch sprite below 88
  EXPECT_EQ(follow(net, 9, p, FollowMode::move), kFollowOk);
  EXPECT_EQ((Cell{p.x, p.y}), fx::step(line.cells[12], 4));
}

TEST_F(TransportFollow, BusesChooseAtRoadJunctions) {
  fx::TrackPainter paint(line.files);
  const auto road = fx::run({60, 10}, 3, 8);
  for (const Cell& c : road) paint.put(c, 0, sp::kRoad);
  paint.put(road[4], 0, sp::kRoadJunction);
  paint.put(fx::step(road[4], 5), 0, sp::kRoadSouthEast);
  line.records.vehicle(30, fx::model::kBus, {road[3]}, 3);
  line.records.vehicle(31, fx::model::kBus, {road[3]}, 3);  // the next cell is what counts
  line.records.road_junction(0, road[4], 0, 31, 0x04);  // field at bits 2..3 (35 and 6): 1, turn right
  const Network net = line.network();
  Position p = head_of(net, 30);  // no junction byte: straight on
  EXPECT_EQ(follow(net, 30, p, FollowMode::move), kFollowOk);
  EXPECT_EQ(p.d, 3);
  p = head_of(net, 31);
  EXPECT_EQ(follow(net, 31, p, FollowMode::move), kFollowOk);
  EXPECT_EQ(p.d, 5);
  EXPECT_TRUE(road_can_enter(net, road[4].x, road[4].y, 0, 5, 1));
  EXPECT_FALSE(road_can_enter(net, road[4].x, road[4].y, 0, 1, 1));
}

TEST(TransportStops, PlatformFieldsWithAndWithoutTheMask) {
  fx::Line line;
  line.records.station(0, line.cells[0], 0, 3, 0x000D);  // cell fields 1, 3, 0 (masked)
  Network net = line.network();
  auto car_at = [&](unsigned i, std::uint8_t level = 0) {
    return Car{static_cast<std::uint8_t>(line.cells[i].x), static_cast<std::uint8_t>(line.cells[i].y), level};
  };
  // Unmasked the byte reads 13, 6, 3, 1: cells 1, 2 and 4 are platform cells, cell 3 is skipped.
  EXPECT_EQ(train_station_at(net, car_at(1)), 0);
  EXPECT_EQ(train_station_at(net, car_at(2)), 0);
  EXPECT_EQ(train_station_at(net, car_at(3)), -1);
  EXPECT_EQ(train_station_at(net, car_at(4)), 0);
  EXPECT_EQ(train_station_at(net, car_at(5)), -1);
  EXPECT_EQ(train_station_at(net, car_at(1, 16)), -1);  // the whole level byte must match
  net.rules.fix.station_track_field = true;
  EXPECT_EQ(train_station_at(net, car_at(1)), 0);
  EXPECT_EQ(train_station_at(net, car_at(2)), -1);
  EXPECT_EQ(train_station_at(net, car_at(4)), -1);
  // Station B of the line is record 1 and is found after record 0.
  EXPECT_EQ(train_station_at(net, car_at(fx::Line::kPlatformB)), 1);

  line.records.bus_stop(0, line.cells[3], 2, 3);
  net = line.network();
  EXPECT_EQ(bus_stop_at(net, car_at(4, 2)), 0);
  EXPECT_EQ(bus_stop_at(net, car_at(4, 0)), -1);
  EXPECT_EQ(bus_stop_at(net, car_at(3, 2)), -1);
}

TEST(TransportSprites, CarSpriteCodes) {
  fx::Line line;
  fx::TrackPainter paint(line.files);
  paint.put(line.cells[12], 0, sp::kRailSwitch);
  paint.put(line.cells[14], 0, sp::kRailSlope);
  line.train(0, 12, 3);
  line.records.rail_junction(0, line.cells[12], 0, 1u);
  Network net = line.network();
  auto s = [](unsigned offset) { return static_cast<std::uint8_t>(fx::kCodeBase + (offset - kT40)); };
  // Plain rail: kT40 + (t & 15). The switch entered with the train's junction bit: kT74 + (t & 7).
  EXPECT_EQ(car_sprite_code(net, 0, 1, false), s(kT40 + (sp::kRail & 15)));
  EXPECT_EQ(car_sprite_code(net, 0, 0, false), s(kT74 + (sp::kRailSwitch & 7)));
  net.ap[3] = 0;
  EXPECT_EQ(car_sprite_code(net, 0, 0, false), s(kT40 + (sp::kRailSwitch & 7)));
  // A car on a slope gets the slope fix-up unless the codes follow a reversal.
  auto& car = net.vehicles[0].cars[2];
  car = Car{static_cast<std::uint8_t>(line.cells[14].x), static_cast<std::uint8_t>(line.cells[14].y), 16};
  net.vehicles[0].dirs[2] = 7;  // e = 0: the slope row has no way there, so the code is 0 before the fix-up
  EXPECT_EQ(car_sprite_code(net, 0, 2, false), 4 + sp::kRailSlope - 104);
  EXPECT_EQ(car_sprite_code(net, 0, 2, true), 0);
  // Goods wagons show their load.
  net.vehicles[0].model = fx::model::kGoods;
  net.vehicles[0].load = 1;
  EXPECT_EQ(car_sprite_code(net, 0, 1, false), (s(kT40 + (sp::kRail & 15)) & 15) | 48);
  net.vehicles[0].load = 0;
  EXPECT_EQ(car_sprite_code(net, 0, 1, false), (s(kT40 + (sp::kRail & 15)) & 15) | 32);
  EXPECT_EQ(car_sprite_code(net, 62, 0, false), 0);
}

TEST(TransportSprites, ReversingTwiceRestoresTheTrain) {
  fx::Line line;
  line.train(0, 12, 4);
  Network net = line.network();
  net.vehicles[0].dirs = {3, 3, 3, 5, 1, 2};
  const Vehicle before = net.vehicles[0];
  reverse(net, 0);
  const Vehicle& once = net.vehicles[0];
  EXPECT_EQ(once.cars[0], before.cars[3]);
  EXPECT_EQ(once.cars[3], before.cars[0]);
  EXPECT_EQ(once.dirs, (std::array<std::uint8_t, 6>{5, 1, 7, 7, 7, 6}));
  EXPECT_EQ(once.flags & Vehicle::kReversed, Vehicle::kReversed);
  reverse(net, 0);
  EXPECT_EQ(net.vehicles[0].cars, before.cars);
  EXPECT_EQ(net.vehicles[0].dirs, before.dirs);
  EXPECT_EQ(net.vehicles[0].flags, before.flags);
  EXPECT_EQ(net.counters.reversals, 2u);
}

TEST(TransportSprites, ReversalSpritesFollowTheFix) {
  fx::Line line;
  fx::TrackPainter paint(line.files);
  paint.put(line.cells[12], 0, sp::kRailSlope);
  line.train(0, 12, 1);
  Network net = line.network();
  net.vehicles[0].cars[0].level = 16;
  Network fixed = net;
  fixed.rules.fix.reversal_sprites = true;
  reverse(net, 0);
  reverse(fixed, 0);
  // After the turn the car faces 7: e = 0 has no way on the slope, so only the fix-up shows.
  EXPECT_EQ(net.vehicles[0].sprite_codes[0], 0);
  EXPECT_EQ(fixed.vehicles[0].sprite_codes[0], 4 + sp::kRailSlope - 104);
}

TEST(TransportTableReads, OutOfWindowReadsAreLoggedOncePerKind) {
  Tables t = kit_tables();
  t.set_u8(kTrackKinds + 200, 1);  // a rail sprite whose route row lies past the loaded tables
  detail::reset_read_warnings();
  vlk::testing::LogCapture log;
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(route_next(t, 0, 200, i % 8), 0);
  EXPECT_EQ(log.count("route table read at DGROUP offset"), 1u);
  EXPECT_FALSE(saw(log, "Tables: DGROUP offset"));
  t.set_u8(kTrackKinds + 230, 4);
  for (int i = 0; i < 100; ++i) (void)slope_sign(t, 4, 230, 3);
  EXPECT_EQ(log.count("slope signs read at DGROUP offset"), 1u);
}

}  // namespace
}  // namespace vlk::sim::transport
