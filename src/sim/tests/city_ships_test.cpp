/*
 * Runs the harbour ships through planning, trading and removal on a small flooded test map.
 * ship_route and ship_plan find how a ship reaches a dock, ship_add stores that in a record, and
 * ships_tick then moves the one sailing ship, whose position and cargo sit in state.ships beside
 * the records. The phase steers it: 0 idle, 1 sailing in, 2 docking, 3 docked, 4 undocking, 5
 * leaving. Tests either sail a whole voyage or write the phase and the ship's three cells by hand
 * and run a single step. The last tests cover the lane that pillars may block.
 */
#include <gtest/gtest.h>

#include <vlk/sim/city/map_access.hpp>
#include <vlk/sim/city/ships.hpp>
#include <vlk/sim/city_fixtures.hpp>
#include <vlk/sim/currency.hpp>
#include <vlk/sim/transport/project_lines.hpp>

#include <vlk/testing/support.hpp>

namespace vlk::sim::city {
namespace {

namespace fx = fixtures;
using fx::saw;
using fx::Town;
using transport::Cell;
using transport::MapLayers;

constexpr Cell kDock{64, 64};
constexpr int kLand = transport::kNoSprite;  // a level-3 sprite that is not water

// Steps cell by cell without clamping, so the result can lie off the map: one step in direction 3
// from (0, 40) gives (-1, 41). Zero steps return c itself.
Cell walk(Cell c, int d, int steps) {
  for (int i = 0; i < steps; ++i) c = fx::step(c, d);
  return c;
}

// The casts are explicit because brace initialisation rejects narrowing from int. Map cells and
// the few steps beyond the edge fit 16 bits.
ShipCell sc(Cell c) { return ShipCell{static_cast<std::int16_t>(c.x), static_cast<std::int16_t>(c.y)}; }

// A town on open water with a port: the dock at (64, 64), its sea in direction 3.
struct Harbour : Town {
  // The flood comes first, since it covers the whole map and would wash over the port building. No
  // ship exists yet; tests add one with ship_add or set the ship's state themselves.
  Harbour() {
    sea(0, 0, 127, 127);
    sprite(walk(kDock, 7, 1).x, walk(kDock, 7, 1).y, 3, kLand);  // the port building
  }
  void land(Cell c) { sprite(c.x, c.y, 3, kLand); }
  // Runs the ships once an hour (sub-tick 7) for `hours` hours from `hour` on.
  void hours(int hours, int hour = 0) {
    // The hour wraps at 24, so callers can keep counting past midnight: hour 25 runs as 1:00. The
    // state keeps the last hour run, and only ships_tick is called, so nothing else in the town
    // moves on.
    for (int h = hour; h < hour + hours; ++h) {
      state.hour = static_cast<std::uint16_t>(h % 24);
      state.sub_tick = 7;
      ships_tick(city, state);
    }
  }
  // Any track sprite at level 3 counts as a ship, so this holds only for tests that leave no other
  // track on that level.
  bool any_ship_drawn() const {
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 128; ++x)
        if (track_at(net.map, x, y, 3) != transport::kNoSprite) return true;
    return false;
  }
};

// The directions repeat after four sides, so side 6 answers like side 2 with 7. Each result is
// odd, that is, one of the diagonal headings a ship can be drawn in.
TEST(ShoreDirection, MapsTheFourShoreSides) {
  const int want[] = {5, 3, 7, 1, 5, 3, 7, 1};
  for (int side = 0; side < 8; ++side) EXPECT_EQ(shore_direction(side), want[side]) << side;
  EXPECT_EQ(shore_direction(6), 7);
}

TEST(SeaSprite, WaterIsSprite52WithoutTrackAndEverythingNearTheEdge) {
  Harbour h;
  EXPECT_EQ(sea_sprite(h.city, 30, 30), kSeaSprite);
  h.land(Cell{30, 31});
  EXPECT_EQ(sea_sprite(h.city, 30, 31), kLand);
  EXPECT_EQ(sea_sprite(h.city, 0, 31), kSeaSprite);  // outside x 1..126
  EXPECT_EQ(sea_sprite(h.city, 30, 126), kSeaSprite);  // outside y 1..125
  // Track hides the water beneath it: the rail sprite comes back instead of the sea sprite, which
  // is how a ship sees an obstacle.
  h.track(30, 32, 3, fx::sprite::kRail);
  EXPECT_EQ(sea_sprite(h.city, 30, 32), fx::sprite::kRail);
  EXPECT_TRUE(open_sea(h.city, 3, 30, 40));
  EXPECT_FALSE(open_sea(h.city, 4, 30, 27));  // (30, 31) lies two rows down
}

// A route packs two numbers: the low four bits hold the heading the ship sails in with, the rest
// the steps from the dock to its line. So 5 + 16 = 21 means heading 5, one step out, and -1 means
// no way in.
TEST(ShipRoute, CountsTheStepsOutToOpenWater) {
  struct Case {
    const char* name;
    std::vector<Cell> land;
    int route;
  };
  const Cell a = walk(kDock, 3, 1);
  const Cell b = walk(kDock, 3, 2);
  // The cases also fix the preference. One step out wins even when the dock's own line is open;
  // with that blocked, the dock's line (0 steps) wins over two steps. Heading 1 wins over 5, and
  // needs the side in direction 5 open, because the ship comes from there.
  const std::vector<Case> cases = {
      {"open at one step", {}, 1 + 16},
      {"only the far side open at one step", {fx::step(a, 5)}, 5 + 16},
      {"open at the dock", {fx::step(a, 5), fx::step(a, 1)}, 1},
      {"open two steps out", {fx::step(a, 5), fx::step(a, 1), fx::step(kDock, 5), fx::step(kDock, 1)}, 1 + 32},
      {"no way out",
       {fx::step(a, 5), fx::step(a, 1), fx::step(kDock, 5), fx::step(kDock, 1), fx::step(b, 5), fx::step(b, 1)},
       -1},
  };
  for (const Case& c : cases) {
    // A new harbour for each case keeps the land of one case from blocking the next.
    Harbour h;
    for (const Cell l : c.land) h.land(l);
    EXPECT_EQ(ship_route(h.city, kDock.x, kDock.y, 3), c.route) << c.name;
  }
}

TEST(ShipPlan, WaterTwoStepsOutPutsTheEntryThreeStepsFromTheDock) {
  Harbour h;
  const Cell a = walk(kDock, 3, 1);
  for (const Cell l : {fx::step(a, 5), fx::step(a, 1), fx::step(kDock, 5), fx::step(kDock, 1)}) h.land(l);
  ShipRecord record;
  // ship_plan reads the dock and the direction from the record and fills in the heading, entry and
  // edge, so these two must be set first.
  record.dock = sc(kDock);
  record.dir = 3;
  const int r = ship_plan(h.city, record);
  ASSERT_GE(r, 0);
  // The route is 1 + 32 = 33, and 33 >> 4 gives 2 steps. The entry lies one step further out than
  // that, hence three steps from the dock.
  EXPECT_EQ(r >> 4, 2);
  EXPECT_EQ(record.in_dir, 1);
  EXPECT_EQ(record.entry, sc(walk(kDock, 3, 3)));
  // The edge lies where the approach line, walked back from the entry, leaves the map.
  Cell edge = walk(kDock, 3, 3);
  while (MapLayers::inside(edge.x, edge.y)) edge = fx::step(edge, 5);
  // The loop ends on the first cell outside the map, so the stored edge is itself off the map and
  // a new ship comes into view from there.
  EXPECT_EQ(record.edge, sc(edge));

  h.land(fx::step(walk(kDock, 3, 2), 5));
  h.land(fx::step(walk(kDock, 3, 2), 1));
  // The copy holds the earlier, successful plan. A failed plan must return -1 and leave it
  // untouched, not half overwritten.
  ShipRecord blocked = record;
  EXPECT_EQ(ship_plan(h.city, blocked), -1);
  EXPECT_EQ(blocked, record);
}

TEST(ShipAdd, UsesFreeRecordsThenAppendsOnlyWithMorePorts) {
  vlk::testing::LogCapture log;
  Harbour h;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ship_add(h.city, h.state, kDock.x, kDock.y + 2 * i, 3), i);
  EXPECT_EQ(h.state.ships.records[4].active, 1);
  EXPECT_EQ(h.state.ships.records[4].cargo, 1);
  EXPECT_EQ(h.state.ships.records[4].in_dir, 1);
  // With five records taken and more_ports off, a sixth port still gets no ship: the call logs it,
  // returns -1 and does not grow the list.
  EXPECT_EQ(ship_add(h.city, h.state, 30, 30, 3), -1);
  EXPECT_TRUE(saw(log, "port at dock (30, 30): all 5 ship records in use, no ship"));
  EXPECT_EQ(h.state.ships.records.size(), 5u);

