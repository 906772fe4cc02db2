/*
 * Checks the functions that fill a 128 x 128 grid of overlay levels from the network, and the
 * MapOverlay class that keeps such a grid for one map view. The first half runs each compute
 * function on a stripped fixture game, with a few blocks, stops or tracks set to known figures,
 * and compares the levels cell by cell or block by block. The second half uses real sessions:
 * refresh must compute only when the kind, game hour, session or, for the catchment, the picked
 * station has changed, and may copy the grid of another view. Tinting needs a grid that refresh
 * has brought up to date.
 */
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/app/map_overlay.hpp>
#include <vlk/sim/city/land.hpp>
#include <vlk/sim/game_fixtures.hpp>
#include <vlk/sim/transport/movement.hpp>
#include <vlk/sim/transport/route.hpp>

#include "../session/session_kit.hpp"

namespace vlk::app {
namespace {

using render::OverlayGrid;
using render::OverlayKind;
using sim::transport::Cell;
using sim::transport::Network;

// The grid is stored row by row, so (9, 17) is entry 17 * 128 + 9 = 2185. Both coordinates must
// lie in 0 to 127.
std::uint8_t at(const OverlayGrid& grid, int x, int y) {
  return grid.level[static_cast<std::size_t>(y) * 128 + static_cast<std::size_t>(x)];
}

// The map has 16 x 16 blocks of 8 x 8 cells, numbered row by row: cell (12, 19) is in block 2 * 16
// + 1 = 33.
int block_of(int x, int y) { return (y / 8) * 16 + x / 8; }

// The fixture game's network with no stops and no vehicles on the map.
std::unique_ptr<sim::fixtures::FixtureGame> bare_game() {
  auto game = sim::fixtures::make_fixture_game(1);
  // With the flags at 0 no vehicle counts as being on the map. Clearing the stop tables also
  // zeroes the track bytes, which the catchment tests rely on.
  for (auto& v : game->net.vehicles) v.flags = 0;
  std::fill(game->net.stations.raw().begin(), game->net.stations.raw().end(), std::uint8_t{0});
  std::fill(game->net.bus_stops.raw().begin(), game->net.bus_stops.raw().end(), std::uint8_t{0});
  return game;
}

// Bytes 0 and 1 hold the cell and byte 3 the direction of the platform. The other bytes of the
// entry stay as they were.
void put_stop(sim::transport::StopTable& table, std::size_t i, int x, int y, int dir) {
  table.set_byte(i, 0, static_cast<std::uint8_t>(x));
  table.set_byte(i, 1, static_cast<std::uint8_t>(y));
  table.set_byte(i, 3, static_cast<std::uint8_t>(dir));
}

// Which blocks hold at least one cell of the level (the stop cells of level 6 left out).
std::vector<int> blocks_with(const OverlayGrid& grid, std::uint8_t level) {
  // A block turns up again on each of its eight rows, so comparing with the last entry is not
  // enough and the whole list is searched. Blocks may be met out of order when their first
  // matching cells lie on different rows; sorting makes the result comparable with blocks_of.
  std::vector<int> blocks;
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x)
      if (at(grid, x, y) == level && (blocks.empty() || blocks.back() != block_of(x, y)) &&
          std::find(blocks.begin(), blocks.end(), block_of(x, y)) == blocks.end())
        blocks.push_back(block_of(x, y));
  std::sort(blocks.begin(), blocks.end());
  return blocks;
}

TEST(LandValueOverlay, BandsThePriceClassAgainstTheMapsPeak) {
  auto game = bare_game();
  Network& net = game->net;
  net.city.a.fill(0);
  net.city.b.fill(0);
  net.city.c.fill(0);
  struct Case {
    int block;
    std::uint8_t a, b;
    int price_class;
    std::uint8_t level;
  };
  // The peak is class 7 (block 40); every untouched block has class 1.
  const Case cases[] = {{40, 0xFF, 0xFF, 7, 5}, {41, 0xFF, 0x00, 3, 2}, {42, 0x00, 0xFF, 4, 3}, {43, 0x0F, 0x00, 2, 1},
                        {0, 0x00, 0x00, 1, 1}};
  // The levels fit 5 * (class - 1) / (peak - 1) rounded up, with 1 as the least: class 4 gives 15
  // / 6 = 2.5 and so level 3, class 3 gives 10 / 6 and so level 2.
  for (const auto& c : cases) {
    net.city.a[static_cast<std::size_t>(c.block)] = c.a;
    net.city.b[static_cast<std::size_t>(c.block)] = c.b;
  }
  OverlayGrid grid;
  compute_land_value(net, grid);
  EXPECT_EQ(grid.kind, OverlayKind::land_value);
  for (const auto& c : cases) {
    const int x = (c.block % 16) * 8 + 3, y = (c.block / 16) * 8 + 5;
    // The price class is asserted first, so that a wrong fixture is told apart from wrong banding.
    ASSERT_EQ(sim::city::price_class(net, x, y), c.price_class) << "block " << c.block << " of the fixture";
    EXPECT_EQ(at(grid, x, y), c.level) << "block " << c.block;
  }
}

TEST(LandValueOverlay, AllCellsOfClassOneGiveLevelOne) {
  auto game = bare_game();
  game->net.city.a.fill(0);
  game->net.city.b.fill(0);
  game->net.city.c.fill(0);
  OverlayGrid grid;
  compute_land_value(game->net, grid);
  // When the peak itself is the lowest class, the cells still get level 1, neither 0 nor the top
  // level 5. Cells to which price_class gives another class are passed over.
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x)
      if (sim::city::price_class(game->net, x, y) == 1) {
        ASSERT_EQ(at(grid, x, y), 1) << x << "," << y;
      }
}

