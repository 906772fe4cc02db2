#include <gtest/gtest.h>

#include <vlk/sim/city/building_tool.hpp>
#include <vlk/sim/city/footprints.hpp>
#include <vlk/sim/city/map_access.hpp>
#include <vlk/sim/city/reservations.hpp>
#include <vlk/sim/city_fixtures.hpp>

#include <vlk/testing/support.hpp>

namespace vlk::sim::city {
namespace {

using fixtures::saw;
using Site = fixtures::BuildingSite;
using transport::Cell;
using transport::Message;
namespace cs = fixtures::city_sprite;

constexpr int kLevel = 3;
constexpr Cell kAt{40, 40};  // screen cell; the anchor is (40, 46) at level 3
constexpr Cell kAnchor{40, 46};

BuildingRequest request(int tool, int variant, Cell screen = kAt) {
  BuildingRequest r;
  r.tool = tool;
  r.variant = variant;
  r.x = screen.x;
  r.ys = screen.y;
  r.view_level = kLevel;
  return r;
}

Cell screen_of(Cell map_cell, int level = kLevel) { return {map_cell.x, map_cell.y - 2 * level}; }

constexpr BuildingKind kFactory{168, BuildingClass::pieces};  // tool 10 variant 0: 2 x 2 cells

// ---- reserving ----

TEST(ReserveBuilding, ReservesOwnLandFreeOfChargeAndHoldsItsCells) {
  Site s;
  const transport::MapLayers map_before = s.net.map;
  const BuildingResult dry = reserve_building(s.city, s.state, request(10, 0), false);
  ASSERT_TRUE(dry.ok()) << dry.code;
  EXPECT_TRUE(s.city.state.reservations.empty());  // without apply nothing is kept

  const BuildingResult r = reserve_building(s.city, s.state, request(10, 0), true);
  ASSERT_TRUE(r.ok()) << r.code;
  EXPECT_TRUE(r.valid);
  EXPECT_EQ(r.build, 0);
  EXPECT_EQ(r.land, 0);
  EXPECT_EQ(r.materials, 0);
  EXPECT_EQ(r.booked, 0);
  ASSERT_EQ(s.city.state.reservations.size(), 1u);
  const Reservation& kept = s.city.state.reservations[0];
  EXPECT_EQ(kept.tool, 10);
  EXPECT_EQ(kept.x, kAt.x);
  EXPECT_EQ(kept.ys, kAt.y);
  EXPECT_EQ(kept.level, kLevel);
  EXPECT_EQ(kept.cells, area_cells(s.city, kFactory, kAnchor));
  EXPECT_TRUE(s.city.state.reservations_used);
  EXPECT_EQ(s.state.cash, Site::kCash);
  EXPECT_EQ(s.net.map, map_before);
  EXPECT_EQ(s.city.state.tool_area_w, 1);  // the dry run ran on a copy
  EXPECT_EQ(s.pile(), 0xFE);
}

TEST(ReserveBuilding, LandThatIsNotOwnIsRefusedEvenWhereTheBuildingFits) {
  Site s;
  const Cell town = offset(s.city, kAnchor, 1, 1);  // one of the factory's cells: empty town ground
  s.sprite(town.x, town.y, kLevel, 0);
  ASSERT_TRUE(building_tool(s.city, s.state, request(10, 0), false, false).valid);
  const BuildingResult r = reserve_building(s.city, s.state, request(10, 0), true);
  EXPECT_EQ(r.code, kBuildNotOwnLand);
  EXPECT_EQ(r.message, (Message{20, 57}));
  EXPECT_TRUE(s.city.state.reservations.empty());
  EXPECT_FALSE(s.city.state.reservations_used);
}

TEST(ReserveBuilding, OverlapAtTheSameLevelIsRefused) {
  Site s;
  ASSERT_TRUE(reserve_building(s.city, s.state, request(10, 0), true).ok());
  // The same building again, and a hotel on one of its cells.
  const Cell inside = offset(s.city, kAnchor, 1, 0);
  for (const BuildingRequest& req : {request(10, 0), request(12, 0, screen_of(inside))}) {
    const BuildingResult r = reserve_building(s.city, s.state, req, true);
    EXPECT_EQ(r.code, kBuildReserved) << req.tool;
    EXPECT_EQ(r.message, (Message{20, 57})) << req.tool;
  }
  EXPECT_EQ(s.city.state.reservations.size(), 1u);
  // Only reservations of the same level overlap.
  const auto cells = area_cells(s.city, kFactory, kAnchor);
  EXPECT_EQ(overlapping_reservation(s.city, cells, kLevel), 0);
  EXPECT_EQ(overlapping_reservation(s.city, cells, kLevel + 1), -1);
}

TEST(ReserveBuilding, KindsWithoutOwnCellsAndRemovalsAreNotReservable) {
  Site s;
  struct Case {
    BuildingRequest req;
    int code;
    Message message;
  };
  BuildingRequest remove = request(10, 0);
  remove.remove = true;
  for (const Case& c : {Case{remove, kBuildNotReservable, {20, 57}}, Case{request(23, 0), kBuildNotReservable, {20, 57}},
                        Case{request(14, 2), kBuildNotReservable, {20, 57}}, Case{request(13, 6), kBuildNothing, {20, 40}}}) {
    const BuildingResult r = reserve_building(s.city, s.state, c.req, true);
    EXPECT_EQ(r.code, c.code) << c.req.tool << " " << c.req.variant;
    EXPECT_EQ(r.message, c.message) << c.req.tool << " " << c.req.variant;
  }
  // A refusal of the building tool's checks comes back unchanged.
  s.track(kAnchor.x, kAnchor.y, kLevel, 0x41);
  const BuildingResult blocked = reserve_building(s.city, s.state, request(12, 0), true);
  EXPECT_EQ(blocked.code, kBuildNotFree);
  EXPECT_FALSE(blocked.valid);
  EXPECT_TRUE(s.city.state.reservations.empty());
}

// ---- finding and removing ----

TEST(FindReservation, AnswersForTheStoredLevelOnlyAndUnreserveRemovesIt) {
  Site s;
  ASSERT_TRUE(reserve_building(s.city, s.state, request(10, 0), true).ok());
  const Cell corner = offset(s.city, kAnchor, 1, 1);
  EXPECT_EQ(find_reservation(s.city, corner.x, corner.y - 2 * kLevel), 0);
  // The anchor's column at level 4 names the cell two rows up: no reserved cell.
  EXPECT_EQ(find_reservation(s.city, kAnchor.x, kAnchor.y - 2 * (kLevel + 1)), -1);
  EXPECT_TRUE(reserved(s.city, corner.x, corner.y));                               // any level
  EXPECT_FALSE(unreserve_at(s.city, 10, 10));

  vlk::testing::LogCapture log;
  EXPECT_TRUE(unreserve_at(s.city, corner.x, corner.y - 2 * kLevel));
  EXPECT_TRUE(saw(log, "reservation of tool 10 variant 0 at"));
  EXPECT_TRUE(s.city.state.reservations.empty());
  EXPECT_FALSE(reserved(s.city, corner.x, corner.y));
  EXPECT_FALSE(unreserve_at(s.city, corner.x, corner.y - 2 * kLevel));
}

// ---- the building tool over reservations ----

TEST(ReservedSite, ExactlyThePlannedBuildingConsumesTheReservation) {
  Site s;
  ASSERT_TRUE(reserve_building(s.city, s.state, request(10, 0), true).ok());
  // Another building over it is refused before anything is paid.
  const Cell inside = offset(s.city, kAnchor, 0, 1);
  BuildingResult r = building_tool(s.city, s.state, request(12, 0, screen_of(inside)), false, true);
  EXPECT_EQ(r.code, kBuildReserved);
  EXPECT_EQ(r.message, (Message{20, 57}));
  EXPECT_EQ(s.state.cash, Site::kCash);
  // The planned building anchored outside the plan's cells is another building as well.
  const Cell before = offset(s.city, kAnchor, 0, -1);
  r = building_tool(s.city, s.state, request(10, 0, screen_of(before)), false, true);
  EXPECT_EQ(r.code, kBuildReserved);
  ASSERT_EQ(s.city.state.reservations.size(), 1u);

  r = building_tool(s.city, s.state, request(10, 0), false, true);
  ASSERT_TRUE(r.ok()) << r.code;
  EXPECT_GT(r.booked, 0);
  EXPECT_TRUE(s.city.state.reservations.empty());
  EXPECT_TRUE(s.city.state.reservations_used);
}

TEST(ReservedSite, RefusedBuildingOfThePlanKeepsTheReservation) {
  Site s;
  ASSERT_TRUE(reserve_building(s.city, s.state, request(10, 0), true).ok());
  s.state.cash = 0;
  const BuildingResult r = building_tool(s.city, s.state, request(10, 0), false, true);
  EXPECT_TRUE(r.refused_cash);
  EXPECT_EQ(s.city.state.reservations.size(), 1u);
}

// ---- sketches ----

TEST(SketchReservations, DrawsOnTheTrialAndLeavesTheListAsItWas) {
  Site s;
  const Cell hotel{55, 46};
  ASSERT_TRUE(reserve_building(s.city, s.state, request(10, 0), true).ok());
  ASSERT_TRUE(reserve_building(s.city, s.state, request(12, 0, screen_of(hotel)), true).ok());
  s.track(hotel.x, hotel.y, kLevel, 0x41);  // track laid on the hotel's site since: its sketch is refused
  const std::vector<Reservation> before = s.city.state.reservations;
  const transport::MapLayers map_before = s.net.map;

  const auto trial = make_trial(s.city, s.state);
  vlk::testing::LogCapture log;
  sketch_reservations(*trial);
  EXPECT_EQ(trial->city.state.reservations, before);
  EXPECT_TRUE(saw(log, "reservation sketch of tool 12 at (55, 40) refused with -4"));
  EXPECT_EQ(trial->net.map.cell_sprite(kAnchor.x, kAnchor.y, kLevel), piece_sprite(s.city, 168, 0));
  EXPECT_EQ(trial->net.map.cell_sprite(hotel.x, hotel.y, kLevel), kOwnLand);
  // The live game is untouched.
  EXPECT_EQ(s.net.map, map_before);
  EXPECT_EQ(s.city.state.reservations, before);

  // Every sketch refused: the list still comes back whole.
  const auto blocked = make_trial(s.city, s.state);
  blocked->net.map.set_track_sprite(kAnchor.x, kAnchor.y, kLevel, 0x41);
  sketch_reservations(*blocked);
  EXPECT_EQ(blocked->city.state.reservations, before);
}

TEST(BuildingSketch, ClearsTownBuildingsInTheWayAndBuilds) {
  Site s;
  // A town tower on the hotel's cell, and a whole amusement park (3 x 2, on its grid) under a
  // second hotel's cell that is not the park's anchor.
  const Cell tower{40, 46};
  s.sprite(tower.x, tower.y, kLevel, cs::kTower);
  s.net.map.ma[transport::MapLayers::index(tower.x, tower.y)] = 0x93;
  const Cell park_at = tool_cursor(s.city, 11, 0, false, 50, 30, kLevel);
  ASSERT_TRUE(building_tool(s.city, s.state, request(11, 0, park_at), true, true).ok());
  const Cell park_anchor{park_at.x, park_at.y + 2 * kLevel};
  const auto park = area_cells(s.city, {170, BuildingClass::footprint}, park_anchor);
  ASSERT_EQ(park.size(), 6u);
  const transport::MapLayers map_before = s.net.map;

  const auto trial = make_trial(s.city, s.state);
  BuildingResult r = building_sketch(*trial, request(12, 0, screen_of(tower)));
  ASSERT_TRUE(r.ok()) << r.code;
  EXPECT_EQ(trial->net.map.cell_sprite(tower.x, tower.y, kLevel), 240);
  EXPECT_EQ(trial->net.map.ma[transport::MapLayers::index(tower.x, tower.y)], 0);

  const Cell inside = park[4];
  r = building_sketch(*trial, request(12, 0, screen_of(inside)));
  ASSERT_TRUE(r.ok()) << r.code;
  for (const Cell c : park)
    EXPECT_EQ(trial->net.map.cell_sprite(c.x, c.y, kLevel), c == inside ? 240 : kOwnLand) << c.x << ", " << c.y;
  EXPECT_EQ(trial->state.cash, Site::kCash);  // sketches are free
  EXPECT_EQ(s.net.map, map_before);
}

TEST(BuildingSketch, LevelTwoOrBelowClearsNothing) {
  Site s(2);
  const Cell house{40, 46};
  s.sprite(house.x, house.y, 2, cs::kHouse);
  const auto trial = make_trial(s.city, s.state);
  const BuildingResult r = building_sketch(*trial, request(12, 0, screen_of(house, 2)));
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(trial->net.map, s.net.map);
}

TEST(BuildingSketch, RunsOnCopiesTheCallerMade) {
  Site s;
  const Cell hotel{40, 46};
  // The copies a preview makes: the network, the city pointed at it without a generator, the state.
  transport::Network net = *s.city.net;
  City city = s.city;
  city.net = &net;
  city.rng = nullptr;
  GameState state = s.state;
  const transport::MapLayers map_before = s.net.map;
  const BuildingResult r = building_sketch(city, state, request(12, 0, screen_of(hotel)));
  ASSERT_TRUE(r.ok()) << r.code;
  EXPECT_EQ(net.map.cell_sprite(hotel.x, hotel.y, kLevel), 240);
  EXPECT_EQ(state.cash, Site::kCash);
  EXPECT_EQ(s.net.map, map_before);
  // The same request through a trial gives the same map.
  const auto trial = make_trial(s.city, s.state);
  ASSERT_TRUE(building_sketch(*trial, request(12, 0, screen_of(hotel))).ok());
  EXPECT_EQ(trial->net.map, net.map);
}

}  // namespace
}  // namespace vlk::sim::city