  h.net.rules.tweak.more_ports = true;
  EXPECT_EQ(ship_add(h.city, h.state, 30, 30, 3), 5);
  ASSERT_EQ(h.state.ships.records.size(), 6u);
  EXPECT_EQ(h.state.ships.records[5].dock, (ShipCell{30, 30}));
  EXPECT_EQ(h.state.ships.records[5].cargo, 1);

  // A freed record is reused before the list grows, even with more_ports on, so the new port gets
  // index 2 and not 6.
  h.state.ships.records[2].active = 0;
  EXPECT_EQ(ship_add(h.city, h.state, 40, 40, 7), 2);
  EXPECT_EQ(h.state.ships.records[2].dir, 7);
}

TEST(ShipsTick, VoyageSetsOutAt14DocksTradesOnceAndLeavesMap) {
  vlk::testing::LogCapture log;
  Harbour h;
  ASSERT_EQ(ship_add(h.city, h.state, kDock.x, kDock.y, 3), 0);
  const ShipRecord record = h.state.ships.records[0];
  h.state.ships.phase = 0;
  h.state.ships.current = 4;  // the search starts after the current record and wraps to 0

  h.hours(14);  // 0:00 .. 13:00
  EXPECT_EQ(h.state.ships.phase, 0);
  h.state.sub_tick = 8;
  h.state.hour = 14;
  ships_tick(h.city, h.state);
  EXPECT_EQ(h.state.ships.phase, 0);  // only sub-tick 7 counts

  h.hours(1, 14);
  ASSERT_EQ(h.state.ships.phase, 1);
  EXPECT_EQ(h.state.ships.current, 0);
  EXPECT_EQ(h.state.ships.mid, record.edge);
  EXPECT_EQ(h.state.ships.dir, record.in_dir);
  // The record's cargo of 1 is an order for a loaded ship: it sets out with two units on board, a
  // full load.
  EXPECT_EQ(h.state.ships.cargo, 2);
  EXPECT_TRUE(saw(log, "ship 0: sets out from"));

  // Sail until docked; the ship turns round and trades on its first docked step.
  int hour = 15;
  // The guard bounds the loop, so a ship that never docks fails the next assertion instead of
  // hanging the test.
  int guard = 0;
  while (h.state.ships.phase != 3 && guard++ < 200) h.hours(1, hour++);
  ASSERT_EQ(h.state.ships.phase, 3);
  EXPECT_EQ(h.state.ships.mid, sc(kDock));
  // Taken after arrival but before the trade, which comes one step later.
  const std::int64_t cash = h.state.cash;
  h.hours(1, hour++);
  // Turning round adds 4 to the heading modulo 8: the ship came in with 1 and will leave with 5.
  EXPECT_EQ(h.state.ships.dir, 5);
  EXPECT_EQ(h.state.ships.hours, 1);
  EXPECT_TRUE(saw(log, "ship 0: unloaded 0 of 2 unit(s) at (64, 64)"));  // no land takes material
  EXPECT_EQ(h.state.ships.cargo, 2);
  // The record notes how the ship leaves: 0 when it still carries two units, 1 when it has room.
  // Here nothing was unloaded, so it leaves full.
  EXPECT_EQ(h.state.ships.records[0].cargo, 0);
  EXPECT_EQ(h.state.cash, cash);

  // Undocking starts on the 24th step after the trade.
  h.hours(23, hour);
  // The call above ran 23 hours without advancing the local hour, so it is caught up here. The
  // hour counter started at 1 with the trade, so the ship is still docked now and casts off in the
  // next run.
  hour += 23;
  EXPECT_EQ(h.state.ships.phase, 3);
  h.hours(1, hour++);
  EXPECT_EQ(h.state.ships.phase, 4);
  EXPECT_EQ(log.count("ship 0: unloaded"), 1u);

  guard = 0;
  while (h.state.ships.phase != 0 && guard++ < 300) h.hours(1, hour++);
  EXPECT_EQ(h.state.ships.phase, 0);
  EXPECT_FALSE(h.any_ship_drawn());
}