TEST(PopulationOverlay, AveragesTheFourBlockFiguresAndBandsThem) {
  auto game = bare_game();
  Network& net = game->net;
  net.city.a.fill(0);
  net.city.b.fill(0);
  struct Case {
    int block;
    std::uint8_t a, b;
    // The levels fit 5 * value / 18 rounded up: 7 gives 1.94 and so 2, and 1 gives 0.28 and so 1.
    // A block with any population is thus distinct from an empty one at 0.
    std::uint8_t level;
  };
  // Values: (1 + 3 / 2) / 2 = 1; (15 + 45 / 2) / 2 = 18, the peak; (15 + 0) / 2 = 7; untouched 0.
  const Case cases[] = {{10, 0x11, 0x11, 1}, {20, 0xFF, 0xFF, 5}, {30, 0x0F, 0x00, 2}, {31, 0x00, 0x00, 0}};
  for (const auto& c : cases) {
    net.city.a[static_cast<std::size_t>(c.block)] = c.a;
    net.city.b[static_cast<std::size_t>(c.block)] = c.b;
  }
  OverlayGrid grid;
  // The grid starts out full of 9, a level no case expects, so a cell that compute_population
  // failed to overwrite would show.
  grid.level.assign(grid.level.size(), 9);
  compute_population(net, grid);
  EXPECT_EQ(grid.kind, OverlayKind::population);
  for (const auto& c : cases) {
    const int x0 = (c.block % 16) * 8, y0 = (c.block / 16) * 8;
    for (int y = y0; y < y0 + 8; ++y)
      for (int x = x0; x < x0 + 8; ++x) ASSERT_EQ(at(grid, x, y), c.level) << "block " << c.block;
  }
}

