/*
 * Checks the rules for vehicles, their schedules and the two super projects, then runs the
 * validator on moving networks and on random records. Vehicles and projects are built by small
 * factories and put into fixed slots, because the slot decides which models fit and which project
 * a train belongs to. Defects are planted one at a time, and full message lists are compared where
 * side effects of other rules matter. The simulated networks work the other way round: vehicles
 * that the simulation moves itself must not trigger the vehicle rules.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <vlk/core/format.hpp>
#include <vlk/editor/validate.hpp>
#include <vlk/save/av_codec.hpp>
#include <vlk/sim/currency.hpp>
#include <vlk/sim/game_fixtures.hpp>
#include <vlk/sim/transport/route.hpp>
#include <vlk/sim/transport/super_projects.hpp>
#include <vlk/sim/transport_fixtures.hpp>

#include "validate_kit.hpp"

namespace vlk::editor {
namespace {

using sim::transport::Cell;
using sim::transport::MapLayers;
using sim::transport::Vehicle;
using testkit::describe;
using testkit::messages;
using testkit::of_rule;
using testkit::TestMap;

struct At {
  std::uint8_t x;
  std::uint8_t y;
  std::uint8_t level = 0;
};

// Builds a running vehicle that counts as on the map unless other flags are given. cars_n takes
// the full length of the list, while the copy stops at the capacity of v.cars.
Vehicle vehicle(std::uint8_t model, const std::vector<At>& cars, std::uint8_t flags = Vehicle::kOnMap) {
  Vehicle v;
  v.flags = flags;
  v.model = model;
  v.cars_n = static_cast<std::uint8_t>(cars.size());
  for (std::size_t i = 0; i < cars.size() && i < v.cars.size(); ++i) v.cars[i] = {cars[i].x, cars[i].y, cars[i].level};
  v.state = sim::transport::VehicleState::running;
  return v;
}

// Each failing row breaks one field and keeps the others valid, so exactly one message is due.
// Models 42, 54 and 52 fit slots 29, 51 and 55, whereas model 43 is refused in slot 0 and model 1
// in slot 50. Five cars and states 0 and 6 are the accepted limits.
TEST(ValidateVehicles, RecordFieldsMustFitTheSlot) {
  struct Case {
    unsigned slot;
    std::uint8_t model;
    std::uint8_t cars;
    std::uint8_t state;
    std::uint8_t name_end;
    const char* message;  // null: no record finding
  };
  const std::array<Case, 9> cases{{
      {0, 43, 1, 2, 0, "slot 0: model 43 does not fit the slot"},
      {30, 5, 1, 2, 0, "slot 30: model 5 does not fit the slot"},
      {50, 1, 1, 2, 0, "slot 50: model 1 does not fit the slot"},
      {55, 52, 1, 2, 0, nullptr},
      {29, 42, 5, 6, 0, nullptr},
      {51, 54, 5, 0, 0, nullptr},
      {2, 1, 6, 2, 0, "slot 2: 6 cars (1..5)"},
      {2, 1, 2, 7, 0, "slot 2: state 7 (0..6)"},
      {2, 1, 2, 2, 'A', "slot 2: the name is not NUL-terminated"},
  }};
  for (const Case& c : cases) {
    TestMap m;
    // With flags 0 the vehicle is off the map, so its position (200, 200) is not examined. The
    // count, state and name end are then overwritten with the row's values.
    Vehicle v = vehicle(c.model, {{200, 200}}, 0);  // off the map: records only
    v.cars_n = c.cars;
    v.state = static_cast<sim::transport::VehicleState>(c.state);
    v.name.back() = c.name_end;
    m.net.vehicles[c.slot] = v;
    // The filter matters for slot 55, which is an extra bus slot and draws a warning of its own
    // rule.
    const std::vector<Finding> found = of_rule(m.run(), "F-VEHICLE-RECORD");
    if (c.message == nullptr) {
      EXPECT_TRUE(found.empty()) << describe(found);
    } else {
      EXPECT_EQ(messages(found), (std::vector<std::string>{c.message}));
    }
  }
}

// A car count of 0 is reported, but the first car still occupies its cell, so the overlap with
// slot 1 is found as well.
TEST(ValidateVehicles, NoCarsStillPlacesTheFirstCar) {
  TestMap m;
  Vehicle empty = vehicle(1, {{10, 10}});
  empty.cars_n = 0;
  m.net.vehicles[0] = empty;
  m.net.vehicles[1] = vehicle(1, {{10, 10}});
  const std::vector<Finding> found = m.run();
  EXPECT_EQ(messages(of_rule(found, "F-VEHICLE-RECORD")), (std::vector<std::string>{"slot 0: 0 cars (1..5)"}));
  EXPECT_EQ(messages(of_rule(found, "F-VEHICLE-OVERLAP")),
            (std::vector<std::string>{"slots 0 and 1 share the cell (10, 10)"}));
}

// Overlap is a matter between slots. Cars 0 and 1 of slot 3 share (20, 20) without a finding, and
// only (20, 21), shared with slot 31, is reported.
TEST(ValidateVehicles, SharedCellsNameTheLowerSlotFirst) {
  TestMap m;
  m.net.vehicles[3] = vehicle(1, {{20, 20}, {20, 20}, {20, 21}});  // two cars on one cell: no overlap
  m.net.vehicles[31] = vehicle(43, {{20, 21}});
  const std::vector<Finding> found = of_rule(m.run(), "F-VEHICLE-OVERLAP");
  ASSERT_EQ(messages(found), (std::vector<std::string>{"slots 3 and 31 share the cell (20, 21)"}));
  EXPECT_EQ(found[0].x, 20);
  EXPECT_EQ(found[0].y, 21);
}

TEST(ValidateVehicles, VehiclesOffTheMapGetNoCellPieceOrChainFinding) {
  sim::fixtures::Line line;
  sim::transport::Network net = line.network();
  TestMap m;
  // The whole network is replaced by the line's, including map and tables, so the rail pieces
  // under the cars are the fixture's. This has to happen before slot 4 is filled.
  m.net = net;
  // Car 1 far from car 0, car 2 outside the map, every car on a piece a bus cannot leave.
  const auto at = [&](std::size_t i) {
    return At{static_cast<std::uint8_t>(line.cells[i].x), static_cast<std::uint8_t>(line.cells[i].y)};
  };
  const std::vector<At> cars{at(20), at(2), {130, 5}};
  // 0x09 has the on-map bit 0x01 set together with 0x08, and the vehicle is still left out of the
  // cell, piece and chain checks. The record check runs in either case, which is why the model
  // that does not fit slot 4 is reported every time.
  for (const std::uint8_t flags : {std::uint8_t{0x00}, std::uint8_t{0x09}}) {
    m.net.vehicles[4] = vehicle(43, cars, flags);
    const std::vector<Finding> found = m.run(ValidateOptions{true});
    EXPECT_EQ(messages(of_rule(found, "F-VEHICLE-RECORD")),
              (std::vector<std::string>{"slot 4: model 43 does not fit the slot"}));
    for (const char* rule : {"F-VEHICLE-CELL", "F-VEHICLE-PIECE", "F-VEHICLE-CHAIN"})
      EXPECT_TRUE(of_rule(found, rule).empty()) << rule << "\n" << describe(found);
  }
  // With the plain on-map flag all three checks apply. Car 2 at (130, 5) gets the cell finding and
  // then takes no part in the others: two piece findings remain for cars 0 and 1, and the one
  // chain finding is between those two.
  m.net.vehicles[4] = vehicle(43, cars, Vehicle::kOnMap);
  const std::vector<Finding> found = m.run(ValidateOptions{true});
  EXPECT_EQ(messages(of_rule(found, "F-VEHICLE-CELL")),
            (std::vector<std::string>{"slot 4: car 2 at (130, 5) is outside the map"}));
  EXPECT_EQ(of_rule(found, "F-VEHICLE-PIECE").size(), 2u) << describe(found);
  EXPECT_EQ(messages(of_rule(found, "F-VEHICLE-CHAIN")),
            (std::vector<std::string>{fmt::format("slot 4: car 1 at ({}, {}) is no neighbour of car 0 at ({}, {})",
                                                  line.cells[2].x, line.cells[2].y, line.cells[20].x, line.cells[20].y)}));
}

// Flag bit 5 (0x20) must be set for models 33..42 and clear for the rest. Model 35 with 0x01 lacks
// it and model 12 with 0x21 has it wrongly; with the flags swapped both pass. The bus, model 43,
// goes into slot 33, since slot 5 holds trains.
TEST(ValidateVehicles, FreightBitFollowsTheModel) {
  struct Case {
    std::uint8_t model;
    std::uint8_t flags;
    bool reported;
  };
  for (const Case& c : {Case{35, 0x01, true}, Case{12, 0x21, true}, Case{35, 0x21, false}, Case{12, 0x01, false},
                        Case{43, 0x20, true}}) {
    TestMap m;
    const unsigned slot = c.model == 43 ? 33 : 5;
    m.net.vehicles[slot] = vehicle(c.model, {{9, 9}}, c.flags);
    const std::vector<Finding> found = of_rule(m.run(), "B-VEHICLE-FLAGS");
    if (!c.reported) {
      EXPECT_TRUE(found.empty()) << describe(found);
      continue;
    }
    EXPECT_EQ(messages(found), (std::vector<std::string>{fmt::format(
                                   "slot {}: model {} with flags {:#04x} (bit 5 is the freight bit of models 33..42)",
                                   slot, c.model, c.flags)}));
  }
}

// Nibbles 12 and 13 are reported, 14 and 15 are not. The schedules of slots 1 and 2 refer to
// stations (AS) and those of 31 and 52 to bus stops (SB). The vehicles have flags 0, so schedules
// are examined for vehicles off the map too. Record 1 at x 200 has no cell, which puts its
// findings ahead of those for record 0.
TEST(ValidateVehicles, DepartureNibbles12And13AreReported) {
  TestMap m;
  sim::transport::Network& net = m.net;
  for (const auto& [i, x, y] : std::array<std::array<std::uint8_t, 3>, 2>{{{0, 10, 10}, {1, 200, 3}}}) {
    net.stations.set_byte(i, 0, x);
    net.stations.set_byte(i, 1, y);
    net.bus_stops.set_byte(i, 0, x);
    net.bus_stops.set_byte(i, 1, y);
  }
  net.stations.set_byte(3, 0, 50);  // after the free record 2: not examined
  net.vehicles[1] = vehicle(1, {{1, 1}}, 0);
  net.vehicles[2] = vehicle(1, {{1, 1}}, 0);
  net.vehicles[31] = vehicle(43, {{1, 1}}, 0);
  net.vehicles[52] = vehicle(43, {{1, 1}}, 0);
  ASSERT_TRUE(sim::transport::set_stop_fields(net, 1, 0, -1, 12, -1));
  ASSERT_TRUE(sim::transport::set_stop_fields(net, 1, 1, -1, 13, -1));
  ASSERT_TRUE(sim::transport::set_stop_fields(net, 2, 0, -1, 14, -1));
  ASSERT_TRUE(sim::transport::set_stop_fields(net, 2, 1, -1, 15, -1));
  ASSERT_TRUE(sim::transport::set_stop_fields(net, 1, 3, -1, 12, -1));
  ASSERT_TRUE(sim::transport::set_stop_fields(net, 31, 0, -1, 13, -1));
  ASSERT_TRUE(sim::transport::set_stop_fields(net, 52, 1, -1, 12, -1));
  const std::vector<Finding> found = of_rule(m.run(), "B-SCHEDULE-DEPARTURE");
  EXPECT_EQ(messages(found), (std::vector<std::string>{"AS record 1: slot 1 has departure nibble 13",
                                                       "SB record 1: slot 52 has departure nibble 12",
                                                       "AS record 0: slot 1 has departure nibble 12",
                                                       "SB record 0: slot 31 has departure nibble 13"}));
  EXPECT_FALSE(found[0].has_cell());
  EXPECT_EQ(found[2].x, 10);
  EXPECT_EQ(found[2].severity, Severity::warning);
}

// The extra buses start after the project slots 50 and 51, so their number is the slot less 31:
// slot 52 is bus 21 and slot 61 is bus 30. Comparing the unfiltered list shows that these records
// are otherwise valid.
TEST(ValidateVehicles, ExtraBusesAreRemakeOnly) {
  TestMap m;
  m.net.vehicles[52] = vehicle(43, {{1, 1}}, 0);
  m.net.vehicles[61] = vehicle(52, {{1, 2}}, 0);
  const std::vector<Finding> found = m.run();
  EXPECT_EQ(messages(found),
            (std::vector<std::string>{"slot 52 (bus 21) is not part of the original map format: a MAPnn export drops it",
                                      "slot 61 (bus 30) is not part of the original map format: a MAPnn export drops it"}))
      << describe(found);
  for (const Finding& f : found) EXPECT_EQ(f.severity, Severity::warning);
}

// The validation input of a fixture network, with the blank map's AV.DAT.
std::vector<Finding> validate_network(const sim::transport::Network& net, const sim::GameState* state = nullptr) {
  TestMap m;
  // City takes the network by non-const reference, hence the cast. The city's own data stays at
  // its defaults; a given game state only replaces the one in the AV image, where the project
  // checks look.
  sim::city::City city(const_cast<sim::transport::Network&>(net));
  if (state != nullptr) m.av.state = *state;
  // The two equal hashes describe a document unchanged since it was opened, and the option turns
  // on the checks that read the program file's tables.
  return validate(ValidationInput{net, city, m.av, m.info, Origin::blank, "", "h", "h"}, ValidateOptions{true});
}

TEST(ValidateVehicles, CarsOnTheSyntheticTrackPassAndMovedCarsAreCaught) {
  sim::fixtures::Line line;
  // The train is added before network() is taken from the line. It has car 0 on cell 10, car 1 on
  // cell 9 and car 2 on cell 8.
  line.train(0, 10, 3);
  sim::transport::Network net = line.network();
  std::vector<Finding> found = validate_network(net);
  EXPECT_TRUE(of_rule(found, "F-VEHICLE-PIECE").empty() && of_rule(found, "F-VEHICLE-CHAIN").empty())
      << describe(found);

  // Car 2 two cells behind car 1; a bus on the rail.
  net.vehicles[0].cars[2] = {static_cast<std::uint8_t>(line.cells[7].x), static_cast<std::uint8_t>(line.cells[7].y), 0};
  net.vehicles[30] = vehicle(43, {{static_cast<std::uint8_t>(line.cells[20].x), static_cast<std::uint8_t>(line.cells[20].y)}});
  found = validate_network(net);
  EXPECT_EQ(messages(of_rule(found, "F-VEHICLE-CHAIN")),
            (std::vector<std::string>{fmt::format("slot 0: car 2 at ({}, {}) is no neighbour of car 1 at ({}, {})",
                                                  line.cells[7].x, line.cells[7].y, line.cells[9].x, line.cells[9].y)}));
  EXPECT_EQ(messages(of_rule(found, "F-VEHICLE-PIECE")),
            (std::vector<std::string>{"slot 30 (model 43, class 1): car 0 at L0 stands on piece 0x0a (kind 1)"}));
}

// The network is checked before any movement, after 5000 steps and after 10000; the third run of
// 5000 only adds to the move counter.
TEST(ValidateVehicles, BusyNetworkAndFixtureGameKeepTheirCarsValidWhileRunning) {
  sim::transport::Network net = sim::fixtures::busy_network();
  sim::GameState state;
  for (int round = 0; round < 3; ++round) {
    const std::vector<Finding> found = validate_network(net);
    for (const char* rule : {"F-VEHICLE-RECORD", "F-VEHICLE-CELL", "F-VEHICLE-OVERLAP", "F-VEHICLE-PIECE",
                             "F-VEHICLE-CHAIN", "F-TRACK-KIND", "B-JUNCTION-RECORD"})
      EXPECT_TRUE(of_rule(found, rule).empty()) << rule << " round " << round << "\n" << describe(found);
    // The busy network draws stations with the kit's track piece 0x4b and bus stops without a sprite.
    EXPECT_EQ(of_rule(found, "F-STOP-PIECE").size(), 100u);
    sim::fixtures::run_vehicles(net, state, 5000);
  }
  // A standing network would satisfy the rules without proving anything, so a minimum number of
  // moves is required here and for the fixture game below.
  EXPECT_GT(net.counters.moves, 1000u);

  const auto game = sim::fixtures::make_fixture_game(1);
  game->run(20000);
  const std::vector<Finding> found = validate_network(game->net, &game->state);
  for (const char* rule : {"F-VEHICLE-PIECE", "F-VEHICLE-CHAIN", "F-VEHICLE-OVERLAP", "F-TRACK-KIND", "F-PROJECT-TRAIN",
                           "F-STOP-PIECE"})
    EXPECT_TRUE(of_rule(found, rule).empty()) << rule << "\n" << describe(found);
  EXPECT_GT(game->net.counters.moves, 100u);
}

// ---- super projects ----

sim::SuperProject project(std::int16_t state, std::int16_t flag, std::int16_t level, std::int16_t px, std::int16_t py,
                          Cell head) {
  sim::SuperProject p;
  p.state = state;
  p.flag = flag;
  p.level = level;
  p.px = px;
  p.py = py;
  p.hx = static_cast<std::int16_t>(head.x);
  p.hy = static_cast<std::int16_t>(head.y);
  return p;
}

// Project 0 owns slot 50 and project 1 owns slot 51. A finished project (state 2) needs its train
// on the map: model 53 with flags 0x00 is reported and with 0x01 it passes. State 1 must not have
// a train yet. Findings are placed at the project's head, here (40, 6).
TEST(ValidateProjects, TrainSlotFollowsTheProjectState) {
  TestMap m;
  m.av.state.super_projects[0] = project(2, 0, 3, 40, 0, {40, 6});
  m.net.vehicles[50] = vehicle(53, {{40, 6, 4}}, 0);
  std::vector<Finding> found = of_rule(m.run(), "F-PROJECT-TRAIN");
  ASSERT_EQ(messages(found), (std::vector<std::string>{"HGV state 2: slot 50 holds model 53 (flags 0x00)"}));
  EXPECT_EQ(found[0].x, 40);
  EXPECT_EQ(found[0].y, 6);
  m.net.vehicles[50].flags = Vehicle::kOnMap;
  EXPECT_TRUE(of_rule(m.run(), "F-PROJECT-TRAIN").empty());
  m.av.state.super_projects[0].state = 1;
  EXPECT_EQ(messages(of_rule(m.run(), "F-PROJECT-TRAIN")),
            (std::vector<std::string>{"HGV state 1: slot 50 holds model 53 (flags 0x01)"}));
  // Emptying slot 50 settles the first project, which is still in state 1. Project 1 is now
  // finished with an empty slot 51, and that shows as model 0.
  m.net.vehicles[50] = Vehicle{};
  m.av.state.super_projects[1].state = 2;
  EXPECT_EQ(messages(of_rule(m.run(), "F-PROJECT-TRAIN")),
            (std::vector<std::string>{"Schwebebahn state 2: slot 51 holds model 0 (flags 0x00)"}));
}

// In state 0 flag and level are judged as a pair: 0 with -1, 1 with 0 and 0 with 4 pass, while 0
// with 2, 2 with -1 and -1 with 3 do not. A project in this state has no cell yet, so its findings
// have none either.
TEST(ValidateProjects, PickedProjectWords) {
  struct Case {
    std::int16_t flag;
    std::int16_t level;
    const char* message;
  };
  for (const Case& c : {Case{0, -1, nullptr}, Case{1, 0, nullptr}, Case{0, 4, nullptr}, Case{0, 2, "HGV: flag 0 L 2"},
                        Case{2, -1, "HGV: flag 2 L -1"}, Case{-1, 3, "HGV: flag -1 L 3"}}) {
    TestMap m;
    m.av.state.super_projects[0] = project(0, c.flag, c.level, 40, 0, {40, 6});
    const std::vector<Finding> found = m.run();
    if (c.message == nullptr) {
      EXPECT_TRUE(found.empty()) << describe(found);
      continue;
    }
    ASSERT_EQ(messages(found), (std::vector<std::string>{c.message}));
    EXPECT_FALSE(found[0].has_cell());
  }
  TestMap m;
  m.av.state.super_projects[0] = project(0, 0, 3, 40, 0, {40, 6});
  m.av.state.super_projects[0].lines = {20000, 20000, 0, 0, 0};
  const std::int32_t total =
      sim::transport::project_total(0, m.av.state.super_projects[0], false, sim::Currency::dm);
  // The case depends on the total being negative, so this is asserted first. The expected message
  // then uses the value from project_total, which the validator has to match.
  ASSERT_LT(total, 0);
  EXPECT_EQ(messages(m.run()),
            (std::vector<std::string>{fmt::format("HGV: total {} units (lines 20000, 20000, 0, 0, 0)", total)}));
  // The total of the lines is still negative, but an unknown state is reported alone and ends the
  // checks of that project.
  m.av.state.super_projects[0].state = 5;
  EXPECT_EQ(messages(m.run()), (std::vector<std::string>{"HGV: state 5 (0..2)"}));
}

// The pick point P is checked first. With (5, 5) the start itself is not valid, so no line can be
// followed and the head is not judged against one.
TEST(ValidateProjects, AcceptedProjectsNeedAValidStartAndAHeadOnTheLine) {
  TestMap m;
  m.av.state.super_projects[0] = project(1, 0, 3, 5, 5, {5, 11});
  std::vector<Finding> found = m.run();
  ASSERT_EQ(messages(found), (std::vector<std::string>{"HGV state 1: flag 0 L 3 P (5, 5)"}));
  EXPECT_EQ(found[0].x, 5);
  EXPECT_EQ(found[0].y, 11);

  // The head two cells behind the start, against the line's direction 3.
  const sim::transport::Tables& tables = m.net.tables;
  // Direction 7 is the opposite of 3, so two steps lead to a cell behind the start. Following the
  // line forward from (40, 6) does not reach it.
  const Cell back1 = sim::transport::neighbour(tables, 40, 6, 7);
  const Cell back2 = sim::transport::neighbour(tables, back1.x, back1.y, 7);
  m.av.state.super_projects[0] = project(1, 0, 3, 40, 0, back2);
  EXPECT_EQ(messages(m.run()),
            (std::vector<std::string>{fmt::format("HGV: head ({}, {}) is not on the line from (40, 6) in direction 3",
                                                  back2.x, back2.y)}));
}

// Walks one project through construction and completion, each stage adding what the previous
// finding asked for. While under construction, the cells before the head need a piece on level 4:
// cells 0 and 2 are reported, cell 1 has one, and cell 3 is the head and is not checked. A portal
// at the start belongs to a finished line, so in state 1 it is reported, and in state 2 one is
// needed at both ends.
TEST(ValidateProjects, LineCellsPortalsAndDuplicates) {
  TestMap m;
  const sim::transport::Tables& tables = m.net.tables;
  // Cell 0 is the start that P (40, 0) leads to, and each further cell is one step in direction 3,
  // the direction of flag 0.
  std::vector<Cell> line{{40, 6}};
  for (int i = 0; i < 3; ++i) line.push_back(sim::transport::neighbour(tables, line.back().x, line.back().y, 3));
  m.av.state.super_projects[0] = project(1, 0, 3, 40, 0, line[3]);
  ASSERT_TRUE(m.map().set_track_sprite(line[1].x, line[1].y, 4, 0x46));
  m.map().recount();
  std::vector<Finding> found = of_rule(m.run(), "B-PROJECT-LINE");
  EXPECT_EQ(messages(found), (std::vector<std::string>{"HGV: no piece on level 4 of line cell 0",
                                                       "HGV: no piece on level 4 of line cell 2"}));
  EXPECT_EQ(found[1].x, line[2].x);
  EXPECT_EQ(found[1].y, line[2].y);

  ASSERT_TRUE(m.map().set_track_sprite(40, 6, 4, 0x08));
  ASSERT_TRUE(m.map().set_track_sprite(line[2].x, line[2].y, 4, 0x46));
  m.map().recount();
  EXPECT_EQ(messages(of_rule(m.run(), "B-PROJECT-LINE")),
            (std::vector<std::string>{"HGV under construction: a portal at the start"}));

  m.av.state.super_projects[0].state = 2;
  // A finished project also needs its train in slot 50. It is put on the end cell so that the
  // unfiltered run further down can come back empty.
  m.net.vehicles[50] = vehicle(53, {{static_cast<std::uint8_t>(line[3].x), static_cast<std::uint8_t>(line[3].y), 4}});
  EXPECT_EQ(messages(of_rule(m.run(), "B-PROJECT-LINE")),
            (std::vector<std::string>{"HGV finished: portals 0x08 missing at the ends"}));
  ASSERT_TRUE(m.map().set_track_sprite(line[3].x, line[3].y, 4, 0x08));
  m.map().recount();
  // The run is unfiltered, so the two portals must not draw B-PORTAL-EDGE and the train must fit
  // its slot as well.
  EXPECT_TRUE(m.run().empty()) << describe(m.run());

  // The second project accepted from the same pick point and direction.
  m.av.state.super_projects[1] = project(1, 0, 3, 40, 0, {40, 6});
  found = of_rule(m.run(), "B-PROJECT-DUPLICATE");
  ASSERT_EQ(messages(found), (std::vector<std::string>{"both projects start at P (40, 0) with flag 0"}));
  EXPECT_EQ(found[0].x, 40);
  EXPECT_EQ(found[0].y, 6);
}

// The head is still at the start, so the next step goes to the neighbour in direction 3. A
// non-zero MA byte there is enough to block it.
TEST(ValidateProjects, BlockedBuildStepIsReportedWithoutChangingTheMap) {
  TestMap m;
  // The blank map's ground lies on level 3: a guideway on level 4 is free to go on.
  m.av.state.super_projects[0] = project(1, 0, 4, 40, 0, {40, 6});
  EXPECT_TRUE(m.run().empty()) << describe(m.run());
  const Cell next = sim::transport::neighbour(m.net.tables, 40, 6, 3);
  m.map().ma[MapLayers::index(next.x, next.y)] = 1;
  const sim::transport::Network before = m.net;
  // The result is filtered because the planted MA byte has no tower and also draws B-MA-NO-TOWER.
  const std::vector<Finding> found = of_rule(m.run(), "B-PROJECT-STALL");
  ASSERT_EQ(messages(found), (std::vector<std::string>{
                                 "HGV: the build step after (40, 6) is blocked now (at the start: for good unless cleared)"}));
  EXPECT_EQ(found[0].x, 40);
  EXPECT_EQ(found[0].y, 6);
  // The snapshot was taken after the obstacle was planted, so it differs from the network now only
  // if the validator itself wrote to it.
  EXPECT_TRUE(sim::fixtures::same_network(m.net, before));
}

// The same stall, but reached through a document built from file images. The project goes into the
// AV file by decoding and encoding it, and the obstacle is a single byte of the MA file, which has
// one byte per cell at the index of the layer. Hash, files and network are then compared, so a
// change in any of these views would be noticed.
TEST(ValidateProjects, StalledProjectLeavesTheDocumentAsItWas) {
  const auto blank = Document::create_blank(testkit::game_tables(), 1, "STALL");
  save::SaveSet set(save::SetKind::map);
  for (std::size_t slot = 0; slot < save::kMapFileCount; ++slot)
    set.file(static_cast<save::SaveFile>(slot)) = blank->files()[slot];
  save::AvImage av = save::decode_av(set.file(save::SaveFile::av));
  av.state.super_projects[0] = project(1, 0, 4, 40, 0, {40, 6});
  set.file(save::SaveFile::av) = save::encode_av(av, save::AvWriteMode::preserve);
  const Cell next = sim::transport::neighbour(blank->network().tables, 40, 6, 3);
  set.file(save::SaveFile::ma)[MapLayers::index(next.x, next.y)] = 1;
  const auto doc = Document::open_set(std::move(set), testkit::game_tables(), "stall", save::Json::object());
  const std::string hash = doc->state_hash();
  const FileImage files = doc->files();
  const sim::transport::Network net = doc->network();
  const std::vector<Finding> found = validate(*doc, ValidateOptions{true});
  EXPECT_EQ(of_rule(found, "B-PROJECT-STALL").size(), 1u) << describe(found);
  EXPECT_EQ(doc->state_hash(), hash);
  EXPECT_EQ(doc->files(), files);
  EXPECT_TRUE(sim::fixtures::same_network(doc->network(), net));
}

// ---- robustness ----

TEST(ValidateRecords, RandomRecordFilesGiveWellFormedFindingsAndStayUnchanged) {
  for (const std::uint32_t seed : {11u, 12u, 13u, 14u}) {
    TestMap m;
    // The random vehicles need real tables for the piece and neighbour checks. Each of the five
    // record files gets its own seed, so that no file repeats the bytes of another.
    m.net.tables = sim::fixtures::transport_tables();
    ASSERT_TRUE(m.net.load_records(sim::fixtures::random_bytes(3328, seed), sim::fixtures::random_bytes(3600, seed + 100),
                                   sim::fixtures::random_bytes(2080, seed + 200), sim::fixtures::random_bytes(700, seed + 300),
                                   sim::fixtures::random_bytes(3450, seed + 400)));
    std::mt19937 rng(seed);
    for (sim::SuperProject& p : m.av.state.super_projects) {
      // The ranges go a little past the valid ones: state 3, level 2, rows -2 and -1 and columns
      // from 128 to 139 all occur next to valid values. The lines take the full 16-bit range, so
      // totals may be of either sign.
      p = project(static_cast<std::int16_t>(rng() % 4), static_cast<std::int16_t>(rng() % 3),
                  static_cast<std::int16_t>(rng() % 6) - 1, static_cast<std::int16_t>(rng() % 140),
                  static_cast<std::int16_t>(rng() % 130) - 2, {static_cast<int>(rng() % 140), static_cast<int>(rng() % 140)});
      for (std::int16_t& line : p.lines) line = static_cast<std::int16_t>(rng());
    }
    const std::vector<std::uint8_t> records = sim::fixtures::dump_records(m.net);
    const std::vector<std::uint8_t> map = sim::fixtures::dump_map(m.net.map);
    std::vector<Finding> found;
    EXPECT_NO_THROW(found = m.run(ValidateOptions{true}));
    EXPECT_FALSE(found.empty());
    for (const Finding& f : found) {
      EXPECT_NE(find_rule(f.rule), nullptr) << f.rule;
      // A finding has either no cell, with both coordinates -1, or a cell on the map. One valid
      // coordinate next to a -1 fails, as does an unchecked record position such as 200.
      const bool none = f.x == -1 && f.y == -1;
      const bool cell = f.x >= 0 && f.x <= 127 && f.y >= 0 && f.y <= 127;
      EXPECT_TRUE(none || cell) << f.rule << " " << f.x << "," << f.y << " " << f.message;
    }
    // Both dumps were taken after the random data was loaded, so they show any write the validator
    // makes to the records or the map, also while it tries a project's next build step.
    EXPECT_EQ(sim::fixtures::dump_records(m.net), records);
    EXPECT_EQ(sim::fixtures::dump_map(m.net.map), map);
  }
}

}  // namespace
}  // namespace vlk::editor