TEST(ShipsTick, DrawsTheShipByHeadingAndCargoAndClearsItsWake) {
  Harbour h;
  Ships& ships = h.state.ships;
  // The leaving phase simply moves the ship ahead along its heading, which isolates the drawing
  // from docking and trade.
  ships.phase = 5;
  ships.current = 0;
  ships.dir = 3;
  ships.cargo = 1;
  const Cell head{40, 40};
  // The head leads in heading 3; the middle and the tail trail it in the opposite direction, 7.
  ships.head = sc(head);
  ships.mid = sc(fx::step(head, 7));
  ships.tail = sc(walk(head, 7, 2));
  h.hours(1);
  const Cell now = fx::step(head, 3);
  EXPECT_EQ(ships.head, sc(now));
  EXPECT_EQ(track_at(h.net.map, now.x, now.y, 3), 26 + 3);  // not full: the head shows it
  EXPECT_EQ(track_at(h.net.map, head.x, head.y, 3), 25);
  EXPECT_EQ(track_at(h.net.map, fx::step(head, 7).x, fx::step(head, 7).y, 3), 24);  // cargo 1: tail loaded
  h.hours(1);
  // After the second hour the tail has reached (40, 40), so the cell it left must be empty again.
  EXPECT_EQ(track_at(h.net.map, fx::step(head, 7).x, fx::step(head, 7).y, 3), transport::kNoSprite);

  // Cells off the map are never written, not even where their row-major index would land.
  // Heading 3 runs down and to the left: from column 0 of an even row the head leaves the map.
  ships.head = ShipCell{0, 40};
  ships.mid = sc(fx::step(Cell{0, 40}, 7));
  ships.tail = sc(walk(Cell{0, 40}, 7, 2));
  h.hours(1);
  ASSERT_EQ(ships.head, (ShipCell{-1, 41}));
  // Row-major, (-1, 41) would be 41 * 128 - 1 = 5247, which is also 40 * 128 + 127, the cell (127,
  // 40). A missing bounds check would draw the head there, at the far side of the map.
  EXPECT_EQ(track_at(h.net.map, 127, 40, 3), transport::kNoSprite);
  EXPECT_EQ(track_at(h.net.map, 0, 40, 3), 25);

  // A heading that is not diagonal draws nothing and says so.
  vlk::testing::LogCapture log;
  ships.dir = 2;
  h.hours(1);
  EXPECT_TRUE(saw(log, "heading 2 is not 1, 3, 5 or 7; not drawn (phase 5"));
}