TEST(DemandOverlay, BandsEachBlocksDemandAgainstThePeak) {
  auto game = bare_game();
  Network& net = game->net;
  game->state.hour = 8;
  game->state.day_type = 0;
  game->state.economy_index = 100;
  // The profile offsets match the hour 8 set above. With 10 in the first profile and 0 in the
  // second, each unit of the nibble sum is worth 23 * 10 = 230.
  net.tables.set_u8(sim::transport::kProfile1 + 8, 10);
  net.tables.set_u8(sim::transport::kProfile2 + 8, 0);
  net.city.a.fill(0);
  net.city.b.fill(0);
  struct Case {
    int block;
    std::uint8_t b;
    std::int32_t demand;
    // The nibble sums 4, 2, 1 and 0 give 920, 460, 230 and 0. The levels fit 5 * demand / 920
    // rounded up: 460 gives 2.5 and so 3, 230 gives 1.25 and so 2.
    std::uint8_t level;
  };
  // Demand (100 / 10 + 13) x 10 x (low + high nibble of b); the peak 920 is block 70.
  const Case cases[] = {{70, 0x22, 920, 5}, {71, 0x11, 460, 3}, {72, 0x01, 230, 2}, {73, 0x00, 0, 0}};
  for (const auto& c : cases) net.city.b[static_cast<std::size_t>(c.block)] = c.b;
  OverlayGrid grid;
  compute_demand(net, game->state, grid);
  EXPECT_EQ(grid.kind, OverlayKind::demand);
  for (const auto& c : cases) {
    const int x0 = (c.block % 16) * 8, y0 = (c.block / 16) * 8;
    ASSERT_EQ(sim::transport::demand_fine(net, game->state, x0, y0), c.demand) << "block " << c.block;
    // Two opposite corners of the block are read, since the whole block must carry one level.
    EXPECT_EQ(at(grid, x0, y0), c.level) << "block " << c.block;
    EXPECT_EQ(at(grid, x0 + 7, y0 + 7), c.level) << "block " << c.block;
  }
}

TEST(LongestHalfTrain, CountsOnlyPassengerTrainsOnTheMap) {
  auto game = bare_game();
  Network& net = game->net;
  EXPECT_EQ(longest_half_train(net), 0);
  struct Case {
    unsigned slot;
    std::uint8_t flags, cars;
    int half;
  };
  const Case cases[] = {
      {30, 0x01, 5, 0},  // a bus slot
      {2, 0x21, 5, 0},   // freight
      {3, 0x00, 5, 0},   // not on the map
      {4, 0x01, 3, 1},   {5, 0x01, 9, 2},  // cars limited to 5
  };
  // The vehicles of earlier cases stay in place, so the order matters: the result is the largest
  // half so far. Three cars give 3 / 2 = 1; nine count as five and raise it to 5 / 2 = 2.
  for (const auto& c : cases) {
    net.vehicles[c.slot].flags = c.flags;
    net.vehicles[c.slot].cars_n = c.cars;
    EXPECT_EQ(longest_half_train(net), c.half) << "slot " << c.slot;
  }
}

TEST(MarkBlock, RaisesTheWholeBlockAndIgnoresCellsOffTheMap) {
  OverlayGrid grid;
  // Cell (9, 17) lies in the block of (12, 19), which covers x 8 to 15 and y 16 to 23, so marking
  // that block with 5 meets a higher level.
  grid.level[static_cast<std::size_t>(17 * 128 + 9)] = 6;
  mark_block(grid, 12, 19, 5);
  EXPECT_EQ(blocks_with(grid, 5), (std::vector<int>{block_of(12, 19)}));
  EXPECT_EQ(at(grid, 9, 17), 6);  // raised, never lowered
  mark_block(grid, 12, 19, 3);
  EXPECT_EQ(at(grid, 8, 16), 5);
  OverlayGrid off;
  // In C++ -1 / 8 is 0, so without a range check of the cell itself x = -1 would count as block
  // column 0.
  mark_block(off, -1, 5, 5);
  mark_block(off, 5, 128, 5);
  EXPECT_TRUE(std::all_of(off.level.begin(), off.level.end(), [](std::uint8_t v) { return v == 0; }));
}

TEST(StationNear, PrefersNearBusStopsThenStationsWithTheLowerIndexOnTies) {
  auto game = bare_game();
  Network& net = game->net;
  put_stop(net.bus_stops, 3, 10, 10, 0);
  put_stop(net.bus_stops, 5, 12, 12, 0);
  put_stop(net.stations, 0, 11, 11, 0);
  put_stop(net.stations, 2, 40, 40, 0);
  put_stop(net.stations, 4, 43, 38, 0);
  struct Case {
    int x, y;
    // The first value is true for a bus stop and false for a station; the second is the index in
    // that table.
    std::optional<StationRef> want;
  };
  const Case cases[] = {
      {11, 11, StationRef{true, 3}},   // two bus stops at 1: the lower index; beats the station at 0
      {13, 13, StationRef{true, 5}},   // the only bus stop in reach
      {9, 13, StationRef{false, 0}},   // no bus stop within 1, the station at 2
      {42, 39, StationRef{false, 4}},  // the nearer station wins over the lower index
      {44, 44, StationRef{false, 2}},  // 4 cells still counts
      {45, 45, std::nullopt},          // 5 cells is too far
  };
  // The distance is the larger of the x and y differences: (44, 44) is 4 from the station at (40,
  // 40), but 6 from the one at (43, 38). Bus stops count up to 1 cell away, stations up to 4.
  for (const auto& c : cases) EXPECT_EQ(station_near(net, c.x, c.y), c.want) << c.x << "," << c.y;
}

