#include <gtest/gtest.h>

#include <algorithm>

#include <vlk/core/building_geometry.hpp>
#include <vlk/sim/city/buildings.hpp>
#include <vlk/sim/city/footprints.hpp>
#include <vlk/sim/city/map_access.hpp>
#include <vlk/sim/city_fixtures.hpp>
#include <vlk/world/fixtures.hpp>
#include <vlk/world/map_data.hpp>

#include <vlk/testing/support.hpp>

namespace vlk::sim::city {
namespace {

using fixtures::saw;
using fixtures::step;
using fixtures::Town;
using transport::Cell;
namespace cs = fixtures::city_sprite;
namespace fb = fixtures::building;

constexpr int kLevel = 3;
constexpr BuildingKind kAmusement{170, BuildingClass::footprint};  // footprint byte 0x23
constexpr CursorSnap kAmusementSnap{3, 2};

BuildingRequest request(int tool, int variant, int group = 0) {
  BuildingRequest r;
  r.tool = tool;
  r.variant = variant;
  r.group = group;
  return r;
}

// Flat own land at level 3 around the middle of the map.
void land(Town& town) { town.flat(kLevel, cs::kPlain, {20, 20}, {70, 70}); }

void free_placement_on(Town& town) {
  town.net.rules.modern_construction = true;
  town.net.rules.tweak.free_building_placement = true;
}

core::pieces::Diagonal diagonal_of(Cell c, int level) { return core::pieces::diagonal(c.x, c.y - 2 * level); }

// ---- kinds and tables ----

TEST(BuildingKind, ToolTableGivesIdsAndClasses) {
  Town town;
  struct Case {
    int tool, variant, group;
    BuildingKind want;
  };
  using C = BuildingClass;
  for (const Case c : {Case{10, 1, 0, {169, C::pieces}}, Case{11, 0, 0, {170, C::footprint}},
                       Case{11, 3, 0, {173, C::water_small}}, Case{12, 4, 0, {236, C::single}},
                       Case{13, 5, 0, {234, C::single}}, Case{14, 1, 0, {175, C::footprint}},
                       Case{14, 2, 0, {0, C::ski}}, Case{14, 3, 0, {1, C::ski}}, Case{14, 4, 0, {2, C::water_large}},
                       Case{15, 2, 0, {182, C::pieces}}, Case{15, 5, 0, {184, C::footprint}},
                       Case{16, 1, 0, {151, C::tower}}, Case{16, 2, 0, {178, C::footprint}},
                       Case{17, 2, 0, {250, C::single}}, Case{18, 4, 2, {166, C::tower}},
                       Case{22, 0, 0, {186, C::pieces}}, Case{23, 0, 0, {1, C::port}},
                       // Refused: tool 18 group 3, tool 13 variant 6, variants past the count,
                       // tools 22 and 23 past variant 0, negative variants, other tools.
                       Case{18, 0, 3, {}}, Case{13, 6, 0, {}}, Case{16, 3, 0, {}}, Case{22, 1, 0, {}},
                       Case{23, 1, 0, {}}, Case{11, -1, 0, {}}, Case{9, 0, 0, {}}, Case{19, 0, 0, {}}})
    EXPECT_EQ(building_kind(town.city, c.tool, c.variant, c.group), c.want)
        << "tool " << c.tool << " variant " << c.variant << " group " << c.group;
}

TEST(BuildingCategory, FirstRangeHoldingTheIdWins) {
  struct Case {
    int id, want;
  };
  for (const Case c : {Case{168, 0}, Case{169, 0}, Case{173, 3}, Case{242, 4}, Case{224, 6}, Case{0, 10}, Case{2, 11},
                       Case{150, 12}, Case{151, 13}, Case{178, 14}, Case{147, 16}, Case{156, 18}, Case{157, 19},
                       Case{166, 20}, Case{167, -1}, Case{176, -1}, Case{186, -1}, Case{255, -1}, Case{-1, -1}})
    EXPECT_EQ(building_category(c.id), c.want) << c.id;
}

TEST(TowerTables, StoreysAndHeightLimitsKeepToTheirIdRanges) {
  Town town;
  EXPECT_EQ(tower_table_storeys(town.city, 150), 5);
  EXPECT_EQ(tower_table_storeys(town.city, 166), 4);
  EXPECT_EQ(tower_table_storeys(town.city, 167), 0);
  EXPECT_EQ(tower_table_storeys(town.city, 149), 0);
  EXPECT_EQ(tower_height_limit(town.city, 150), 6);
  EXPECT_EQ(tower_height_limit(town.city, 168), 0);
  // Id 167's limit (DS 663) lies outside the city windows: read from the transport view, quietly.
  vlk::testing::LogCapture log;
  EXPECT_EQ(tower_height_limit(town.city, 167), 7);
  EXPECT_FALSE(saw(log, "outside the loaded city ranges"));
}

TEST(TowerTables, TowerFlagReadsTheHeightBaseOfTheEightGrowthTowers) {
  Town town;
  for (unsigned k = 0; k < 8; ++k) town.city.tables.set_u8(510 + 9 * k, static_cast<std::uint8_t>(10 + k));
  // The byte after the eight: id 0xA0 does not read it.
  town.city.tables.set_u8(510 + 9 * 8, 99);
  EXPECT_EQ(town.city.tables.tower_flag(0x98), 10);
  EXPECT_EQ(town.city.tables.tower_flag(0x9B), 13);
  EXPECT_EQ(town.city.tables.tower_flag(0x9F), 17);
  for (const int id : {0x97, 0xA0, 0x96, -1, 400}) EXPECT_EQ(town.city.tables.tower_flag(id), 0) << id;
}

// ---- cursor ----

TEST(SnapCursor, RoundsDownAlongBothDiagonals) {
  EXPECT_EQ(snap_cursor(5, 7, {2, 1}), (Cell{5, 6}));  // u 9 -> 8, v -2
  EXPECT_EQ(snap_cursor(5, 7, {1, 1}), (Cell{5, 7}));
  EXPECT_EQ(snap_cursor(5, 7, {0, 0}), (Cell{5, 7}));
  // Every snapped cell lies on the grid and snaps to itself.
  for (int ys = -6; ys < 40; ++ys) {
    for (int x = 0; x < 40; ++x) {
      const Cell s = snap_cursor(x, ys, kAmusementSnap);
      const auto d = core::pieces::diagonal(s.x, s.y);
      ASSERT_EQ(d.u % 3, 0) << x << ", " << ys;
      ASSERT_EQ(d.v % 2, 0) << x << ", " << ys;
      ASSERT_EQ(snap_cursor(s.x, s.y, kAmusementSnap), s) << x << ", " << ys;
    }
  }
}

TEST(CursorSnap, ReadsTheToolsPairsAndSkipsToolsWithoutSnapping) {
  Town town;
  EXPECT_EQ(cursor_snap(town.city, 11, 0), kAmusementSnap);
  EXPECT_EQ(cursor_snap(town.city, 11, 1), (CursorSnap{1, 1}));  // zero words read as 1
  EXPECT_EQ(cursor_snap(town.city, 11, 2), (CursorSnap{2, 1}));
  for (const auto& [tool, variant] : {std::pair{11, 3}, {10, 0}, {18, 0}, {22, 0}, {14, 3}, {15, 1}, {12, 0}, {11, -1},
                                      {9, 0}})
    EXPECT_EQ(cursor_snap(town.city, tool, variant), (CursorSnap{1, 1})) << tool << " " << variant;
}

// ---- level pickers ----

TEST(GroundPick, LooksNoHigherThanElevenAndSkipsRowsOffTheMap) {
  Town town;
  town.sprite(30, 44, 12, cs::kPlain);  // screen row 20 at level 12
  EXPECT_EQ(ground_pick(town.city, 30, 20, 15), -1);
  EXPECT_EQ(top_level(town.city, 30, 20, 15), 12);
  EXPECT_EQ(top_level(town.city, 30, 20, 11), -1);
  town.sprite(30, 50, 15, cs::kPlain);
  EXPECT_EQ(top_level(town.city, 30, 20, 40), 15);
  EXPECT_EQ(ground_pick(town.city, 30, 20, -1), -1);
  // Screen row 125: only levels 0 and 1 lie on the map.
  town.sprite(40, 127, 1, cs::kPlain);
  town.sprite(40, 125, 0, cs::kPlain);
  EXPECT_EQ(ground_pick(town.city, 40, 125, 11), 1);
  EXPECT_EQ(top_level(town.city, 40, 125, 15), 1);
}

TEST(GroundPick, StopsBelowTheGroundAndClassifiesLandAndWater) {
  Town town;
  town.flat(kLevel, cs::kPlain, {30, 30}, {30, 30});
  town.sprite(32, 30, kLevel, kWater);
  // Under an empty level above the ground, the first level below the ground counts.
  EXPECT_EQ(ground_pick(town.city, 31, 30 - 2 * kLevel, 11), kLevel - 1);
  EXPECT_EQ(ground_pick(town.city, 30, 30 - 2 * kLevel, 11), kLevel);
  EXPECT_EQ(ground_pick_land(town.city, 30, 30 - 2 * kLevel, 11), kLevel);
  EXPECT_EQ(ground_pick_water(town.city, 30, 30 - 2 * kLevel, 11), -1);
  EXPECT_EQ(ground_pick_water(town.city, 32, 30 - 2 * kLevel, 11), kLevel);
  EXPECT_EQ(ground_pick_land(town.city, 32, 30 - 2 * kLevel, 11), -1);
  // Below the ground an unclassified sprite counts as open ground (254).
  EXPECT_EQ(occupancy_at(town.city, {31, 30}, kLevel - 1), 254);
  EXPECT_EQ(ground_pick_land(town.city, 31, 30 - 2 * kLevel, 11), kLevel - 1);
}

// ---- footprints ----

TEST(Footprint, LowNibbleRunsAlongDirectionFive) {
  Town town;
  // 0x23: 3 rows along direction 5 (u), 2 cells in each along direction 3 (v).
  EXPECT_EQ(footprint(town.city, 170), (Footprint{3, 2, 8}));
  EXPECT_EQ(area_size(town.city, kAmusement), (AreaSize{3, 2}));
  EXPECT_EQ(area_size(town.city, {1, BuildingClass::port}), (AreaSize{3, 3}));
  EXPECT_EQ(area_size(town.city, {150, BuildingClass::tower}), (AreaSize{1, 1}));
  const Cell a{40, 30};
  const Cell b = step(a, 5);
  const Cell c = step(b, 5);
  const std::vector<Cell> want{a, step(a, 3), b, step(b, 3), c, step(c, 3)};
  EXPECT_EQ(area_cells(town.city, kAmusement, a), want);
  const auto da = core::pieces::diagonal(a.x, a.y);
  const auto dc = core::pieces::diagonal(step(c, 3).x, step(c, 3).y);
  EXPECT_EQ(dc.u - da.u, 2);
  EXPECT_EQ(dc.v - da.v, 1);
  EXPECT_EQ(piece_sprite(town.city, 173, 0), fb::kPieceBase + 32);
  // 0xF3: 3 rows along u, 16 cells along v in each; 0x0F: 16 rows but no cells, an empty area.
  town.city.tables.set_u8(fb::kFootprintBytes + 175, 0xF3);
  EXPECT_EQ(area_size(town.city, {175, BuildingClass::footprint}), (AreaSize{3, 16}));
  EXPECT_EQ(area_cells(town.city, {175, BuildingClass::footprint}, a).size(), 48u);
  town.city.tables.set_u8(fb::kFootprintBytes + 175, 0x0F);
  EXPECT_TRUE(area_cells(town.city, {175, BuildingClass::footprint}, a).empty());
}

TEST(Footprint, TowerCellsFollowTheDirectionWords) {
  Town town;
  const Cell a{40, 30};
  EXPECT_EQ(tower_cells(town.city, 150, a), (std::vector<Cell>{a}));  // word with bit 15: the anchor
  EXPECT_EQ(tower_cells(town.city, 163, a), (std::vector<Cell>{step(a, 5)}));
  EXPECT_EQ(tower_cells(town.city, 166, a), (std::vector<Cell>{step(a, 7), step(step(a, 7), 1)}));
  EXPECT_EQ(area_cells(town.city, {165, BuildingClass::tower}, a),
            (std::vector<Cell>{a, step(a, 3), step(step(a, 3), 5)}));
}

TEST(RecordPieces, WritesNothingWithoutFreePlacement) {
  Town town;
  land(town);
  const Cell anchor{41, 30};  // off the 3 x 2 grid
  town.net.rules.tweak.free_building_placement = true;  // without Modern construction: off
  std::vector<int> news;
  build_map(town.city, request(11, 0), kAmusement, anchor, kLevel, -1, news);
  EXPECT_FALSE(town.net.map.has_piece_entries());
  EXPECT_EQ(sprite_at(town.net.map, anchor.x, anchor.y, kLevel), 170);
}

TEST(RecordPieces, OffGridAnchorMarksEveryCellAndOnGridAnchorClears) {
  Town town;
  land(town);
  free_placement_on(town);
  const Cell anchor{41, 30};  // u 53, v -29 at level 3: a 2, b 1
  std::vector<int> news;
  vlk::testing::LogCapture log;
  build_map(town.city, request(11, 0), kAmusement, anchor, kLevel, -1, news);
  const auto cells = area_cells(town.city, kAmusement, anchor);
  for (const Cell c : cells) {
    EXPECT_EQ(sprite_at(town.net.map, c.x, c.y, kLevel), 170);
    EXPECT_EQ(town.net.map.piece_entry(c.x, c.y, kLevel), 0x8312) << c.x << ", " << c.y;
  }
  EXPECT_TRUE(saw(log, "free placement: building 0xaa at (41, 30) L3 off the grid, piece entry 0x8312"));

  // An on-grid anchor over the same cells writes entry 0, clearing the older entries.
  const Cell on = snap_cursor(anchor.x, anchor.y - 2 * kLevel, kAmusementSnap);
  record_pieces(town.city, 170, {on.x, on.y + 2 * kLevel}, kLevel);
  for (const Cell c : area_cells(town.city, kAmusement, {on.x, on.y + 2 * kLevel}))
    EXPECT_EQ(town.net.map.piece_entry(c.x, c.y), 0);
}

TEST(FootprintCells, FindsAnOffGridBuildingFromEachOfItsCells) {
  Town town;
  land(town);
  free_placement_on(town);
  const Cell anchor{41, 30};
  std::vector<int> news;
  build_map(town.city, request(11, 0), kAmusement, anchor, kLevel, -1, news);
  const auto cells = area_cells(town.city, kAmusement, anchor);
  ASSERT_EQ(cells.size(), 6u);
  for (const Cell c : cells) EXPECT_EQ(footprint_cells(town.city, c.x, c.y, kLevel), cells) << c.x << ", " << c.y;
  // The cursor of the removing tool lands on the anchor's screen cell from any of its cells.
  for (const Cell c : cells)
    EXPECT_EQ(tool_cursor(town.city, 11, 0, true, c.x, c.y - 2 * kLevel, 15), (Cell{anchor.x, anchor.y - 2 * kLevel}));
  // Placing takes the raw cell.
  EXPECT_EQ(tool_cursor(town.city, 11, 0, false, 43, 9, 15), (Cell{43, 9}));
}

TEST(FootprintCells, MapReaderStepsBackToTheGridAnchor) {
  Town town;
  land(town);
  free_placement_on(town);
  const Cell anchor{41, 30};
  std::vector<int> news;
  build_map(town.city, request(11, 0), kAmusement, anchor, kLevel, -1, news);

  world::MapFiles files = world::fixtures::blank_map_files();
  files.pieces = town.net.map.pieces;
  const auto map = world::MapData::from_files(files, "footprint test");
  // The anchor lies 2 along u and 1 along v past the grid: u 51, v -30 is screen cell (40, 21).
  const auto a = diagonal_of(anchor, kLevel);
  const auto g = core::pieces::diagonal(40, 21);
  ASSERT_EQ(g.u, a.u - 2);
  ASSERT_EQ(g.v, a.v - 1);
  EXPECT_EQ(core::pieces::anchor_entry(40, 21, kLevel, 3, 2), 0);  // on the grid
  EXPECT_EQ(map.piece_rule_cell(anchor.x, anchor.y, kLevel), (std::pair{40, 21 + 2 * kLevel}));
  // Every cell of the building reads the rules of the grid cell at its own place in the building.
  const auto cells = area_cells(town.city, kAmusement, anchor);
  for (const Cell c : cells) {
    const auto [rx, ry] = map.piece_rule_cell(c.x, c.y, kLevel);
    const auto d = diagonal_of(c, kLevel);
    const auto r = diagonal_of({rx, ry}, kLevel);
    EXPECT_EQ(r.u - g.u, d.u - a.u) << c.x << ", " << c.y;
    EXPECT_EQ(r.v - g.v, d.v - a.v) << c.x << ", " << c.y;
  }
}

TEST(FootprintCells, OnGridNeighboursAreToldApartByTheGrid) {
  Town town;
  land(town);
  const Cell a = [] {
    const Cell s = snap_cursor(40, 24, kAmusementSnap);
    return Cell{s.x, s.y + 2 * kLevel};
  }();
  const Cell b = step(step(step(a, 5), 5), 5);  // the next building along u, also on the grid
  std::vector<int> news;
  build_map(town.city, request(11, 0), kAmusement, a, kLevel, -1, news);
  build_map(town.city, request(11, 0), kAmusement, b, kLevel, -1, news);
  const auto first = area_cells(town.city, kAmusement, a);
  const auto second = area_cells(town.city, kAmusement, b);
  for (const Cell c : first) EXPECT_EQ(footprint_cells(town.city, c.x, c.y, kLevel), first) << c.x << ", " << c.y;
  for (const Cell c : second) EXPECT_EQ(footprint_cells(town.city, c.x, c.y, kLevel), second) << c.x << ", " << c.y;
  // Without free placement the removing cursor snaps.
  EXPECT_EQ(tool_cursor(town.city, 11, 0, true, second[4].x, second[4].y - 2 * kLevel, 15),
            snap_cursor(second[4].x, second[4].y - 2 * kLevel, kAmusementSnap));

  // A building with a cell overwritten is no whole building any more.
  town.sprite(first[5].x, first[5].y, kLevel, cs::kPlain);
  vlk::testing::LogCapture log;
  EXPECT_TRUE(footprint_cells(town.city, first[0].x, first[0].y, kLevel).empty());
  EXPECT_TRUE(saw(log, "footprint_cells: no whole building 0xaa covers"));
  EXPECT_TRUE(footprint_cells(town.city, 0, 0, 0).empty());  // nothing there
}

TEST(BuildingAt, RecognisesEachKindBySprite) {
  Town town;
  struct Case {
    std::uint8_t sprite;
    int tool, variant, group;
  };
  const auto airport_piece = piece_sprite(town.city, 186, 0);
  for (const Case c : {Case{170, 11, 0, 0}, Case{fb::kPieceBase, 10, 0, 0}, Case{airport_piece, 22, 0, 0},
                       Case{150, 16, 0, 0}, Case{178, 16, 2, 0}, Case{249, 17, 1, 0}, Case{184, 15, 4, 0},
                       Case{157, 18, 0, 1}, Case{166, 18, 4, 2}}) {
    town.sprite(50, 50, kLevel, c.sprite);
    BuildingRequest out;
    out.group = 9;
    ASSERT_TRUE(building_at(town.city, 50, 50, kLevel, out)) << int{c.sprite};
    EXPECT_EQ(out.tool, c.tool) << int{c.sprite};
    EXPECT_EQ(out.variant, c.variant) << int{c.sprite};
    EXPECT_EQ(out.group, c.group) << int{c.sprite};
  }
  BuildingRequest out;
  town.sprite(50, 50, kLevel, cs::kPlain);
  EXPECT_FALSE(building_at(town.city, 50, 50, kLevel, out));
  EXPECT_FALSE(building_at(town.city, 50, 50, kLevel + 1, out));  // empty level
}

// ---- map writes ----

TEST(WriteCell, WoodsMarkAndClearTheTopBitsOfMr) {
  Town town;
  land(town);
  const std::size_t i = transport::MapLayers::index(30, 30);
  town.net.map.mr[i] = static_cast<std::uint16_t>(town.net.map.mr[i] | 0x0400);  // a land class bit stays
  const std::uint16_t low = town.net.map.mr[i] & 0x3FFF;
  write_cell(town.city, request(15, 5), {30, 30}, kLevel, 184);
  EXPECT_EQ(town.net.map.mr[i], 0xC000 | low);
  EXPECT_EQ(sprite_at(town.net.map, 30, 30, kLevel), 184);
  BuildingRequest remove = request(15, 5);
  remove.remove = true;
  write_cell(town.city, remove, {30, 30}, kLevel, kOwnLand);
  EXPECT_EQ(town.net.map.mr[i], low);
  write_cell(town.city, request(15, 4), {30, 30}, kLevel, 184);  // variant 4 marks 0
  EXPECT_EQ(town.net.map.mr[i], low);
}

TEST(BuildMap, TowersWriteStoreysIntoMaAndRemovalClearsThem) {
  Town town;
  land(town);
  const Cell a{40, 40};
  std::vector<int> news;
  // A monument: table storeys 5 -> b 4 -> 0x88 + 0x44.
  build_map(town.city, request(16, 0), {150, BuildingClass::tower}, a, kLevel, -1, news);
  EXPECT_EQ(ma_read(town.city, a.x, a.y), 0xCC);
  EXPECT_EQ(sprite_at(town.net.map, a.x, a.y, kLevel), 150);
  // An office of group 2 variant 4 (id 166): default storeys 4 (limit 6) -> b 3; two tower cells.
  const Cell o{50, 40};
  build_map(town.city, request(18, 4, 2), {166, BuildingClass::tower}, o, kLevel, -1, news);
  EXPECT_EQ(ma_read(town.city, o.x, o.y), 0xB8);
  for (const Cell t : tower_cells(town.city, 166, o)) {
    EXPECT_EQ(ma_read(town.city, t.x, t.y), 0xB0);
    EXPECT_EQ(sprite_at(town.net.map, t.x, t.y, kLevel), 166);
  }
  // Wanted storeys above the height limit stop at the limit: b 5.
  BuildingRequest tall = request(18, 4, 2);
  tall.storeys = 9;
  build_map(town.city, tall, {166, BuildingClass::tower}, o, kLevel, -1, news);
  EXPECT_EQ(ma_read(town.city, o.x, o.y), 0xD8);
  EXPECT_TRUE(news.empty());

  remove_map(town.city, request(18, 4, 2), {166, BuildingClass::tower}, o, kLevel);
  for (const Cell c : area_cells(town.city, {166, BuildingClass::tower}, o)) {
    EXPECT_EQ(ma_read(town.city, c.x, c.y), 0);
    EXPECT_EQ(sprite_at(town.net.map, c.x, c.y, kLevel), kOwnLand);
  }
}

TEST(BuildMap, MaWritesOffTheMapAreSkippedWithAWarning) {
  Town town;
  town.flat(kLevel, cs::kPlain, {0, 0}, {3, 3});
  std::vector<int> news;
  vlk::testing::LogCapture log;
  build_map(town.city, request(18, 4, 2), {166, BuildingClass::tower}, {0, 0}, kLevel, -1, news);
  // The first tower cell lies one step in direction 7 (up and to the right), above row 0.
  ASSERT_EQ(tower_cells(town.city, 166, {0, 0}).front(), (Cell{0, -1}));
  EXPECT_TRUE(saw(log, "building tool: MA write at (0, -1) outside the map skipped"));
  EXPECT_EQ(ma_read(town.city, 0, 0), 0xB8);
}

TEST(BuildMap, FootprintsWritePiecesOwnLandOnRemovalAndNews) {
  Town town;
  land(town);
  const Cell a{40, 40};
  std::vector<int> news;
  build_map(town.city, request(10, 1), {169, BuildingClass::pieces}, a, kLevel, -1, news);
  const auto cells = area_cells(town.city, {169, BuildingClass::pieces}, a);
  for (std::size_t n = 0; n < cells.size(); ++n)
    EXPECT_EQ(sprite_at(town.net.map, cells[n].x, cells[n].y, kLevel), fb::kPieceBase + 4 + n) << n;
  remove_map(town.city, request(10, 1), {169, BuildingClass::pieces}, a, kLevel);
  for (const Cell c : cells) EXPECT_EQ(sprite_at(town.net.map, c.x, c.y, kLevel), kOwnLand);

  // News: 170 only as the first of its category, 191 always, 180..183 always.
  town.city.state.subs.count[1] = 1;
  build_map(town.city, request(11, 0), kAmusement, a, kLevel, -1, news);
  town.city.state.subs.count[1] = 2;
  build_map(town.city, request(11, 0), kAmusement, a, kLevel, -1, news);
  build_map(town.city, request(15, 1), {181, BuildingClass::pieces}, {60, 60}, kLevel, -1, news);
  EXPECT_EQ(news, (std::vector<int>{83, 98}));
}

TEST(WaterTemplates, MatchRestoreAndShoreLines) {
  Town town;
  town.flat(kLevel, kWater, {20, 20}, {60, 60});
  const Cell a{40, 40};
  std::vector<int> news;
  // The small lake's template is its own pieces: built, it matches; water before does not.
  EXPECT_EQ(water_match(town.city, BuildingClass::water_small, a, kLevel), 0);
  build_map(town.city, request(11, 3), {173, BuildingClass::water_small}, a, kLevel, -1, news);
  EXPECT_EQ(water_match(town.city, BuildingClass::water_small, a, kLevel), 1);
  restore_water(town.city, BuildingClass::water_small, 0, a, kLevel);
  for (const Cell c : area_cells(town.city, {173, BuildingClass::pieces}, a))
    EXPECT_EQ(sprite_at(town.net.map, c.x, c.y, kLevel), kWater);

  // Large lake template 1 leaves its corners open: it matches whatever lies there.
  town.city.state.subs.count[11] = 1;
  build_map(town.city, request(14, 4), {2, BuildingClass::water_large}, a, kLevel, 1, news);
  EXPECT_EQ(news, (std::vector<int>{69}));
  EXPECT_EQ(sprite_at(town.net.map, a.x, a.y, kLevel), kWater);  // a corner: not written
  EXPECT_EQ(water_match(town.city, BuildingClass::water_large, a, kLevel), 2);
  // The port's templates differ in their middle row only.
  town.city.state.stats.ports = 1;
  const Cell p{30, 30};
  build_map(town.city, request(23, 0), {1, BuildingClass::port}, p, kLevel, 3, news);
  EXPECT_EQ(water_match(town.city, BuildingClass::port, p, kLevel), 4);
  EXPECT_EQ(news.back(), 132);

  // A shore line fails on water and holds on land; no cells always hold.
  EXPECT_FALSE(land_line(town.city, {25, 25}, kLevel, 3, 3));
  town.flat(kLevel, cs::kPlain, {0, 0}, {0, 0});
  for (const Cell c : fixtures::run({25, 25}, 3, 3)) town.sprite(c.x, c.y, kLevel, cs::kPlain);
  EXPECT_TRUE(land_line(town.city, {25, 25}, kLevel, 3, 3));
  EXPECT_FALSE(land_line(town.city, {25, 25}, kLevel, 3, 4));
  EXPECT_TRUE(land_line(town.city, {40, 40}, kLevel, 3, 0));
}

// Corner heights over a window around c that fall by 4 per step in direction d (3 or 5). A step
// in direction 3 (down and to the left) adds one to v, a step in direction 5 one to u.
void slope(Town& town, Cell c, int d) {
  const auto o = core::pieces::diagonal(c.x, c.y);
  for (int y = c.y - 12; y <= c.y + 12; ++y) {
    for (int x = c.x - 12; x <= c.x + 12; ++x) {
      const auto p = core::pieces::diagonal(x, y);
      const long long along = d == 3 ? p.v - o.v : p.u - o.u;
      town.net.map.mh[transport::MapLayers::index(x, y)] = static_cast<std::uint8_t>(std::clamp(40LL - 4 * along, 0LL, 63LL));
    }
  }
}

TEST(SkiSlope, GroundMustFallOneLevelAlongTheSlope) {
  for (const int d : {3, 5}) {
    Town town;
    const Cell c{40, 40};
    slope(town, c, d);
    EXPECT_TRUE(ski_slope(town.city, c, d)) << d;
    EXPECT_FALSE(ski_slope(town.city, c, 8 - d)) << d;
  }
  Town flat;
  EXPECT_FALSE(ski_slope(flat.city, {40, 40}, 5));
}

TEST(SkiCells, TestWriteAndRemove) {
  Town town;
  town.flat(kLevel, 0, {20, 20}, {60, 60});
  const Cell c{40, 40};
  EXPECT_EQ(ski_cells(town.city, c, kLevel, 0, false, false), 0);
  EXPECT_EQ(ski_cells(town.city, c, kLevel, 0, true, false), -12);  // nothing to remove yet
  EXPECT_EQ(ski_cells(town.city, c, kLevel - 1, 0, false, false), -13);  // below the far cell's corners
  EXPECT_EQ(ski_cells(town.city, c, kLevel, 2, false, false), -13);
  ASSERT_EQ(ski_cells(town.city, c, kLevel, 0, false, true), 0);
  // Steps 3, 2, 1, 0 from c: two along 5 (levels 4, 4), then 3 (level 3), then the last cell.
  const Cell c2 = step(step(c, 5), 5);
  EXPECT_EQ(sprite_at(town.net.map, c.x, c.y, kLevel + 1), fb::kSkiSprite + 3);
  EXPECT_EQ(sprite_at(town.net.map, step(c, 5).x, step(c, 5).y, kLevel + 1), fb::kSkiSprite + 2);
  EXPECT_EQ(sprite_at(town.net.map, c2.x, c2.y, kLevel), fb::kSkiSprite + 1);
  EXPECT_EQ(sprite_at(town.net.map, step(c2, 3).x, step(c2, 3).y, kLevel), fb::kSkiSprite + 0);
  EXPECT_EQ(ski_cells(town.city, c, kLevel, 0, false, false), -13);  // occupied now
  ASSERT_EQ(ski_cells(town.city, c, kLevel, 0, true, true), 0);
  EXPECT_EQ(sprite_at(town.net.map, c2.x, c2.y, kLevel), transport::kNoSprite);
  EXPECT_EQ(sprite_at(town.net.map, c.x, c.y, kLevel + 1), transport::kNoSprite);
}

}  // namespace
}  // namespace vlk::sim::city