// A docked ship with `cargo` units on board at the dock, turned towards it.
void dock_ship(Harbour& h, int cargo) {
  // ship_add must run first, because the current index 0 set below refers to the record it
  // creates. The helper returns void since a fatal gtest assertion needs that; a failure leaves
  // this helper but not the calling test.
  ASSERT_EQ(ship_add(h.city, h.state, kDock.x, kDock.y, 3), 0);
  Ships& ships = h.state.ships;
  ships.phase = 3;
  // Zero docked hours and the inbound heading 1 put the ship just before its trade, so the next
  // hour turns it and trades.
  ships.hours = 0;
  ships.current = 0;
  ships.dir = 1;
  ships.cargo = static_cast<std::int16_t>(cargo);
  ships.mid = sc(kDock);
  ships.head = sc(fx::step(kDock, 1));
  ships.tail = sc(fx::step(kDock, 5));
}

TEST(ShipsTick, UnloadingBooksOnlyThePlacedUnitsAndKeepsTheRest) {
  Harbour h;
  // Land that takes one more unit: a plain cell with a pile of three.
  const Cell pile = walk(kDock, 7, 3);
  h.sprite(pile.x, pile.y, 3, kLand);
  h.sprite(pile.x, pile.y, 0, fx::city_sprite::kPlain);
  // Pile sprites count up with the units: 252 is two, 253 three and 254 four. One of the ship's
  // two units fits here and the other stays on board.
  h.track(pile.x, pile.y, 0, 253);
  dock_ship(h, 2);
  const std::int64_t cash = h.state.cash;
  h.hours(1);
  // The fee is read from the currency rules, so the test holds whatever the currency's price is.
  // One placed unit costs one fee, although two were offered.
  const std::int32_t fee = currency_rules(h.net.rules.params.currency).ship_unload;
  EXPECT_EQ(h.state.cash, cash - fee);
  EXPECT_EQ(h.state.expense[2][0][0], fee);
  EXPECT_EQ(track_at(h.net.map, pile.x, pile.y, 0), 254);
  EXPECT_EQ(h.state.ships.cargo, 1);
  EXPECT_EQ(h.state.ships.records[0].cargo, 1);
}