// A direction and a station cell whose platform runs across block borders.
struct Platform {
  int x = 40, y = 40, dir = 0;
  std::vector<Cell> cells;  // the seven platform cells after the station cell
  Cell first;
};

Platform platform(const Network& net, int dir, int x = 40, int y = 40) {
  Platform p;
  p.x = x;
  p.y = y;
  p.dir = dir;
  p.first = sim::transport::neighbour(net.tables, p.x, p.y, dir);
  // The walk starts on the station cell but does not store it, so cells[0] is the same cell as
  // first.
  Cell c{p.x, p.y};
  for (int j = 0; j < 7; ++j) {
    c = sim::transport::neighbour(net.tables, c.x, c.y, dir);
    p.cells.push_back(c);
  }
  return p;
}

std::vector<int> blocks_of(std::initializer_list<Cell> cells) {
  std::vector<int> blocks;
  for (const auto& c : cells) blocks.push_back(block_of(c.x, c.y));
  std::sort(blocks.begin(), blocks.end());
  // Neighbouring platform cells often share a block; unique removes the repeats, which works only
  // after the sort.
  blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());
  return blocks;
}

TEST(CatchmentOverlay, BusStopMarksTheBlockInFrontAndItsOwnCell) {
  auto game = bare_game();
  put_stop(game->net.bus_stops, 1, 60, 61, 2);
  const Cell first = sim::transport::neighbour(game->net.tables, 60, 61, 2);
  OverlayGrid grid;
  compute_catchment(game->net, std::nullopt, grid);
  EXPECT_EQ(grid.kind, OverlayKind::catchment);
  EXPECT_EQ(at(grid, 60, 61), 6);
  // The stop's own cell is 6 and so does not appear here; the block is recognised by its other
  // cells.
  EXPECT_EQ(blocks_with(grid, 5), blocks_of({first}));
  // Level 3 belongs to the freight square of a picked station, and nothing is picked here.
  EXPECT_TRUE(blocks_with(grid, 3).empty());
}

TEST(CatchmentOverlay, StationWalksItsTrackFieldsWithAndWithoutTheFix) {
  struct Case {
    const char* name;
    bool fix;
    std::uint8_t byte58;
    std::vector<int> marked;  // platform cells (1-based) whose blocks are marked; empty: the block in front
  };
  // Unfixed, 0x0C reads 12, 6, 3, 1 and then 0 from byte 59: cells 1, 2 and 4 (3 skipped).
  // Fixed, 0x0C reads 0 first; 0x7F reads 3, 3, 3, 1: only cell 4.
  const Case cases[] = {{"unfixed 0x0C", false, 0x0C, {1, 2, 4}},
                        {"fixed 0x0C", true, 0x0C, {}},
                        {"fixed 0x7F", true, 0x7F, {4}},
                        {"first field 0", false, 0x00, {}}};
  for (const auto& c : cases) {
    auto game = bare_game();
    // The switch decides how byte 58 is read: off, the value moves by one bit per platform cell;
    // on, it is split into two-bit fields from the low end. In both ways 0 ends the walk, 3 skips
    // the cell and other values mark its block.
    game->net.rules.fix.station_track_field = c.fix;
    // A platform whose fourth cell lies in another block than the first two.
    std::optional<Platform> found;
    for (int x = 40; x < 48 && !found; ++x)
      for (int d = 0; d < 8 && !found; ++d) {
        // The fourth cell needs a block of its own, otherwise marking or missing it would give the
        // same set of blocks as cells 1 and 2 alone.
        Platform q = platform(game->net, d, x, 41);
        const int b4 = block_of(q.cells[3].x, q.cells[3].y);
        if (b4 != block_of(q.cells[1].x, q.cells[1].y) && b4 != block_of(q.cells[0].x, q.cells[0].y)) found = q;
      }
    ASSERT_TRUE(found.has_value());
    const Platform& p = *found;
    put_stop(game->net.stations, 2, p.x, p.y, p.dir);
    // Byte 59 is still 0 from bare_game, which ends the unfixed walk after the fourth cell.
    game->net.stations.set_byte(2, 58, c.byte58);
    OverlayGrid grid;
    compute_catchment(game->net, std::nullopt, grid);
    std::vector<int> want;
    if (c.marked.empty()) {
      // When the first field is already 0 the platform has no cells to mark, and the block in
      // front of the station is taken instead.
      want = blocks_of({p.first});
    } else {
      for (const int k : c.marked) want.push_back(block_of(p.cells[static_cast<std::size_t>(k - 1)].x,
                                                           p.cells[static_cast<std::size_t>(k - 1)].y));
      std::sort(want.begin(), want.end());
      want.erase(std::unique(want.begin(), want.end()), want.end());
    }
    EXPECT_EQ(at(grid, p.x, p.y), 6) << c.name;
    EXPECT_EQ(blocks_with(grid, 5), want) << c.name;
  }
}