TEST(ShipsTick, LoadingWithoutMaterialBooksNothingAndOrdersCargo) {
  Harbour h;
  dock_ship(h, 0);
  // ship_add leaves this at 1, so without the reset the check for a new order below would pass
  // even if the trade did nothing.
  h.state.ships.records[0].cargo = 0;
  const std::int64_t cash = h.state.cash;
  h.hours(1);
  EXPECT_EQ(h.state.cash, cash);
  EXPECT_EQ(h.state.ships.cargo, 0);
  EXPECT_EQ(h.state.ships.records[0].cargo, 1);

  // With two units lying by the port both are loaded at 90 each.
  Harbour full;
  const Cell pile = walk(kDock, 7, 3);
  full.sprite(pile.x, pile.y, 3, kLand);
  full.sprite(pile.x, pile.y, 0, fx::city_sprite::kPlain);
  full.track(pile.x, pile.y, 0, 252);
  dock_ship(full, 0);
  const std::int64_t before = full.state.cash;
  full.hours(1);
  // Two units at 90 make 180. The pile is used up and its track sprite goes, and the ship, now
  // full, sets its record to 0.
  EXPECT_EQ(full.state.cash, before + 180);
  EXPECT_EQ(full.state.income[0][0][0], 180);
  EXPECT_EQ(full.state.ships.cargo, 2);
  EXPECT_EQ(full.state.ships.records[0].cargo, 0);
  EXPECT_EQ(track_at(full.net.map, pile.x, pile.y, 0), transport::kNoSprite);
}

TEST(ShipsTick, BlockedDockingTurnsShipToLeave) {
  Harbour h;
  dock_ship(h, 2);
  Ships& ships = h.state.ships;
  ships.phase = 2;
  // Docking shifts the three cells sideways in direction 7, towards the dock, while the heading
  // stays 1. The ship starts two steps out, with land where its head would go.
  ships.mid = sc(walk(kDock, 3, 2));
  ships.head = sc(fx::step(walk(kDock, 3, 2), 1));
  ships.tail = sc(fx::step(walk(kDock, 3, 2), 5));
  h.land(walk(fx::step(walk(kDock, 3, 2), 1), 7, 1));  // the cell the head would shift to
  const ShipCell head = ships.head;
  h.hours(1);
  EXPECT_EQ(ships.phase, 5);
  EXPECT_EQ(ships.dir, 5);
  // The ship turns on the spot: the old head cell becomes the tail, and it does not sail on in the
  // same hour.
  EXPECT_EQ(ships.tail, head);
}