TEST(CatchmentOverlay, LongTrainsWidenThePlatformBothWays) {
  auto game = bare_game();
  // The train has no tie to the station: the widening follows the longest passenger train anywhere
  // on the map.
  game->net.vehicles[1].flags = 0x01;
  game->net.vehicles[1].cars_n = 5;  // half 2: three cells each way
  const Platform p = platform(game->net, 2);
  put_stop(game->net.stations, 0, p.x, p.y, p.dir);
  game->net.stations.set_byte(0, 58, 0x01);  // one platform cell, unfixed: 1, then 0
  OverlayGrid grid;
  compute_catchment(game->net, std::nullopt, grid);
  const auto& t = game->net.tables;
  const Cell c = p.cells[0];
  const Cell f1 = sim::transport::neighbour(t, c.x, c.y, 2), f2 = sim::transport::neighbour(t, f1.x, f1.y, 2);
  // Direction 6 is the opposite of 2 among the eight directions, so the widening runs along the
  // platform's own line.
  const Cell b1 = sim::transport::neighbour(t, c.x, c.y, 6), b2 = sim::transport::neighbour(t, b1.x, b1.y, 6);
  EXPECT_EQ(blocks_with(grid, 5), blocks_of({c, f1, f2, b1, b2}));
}

TEST(CatchmentOverlay, PickedStationAddsTheClippedFreightSquare) {
  auto game = bare_game();
  put_stop(game->net.stations, 7, 3, 4, 0);
  put_stop(game->net.stations, 8, 90, 90, 0);  // not picked: not marked
  put_stop(game->net.bus_stops, 0, 100, 100, 0);
  const Cell first = sim::transport::neighbour(game->net.tables, 3, 4, 0);
  OverlayGrid grid;
  compute_catchment(game->net, StationRef{false, 7}, grid);
  int square = 0;
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      // The square reaches 18 cells each way from the cell in front of the station, not from the
      // station itself. Inside it the block at 5 and the station cell at 6 lie on top of level 3,
      // hence the test for at least 3.
      const bool inside = std::abs(x - first.x) <= 18 && std::abs(y - first.y) <= 18;
      if (inside) {
        ++square;
        ASSERT_GE(at(grid, x, y), 3) << x << "," << y;
      } else {
        // Level 0 everywhere else also shows that a pick leaves out the other station and the bus
        // stop altogether.
        ASSERT_EQ(at(grid, x, y), 0) << x << "," << y;
      }
    }
  // The station is so near the corner that the square is cut at column and row 0. The count is
  // then the last column plus one times the last row plus one; a first.x of 3 would give columns 0
  // to 21, so 22.
  EXPECT_EQ(square, (std::min(first.x + 18, 127) + 1) * (std::min(first.y + 18, 127) + 1));
  EXPECT_EQ(at(grid, 3, 4), 6);
  EXPECT_EQ(at(grid, first.x + 18, first.y + 18), 3);

  // An unused or out-of-range pick marks nothing.
  compute_catchment(game->net, StationRef{false, 9}, grid);
  // The same grid was full of marks a moment ago, so this also proves that each computation starts
  // by clearing it.
  EXPECT_FALSE(grid.any());
  compute_catchment(game->net, StationRef{true, 400}, grid);
  EXPECT_FALSE(grid.any());
}