TEST(ShipsRemove, SailingShipTurnsToLeaveAndKeepsItsRecord) {
  Harbour h;
  h.net.rules.tweak.more_ports = true;
  for (int i = 0; i < 7; ++i) ASSERT_EQ(ship_add(h.city, h.state, kDock.x, kDock.y + 4 * i - 12, 3), i);
  h.state.ships.phase = 0;
  // The search starts after record 4, so record 5 sails, one of those beyond the basic five that
  // can be dropped from the list.
  h.state.ships.current = 4;
  h.hours(1, 14);
  ASSERT_EQ(h.state.ships.phase, 1);
  ASSERT_EQ(h.state.ships.current, 5);
  h.hours(5, 15);
  const ShipCell head = h.state.ships.head;
  const ShipCell tail = h.state.ships.tail;

  // Copies, because removing a port changes or erases the records, and a reference into the vector
  // could dangle.
  const ShipRecord five = h.state.ships.records[5];
  const ShipRecord six = h.state.ships.records[6];
  ships_remove(h.state, six.dock.x, six.dock.y);
  ASSERT_EQ(h.state.ships.records.size(), 6u);  // an unused trailing record goes
  ships_remove(h.state, five.dock.x, five.dock.y);
  // Record 5 is last in the list, but the ship under way still refers to it through the current
  // index. It is only marked inactive until the voyage ends.
  ASSERT_EQ(h.state.ships.records.size(), 6u);  // the sailing one stays
  EXPECT_EQ(h.state.ships.records[5].active, 0);
  EXPECT_EQ(h.state.ships.phase, 5);
  EXPECT_EQ(h.state.ships.dir, 5);
  EXPECT_EQ(h.state.ships.head, tail);
  EXPECT_EQ(h.state.ships.tail, head);

  int hour = 20;
  for (int guard = 0; h.state.ships.phase != 0 && guard < 300; ++guard) h.hours(1, hour++);
  EXPECT_EQ(h.state.ships.phase, 0);
  EXPECT_FALSE(h.any_ship_drawn());
  // No port has this dock; the call still trims inactive records at the end of the list, down to
  // the basic five.
  ships_remove(h.state, 1000, 1000);
  EXPECT_EQ(h.state.ships.records.size(), 5u);  // no longer sailing: dropped
}

// Each case starts from a phase, index, heading, position or list length that normal play would
// not produce. Ticking must neither throw nor change the number of records.
TEST(ShipsTick, DamagedSavedStatesStayWithinTheRecords) {
  struct Case {
    const char* name;
    std::size_t records;
    std::int16_t phase;
    std::int16_t current;
    std::int16_t dir;
  };
  const Case cases[] = {
      {"current past the list", 5, 2, 9, 3},  {"negative current", 5, 4, -3, 3},
      {"three records", 3, 1, 4, 1},          {"no records, idle", 0, 0, 0, 1},
      {"no records, idle, negative", 0, -1, -7, 1}, {"phase above 5", 5, 9, 0, 1},
      {"odd heading", 5, 1, 0, 6},           {"ship far off the map", 5, 5, 0, 3},
  };
  for (const Case& c : cases) {
    Harbour h;
    h.state.ships.records.resize(c.records);
    for (ShipRecord& r : h.state.ships.records) r = ShipRecord{1, sc(kDock), 3, {}, 1, {}, 1};
    h.state.ships.phase = c.phase;
    h.state.ships.current = c.current;
    h.state.ships.dir = c.dir;
    // Compared as a string_view, since == on two const char pointers compares addresses and not
    // text.
    if (std::string_view(c.name) == "ship far off the map") h.state.ships.mid = ShipCell{-30000, 30000};
    // Thirty hours run past midnight and include 14:00, so an idle ship also goes through the
    // search for a record to set out.
    EXPECT_NO_THROW(h.hours(30)) << c.name;
    EXPECT_EQ(h.state.ships.records.size(), c.records) << c.name;
  }
}