TEST(MaterialOverlay, CountsTrackUnitsAgainstEightAndMarksSubsidiaries) {
  auto game = bare_game();
  auto& map = game->net.map;
  struct Case {
    int x, y;
    std::vector<std::uint8_t> codes;  // levels 0, 1, ...
    std::uint8_t level;
  };
  const Case cases[] = {
      {20, 20, {251}, 1},      {21, 20, {254}, 2},     {22, 20, {254, 0xFF, 254}, 5},
      {23, 20, {250, 255}, 0}, {24, 20, {252, 253}, 3}, {50, 51, {}, 0},
  };
  for (const auto& c : cases) {
    // All twelve levels are written, the spare ones with 0xFF, which counts as no track; sprites
    // left from the fixture map would otherwise be added in.
    for (int level = 0; level < 12; ++level) {
      const std::uint8_t code = level < static_cast<int>(c.codes.size()) ? c.codes[static_cast<std::size_t>(level)] : 0xFF;
      // The levels of a cell are added up: a single 254 gives level 2, while two of them with an
      // empty level between reach 5.
      ASSERT_TRUE(map.set_track_sprite(c.x, c.y, level, code));
    }
  }
  game->city.state.subs = {};
  ASSERT_GE(game->city.state.subs.alloc(0, 50, 51), 0);
  // Without a range check (200, 51) would land on entry 51 * 128 + 200, which is cell (72, 52).
  // The count of sixes below would catch that.
  ASSERT_GE(game->city.state.subs.alloc(0, 200, 51), 0);  // off the map: left out
  ASSERT_GE(game->city.state.subs.alloc(1, 52, 51), 0);   // another category
  OverlayGrid grid;
  compute_material(game->net, &game->city, grid);
  EXPECT_EQ(grid.kind, OverlayKind::material);
  for (const auto& c : cases) {
    if (c.x != 50) {
      EXPECT_EQ(at(grid, c.x, c.y), c.level) << c.x;
    }
  }
  EXPECT_EQ(at(grid, 50, 51), 6);
  EXPECT_EQ(std::count(grid.level.begin(), grid.level.end(), 6), 1);
  // Without a city the subsidiaries are skipped, but the tracks are still counted.
  compute_material(game->net, nullptr, grid);
  EXPECT_EQ(at(grid, 50, 51), 0);
  EXPECT_EQ(at(grid, 22, 20), 5);
}

// ---- the overlay of a view ----

struct SessionRig {
  std::unique_ptr<GameSession> session = session_kit::new_game();
  // Runs ticks until the game hour changes (within a hang guard of ticks).
  void next_hour() {
    // A copy of the hour, since the state changes while the ticks run.
    const auto hour = session->state().hour;
    for (int i = 0; i < 10000 && session->state().hour == hour; ++i) session->tick();
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_NE(session->state().hour, hour);
  }
};

TEST(NearestPaletteEntry, SmallestDistanceWithTheLowerIndexOnTies) {
  formats::Palette palette;
  // The distance is the sum of the squared channel differences: from (12, 200, 33) to entry 4 it
  // is 2 * 2 + 3 * 3 = 13. White filler keeps the untouched entries far from the first three
  // colours.
  palette.colors.fill({255, 255, 255});
  palette.colors[4] = {10, 200, 30};
  palette.colors[9] = {10, 200, 30};
  palette.colors[20] = {12, 200, 34};
  struct Case {
    formats::Rgb colour;
    std::uint8_t index;
  };
  const Case cases[] = {
      {{10, 200, 30}, 4},    // 4 and 9 match exactly: the lower index
      {{11, 200, 30}, 4},    // 4 and 9 at 1
      {{12, 200, 33}, 20},   // 20 at 1, 4 and 9 at 13
      {{250, 250, 250}, 0},  // every white entry at 75: the first
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nearest_palette_entry(palette, c.colour), c.index)
        << int{c.colour.r} << "," << int{c.colour.g} << "," << int{c.colour.b};
  }
}

TEST(MapOverlay, StartsOffAndComputesNothing) {
  SessionRig rig;
  MapOverlay overlay;
  EXPECT_EQ(overlay.kind(), OverlayKind::none);
  EXPECT_FALSE(overlay.active());
  EXPECT_FALSE(overlay.refresh(*rig.session, std::nullopt, nullptr));
  EXPECT_EQ(overlay.computations(), 0u);
}

TEST(MapOverlay, CyclesThroughTheKindsBackToOff) {
  MapOverlay overlay;
  const OverlayKind order[] = {OverlayKind::land_value, OverlayKind::population, OverlayKind::demand,
                               OverlayKind::catchment,  OverlayKind::material,   OverlayKind::none};
  for (const auto want : order) EXPECT_EQ(overlay.cycle(), want);
  EXPECT_EQ(overlay.kind(), OverlayKind::none);
}

TEST(MapOverlay, ComputesOncePerGameHourAndKind) {
  SessionRig rig;
  MapOverlay overlay;
  overlay.set_kind(OverlayKind::population);
  // refresh returns true when the grid has changed, not merely when the overlay is on, and
  // computations counts the full calculations.
  EXPECT_TRUE(overlay.refresh(*rig.session, std::nullopt, nullptr));
  EXPECT_EQ(overlay.computations(), 1u);
  OverlayGrid want;
  compute_population(*rig.session->network(), want);
  EXPECT_EQ(overlay.grid().level, want.level);
  EXPECT_EQ(overlay.grid().kind, OverlayKind::population);

  EXPECT_FALSE(overlay.refresh(*rig.session, std::nullopt, nullptr));
  overlay.set_kind(OverlayKind::population);  // the same kind keeps the grid
  EXPECT_FALSE(overlay.refresh(*rig.session, std::nullopt, nullptr));
  // A station counts only for the catchment.
  EXPECT_FALSE(overlay.refresh(*rig.session, StationRef{false, 0}, nullptr));
  EXPECT_EQ(overlay.computations(), 1u);

  rig.next_hour();
  EXPECT_TRUE(overlay.refresh(*rig.session, std::nullopt, nullptr));
  EXPECT_EQ(overlay.computations(), 2u);
  overlay.set_kind(OverlayKind::land_value);
  EXPECT_TRUE(overlay.refresh(*rig.session, std::nullopt, nullptr));
  EXPECT_EQ(overlay.grid().kind, OverlayKind::land_value);
  EXPECT_EQ(overlay.computations(), 3u);

  // Another session at the same moment is another game.
  SessionRig other;
  // The second game is run forward by one hour like the first, so only the session itself differs.
  other.next_hour();
  EXPECT_TRUE(overlay.refresh(*other.session, std::nullopt, nullptr));
  EXPECT_EQ(overlay.computations(), 4u);
}

TEST(MapOverlay, CatchmentFollowsThePickedStation) {
  SessionRig rig;
  Network& net = *rig.session->network();
  put_stop(net.stations, 0, 30, 30, 0);
  put_stop(net.stations, 1, 90, 90, 0);
  MapOverlay overlay;
  overlay.set_kind(OverlayKind::catchment);
  EXPECT_TRUE(overlay.refresh(*rig.session, std::nullopt, nullptr));
  EXPECT_FALSE(overlay.station_picked());
  EXPECT_TRUE(overlay.refresh(*rig.session, StationRef{false, 0}, nullptr));
  EXPECT_TRUE(overlay.station_picked());
  EXPECT_EQ(at(overlay.grid(), 30, 30), 6);
  EXPECT_NE(at(overlay.grid(), 90, 90), 6);
  EXPECT_FALSE(overlay.refresh(*rig.session, StationRef{false, 0}, nullptr));
  EXPECT_TRUE(overlay.refresh(*rig.session, StationRef{false, 1}, nullptr));
  // Same index, but a bus stop instead of a station: the kind of stop is part of the comparison,
  // so this is a new computation.
  EXPECT_TRUE(overlay.refresh(*rig.session, StationRef{true, 1}, nullptr));
  EXPECT_TRUE(overlay.refresh(*rig.session, std::nullopt, nullptr));
  EXPECT_FALSE(overlay.station_picked());
  EXPECT_EQ(overlay.computations(), 5u);
}