TEST(ShipLane, ClearingRemovesThePillarsOnTheLane) {
  vlk::testing::LogCapture log;
  Harbour h;
  const std::vector<Cell> lane = ship_lane(h.net, kDock.x, kDock.y, 3);
  ASSERT_FALSE(lane.empty());
  // The dock, the cells beside it and the open line out to the map's edge.
  for (const Cell c : {kDock, walk(kDock, 3, 1), walk(walk(kDock, 3, 1), 5, 20)})
    EXPECT_NE(std::find(lane.begin(), lane.end(), c), lane.end()) << c.x << ", " << c.y;
  for (const Cell c : lane) EXPECT_TRUE(MapLayers::inside(c.x, c.y));

  // Only the active flag, the dock and direction 3 matter here. The planned cells stay zero, as
  // the lane is worked out from the dock and not from a stored plan.
  ShipRecord record{1, sc(kDock), 3, {}, 0, {}, 1};
  Ships ships;
  ships.records = {record};
  const std::vector<bool> flags = ship_lanes(h.net, ships);
  for (const Cell c : lane) EXPECT_TRUE(flags[MapLayers::index(c.x, c.y)]);
  EXPECT_FALSE(flags[MapLayers::index(10, 10)]);
  ships.records[0].active = 0;
  const std::vector<bool> none = ship_lanes(h.net, ships);
  EXPECT_EQ(std::count(none.begin(), none.end(), true), 0);

  // A pillar in the water blocks the ship, but not its lane, and clearing the lane removes it.
  const Cell p = walk(walk(kDock, 3, 1), 5, 10);
  // The pillar fills levels 3 and 4 under a guideway at level 5. Clearing counts it once, as one
  // pillar on one cell, not once per level.
  for (int l = 3; l < 5; ++l) h.track(p.x, p.y, l, fx::sprite::kPillar);
  h.track(p.x, p.y, 5, fx::sprite::kGuideway);
  EXPECT_NE(sea_sprite(h.city, p.x, p.y), kSeaSprite);
  // The lane must not depend on pillars, or a blocked lane would no longer include the cell that
  // has to be cleared.
  EXPECT_EQ(ship_lane(h.net, kDock.x, kDock.y, 3), lane);
  EXPECT_EQ(clear_ship_lane(h.net, kDock.x, kDock.y, 3), 1);
  EXPECT_TRUE(saw(log, "port at dock (64, 64): 1 Super Project pillar(s) on the ship lane removed (Modern)"));
  EXPECT_EQ(sea_sprite(h.city, p.x, p.y), kSeaSprite);
  EXPECT_EQ(clear_ship_lane(h.net, kDock.x, kDock.y, 3), 0);
}

TEST(ShipsTick, ModernConstructionClearsTheLaneBeforeSettingOut) {
  Harbour h;
  h.net.rules.modern_construction = true;
  ASSERT_EQ(ship_add(h.city, h.state, kDock.x, kDock.y, 3), 0);
  const Cell p = walk(walk(kDock, 3, 1), 5, 10);
  for (int l = 3; l < 5; ++l) h.track(p.x, p.y, l, fx::sprite::kPillar);
  h.track(p.x, p.y, 5, fx::sprite::kGuideway);
  h.state.ships.phase = 0;
  h.hours(1, 14);
  EXPECT_EQ(h.state.ships.phase, 1);
  // With modern_construction on, the departure at 14:00 clears the lane itself; the test never
  // calls clear_ship_lane.
  EXPECT_FALSE(transport::project_pillar(h.net, p.x, p.y));
}

}  // namespace
}  // namespace vlk::sim::city