TEST(MapOverlay, SecondViewCopiesAnUpToDatePeer) {
  SessionRig rig;
  MapOverlay first;
  first.set_kind(OverlayKind::catchment);
  ASSERT_TRUE(first.refresh(*rig.session, StationRef{false, 0}, nullptr));

  MapOverlay second;
  second.set_kind(OverlayKind::catchment);
  // True because this view's grid is new, although it was copied and the count of computations
  // stays 0.
  EXPECT_TRUE(second.refresh(*rig.session, StationRef{false, 0}, &first));
  EXPECT_EQ(second.computations(), 0u);
  EXPECT_EQ(second.grid().level, first.grid().level);
  EXPECT_TRUE(second.station_picked());
  // The copy also takes over what the grid was made for, so the next call finds it up to date.
  EXPECT_FALSE(second.refresh(*rig.session, StationRef{false, 0}, &first));

  struct Case {
    const char* name;
    OverlayKind kind;
    std::optional<StationRef> station;
  };
  // A peer for another kind or station, or a stale peer, is computed anew.
  const Case cases[] = {{"other kind", OverlayKind::material, std::nullopt},
                        {"unpicked", OverlayKind::catchment, std::nullopt},
                        {"other station", OverlayKind::catchment, StationRef{false, 1}}};
  for (const auto& c : cases) {
    MapOverlay view;
    view.set_kind(c.kind);
    EXPECT_TRUE(view.refresh(*rig.session, c.station, &first)) << c.name;
    EXPECT_EQ(view.computations(), 1u) << c.name;
  }
  rig.next_hour();
  MapOverlay late;
  late.set_kind(OverlayKind::catchment);
  // The peer was not refreshed after the hour changed, so its grid is too old to copy even though
  // kind and station match.
  EXPECT_TRUE(late.refresh(*rig.session, StationRef{false, 0}, &first));
  EXPECT_EQ(late.computations(), 1u);
  // Itself as peer computes.
  MapOverlay self;
  self.set_kind(OverlayKind::land_value);
  EXPECT_TRUE(self.refresh(*rig.session, std::nullopt, &self));
  EXPECT_EQ(self.computations(), 1u);
}

TEST(MapOverlay, TintsOnlyAnUpToDateGrid) {
  SessionRig rig;
  render::MapViewport view;
  view.origin = {32, 16};
  view.redraw = {32, 16, 560, 432};
  const auto& heights = rig.session->network()->map.mh;
  const formats::Palette palette = formats::greyscale_palette();
  render::Framebuffer8 fb({640, 480}, 0);

  MapOverlay overlay;
  EXPECT_EQ(overlay.tint(fb, view, heights, palette), 0u);
  overlay.set_kind(OverlayKind::land_value);
  EXPECT_EQ(overlay.tint(fb, view, heights, palette), 0u);  // not computed yet
  ASSERT_TRUE(overlay.refresh(*rig.session, std::nullopt, nullptr));
  // Copied before the overlay draws, so both framebuffers start from the same pixels and the
  // tinter's result can serve as the reference.
  render::Framebuffer8 expected = fb;
  render::OverlayTinter tinter;
  tinter.set_palette(palette);
  const std::size_t want = tinter.apply(expected, view, heights, overlay.grid());
  // Without this check two untouched pictures would compare equal and prove nothing.
  ASSERT_GT(want, 0u);
  EXPECT_EQ(overlay.tint(fb, view, heights, palette), want);
  EXPECT_TRUE(std::equal(fb.pixels().begin(), fb.pixels().end(), expected.pixels().begin()));

  overlay.set_kind(OverlayKind::demand);  // stale until refreshed
  EXPECT_EQ(overlay.tint(fb, view, heights, palette), 0u);
}

}  // namespace
}  // namespace vlk::app
