// Trace cases of the cell painter and its terrain: which sprites and terrain a cell draws, where,
// and with which colours.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <vlk/render/terrain.hpp>
#include <vlk/testing/support.hpp>

#include <vlk/world/sprite_resolver.hpp>

#include "cell_painter.hpp"
#include "map_scene.hpp"

namespace vlk::render {
namespace {

using testing_scene::Scene;
namespace wf = world::fixtures;

// Cell (10, 20) of Scene::view(10, 20) has its anchor here.
constexpr Point kAnchor{304, 232};

// Sets the four vertices around a cell in the order terrain_shape takes them: top, left, right,
// bottom. On odd rows the top and bottom vertices are one column further right: cell (10, 20) uses
// (10, 19), (10, 20), (11, 20) and (10, 21), cell (10, 21) uses (11, 20), (10, 21), (11, 21) and
// (11, 22). Neighbouring cells share these vertices, so their slopes change as well.
void set_corners(world::MapFiles& f, int x, int y, std::array<std::uint8_t, 4> c) {
  wf::set_height(f, x + (y & 1), y - 1, c[0]);
  wf::set_height(f, x, y, c[1]);
  wf::set_height(f, x + 1, y, c[2]);
  wf::set_height(f, x + (y & 1), y + 1, c[3]);
}

// Keeps drawing order and repeats, since the tests compare both.
std::vector<std::uint16_t> ids(const std::vector<MapDrawCall>& calls) {
  std::vector<std::uint16_t> out;
  for (const auto& c : calls) out.push_back(c.id);
  return out;
}

// Gives an empty list for a cell whose terrain was not drawn.
std::vector<MapDrawCall> terrain_of(const Scene& s, int x, int y) {
  std::vector<MapDrawCall> out;
  for (const auto& c : s.calls_of(x, y)) {
    if (c.kind == MapDrawCall::Kind::terrain) out.push_back(c);
  }
  return out;
}

// Height 16 is level 4, as a level is four height units. With p7 and p8 zero and p12 set,
// terrain_shape gives colour 1, which terrain_surface_pixel turns into 31, or into 30 for mask
// value 2 when the mesh is not 0.
TEST(CellPainterTest, FlatGroundAtFullDepthIsColour31AndGridPixels30WithMesh) {
  for (const std::uint16_t mesh : {std::uint16_t{0}, std::uint16_t{4}}) {
    Scene s;
    s.draw(fixtures::flat_map_files(16), Scene::view(10, 20), {mesh, 0});
    const auto t = terrain_of(s, 10, 20);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].level, 4);
    EXPECT_EQ(t[0].at, kAnchor);
    EXPECT_EQ(t[0].corners, (std::array<std::int32_t, 4>{16, 16, 16, 16}));
    EXPECT_EQ(t[0].flags, (std::array<std::int32_t, 5>{0, 0, 2, 1, 0}));
    // Rows 152..159 of its left half are drawn by no later cell.
    for (unsigned r = 0; r < 8; ++r) {
      for (unsigned col = 0; col < 16; ++col) {
        const auto v = fixtures::mask_value(0, col, r);
        if (v == 0) continue;
        const auto want = v == 2 && mesh != 0 ? 30 : 31;
        // Row 152 is the top of the half: 232, less 16 for shape 0, less 4 * 16 for the height.
        ASSERT_EQ(s.fb.at({kAnchor.x + static_cast<int>(col), 152 + static_cast<int>(r)}), want) << col << "," << r;
      }
    }
  }
}

// The four corners are 8, below 12, and p13 is set, so the four faces are marked and get 103 in
// place of colour 1.
TEST(CellPainterTest, LowGroundIsColour103And107OnTheGrid) {
  Scene s;
  s.draw(fixtures::flat_map_files(8), Scene::view(10, 20));
  const auto t = terrain_of(s, 10, 20);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].level, 2);
  EXPECT_EQ(t[0].flags, (std::array<std::int32_t, 5>{0, 0, 2, 1, 1}));
  // The 16 is again the offset of shape 0 and 32 is 4 * 8, which gives row 184.
  const int top = kAnchor.y - 16 - 32;
  for (unsigned r = 0; r < 8; ++r) {
    for (unsigned col = 0; col < 16; ++col) {
      const auto v = fixtures::mask_value(0, col, r);
      if (v != 0) {
        ASSERT_EQ(s.fb.at({kAnchor.x + static_cast<int>(col), top + static_cast<int>(r)}), v == 2 ? 107 : 103);
      }
    }
  }
  // Under water (p8 set) low ground is not drawn at all.
  const auto shape = terrain_shape(fixtures::render_tables().view, {8, 8, 8, 8}, {0, 2, 2, 1, 1}, false, 0, 0);
  ASSERT_TRUE(shape.visible);
  // The marked faces get 0 rather than 103, on the surface and on the walls alike.
  EXPECT_EQ(shape.halves[0].surface_colour, 0);
  EXPECT_EQ(shape.halves[1].wall_colour, 0);
}

// A cut at level 2 caps the corners at 2 * 4 = 8. The flags then give colour code 1 + 6 = 7, which
// wall_index maps to 120. p13 is 0 here, so the low corners do not turn the ground to 103.
TEST(CellPainterTest, GroundCutAtLevel2IsDrawnAs120) {
  Scene s;
  auto files = fixtures::flat_map_files(16);
  wf::set_cell_type(files, 10, 20, 9);
  wf::set_db_sprite(files, 9, 3, 0);
  MapViewport v = Scene::view(10, 20);
  v.deepest_level = 2;
  s.draw(files, v);
  const auto t = terrain_of(s, 10, 20);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].corners, (std::array<std::int32_t, 4>{8, 8, 8, 8}));
  EXPECT_EQ(t[0].flags, (std::array<std::int32_t, 5>{1, 0, 0, 0, 0}));
  // Collects the colours in a set, so a single pixel of another colour fails the comparison.
  std::set<int> colours;
  for (unsigned r = 0; r < 16; ++r) {
    for (unsigned col = 0; col < 32; ++col) {
      if (fixtures::mask_value(0, col, r) != 0) colours.insert(s.fb.at({kAnchor.x + static_cast<int>(col), 184 + static_cast<int>(r)}));
    }
  }
  EXPECT_EQ(colours, (std::set<int>{120}));
  EXPECT_TRUE(s.sprites_of(10, 20).empty()) << "sprite 0 at level 3 lies above the cut";
}

// Covers both reasons for an invisible shape: a corner spread above 4, and water whose highest
// corner is 11 or less, which makes 12 the first visible height. The rest pins how colour codes
// become pixel values.
TEST(CellPainterTest, TerrainShapeRefusesSteepCellsAndShallowWater) {
  const auto t = fixtures::render_tables().view;
  EXPECT_FALSE(terrain_shape(t, {0, 0, 20, 0}, {}, false, 0, 100).visible);
  EXPECT_FALSE(terrain_shape(t, {4, 4, 4, 4}, {}, true, 0, 100).visible);
  EXPECT_TRUE(terrain_shape(t, {12, 12, 12, 12}, {}, true, 0, 100).visible);
  EXPECT_EQ(terrain_surface_pixel(2, 1, 0), 31);
  EXPECT_EQ(terrain_surface_pixel(2, 1, 4), 30);
  EXPECT_EQ(terrain_surface_pixel(1, 103, 0), 103);
  // Mask value 2 becomes 119 for flags 1 and 4; flag 2 leaves the colour as it is.
  EXPECT_EQ(terrain_surface_pixel(2, 150, 4), 119);
  EXPECT_EQ(terrain_surface_pixel(2, 150, 2), 150);
  EXPECT_EQ(wall_index(7), 120);
  EXPECT_EQ(wall_index(1), 31);
  EXPECT_EQ(wall_index(17), 103);
  EXPECT_EQ(wall_index(160), 160);
}

// Corners 19, 17, 16, 16 lie 3, 1, 0, 0 above the lowest, so the left half looks up entry 5 * 1 +
// 3 = 8 of the shape table. No corner differs alone, so surface and wall share one slope colour
// and the pixel checks can use a single value.
TEST(CellPainterTest, FortyRowShapeDraws32SurfaceRowsThenItsWallFromTopPlus40) {
  auto tables = fixtures::render_tables();
  // Entry 1 is the one used for a left corner 1 above the lowest. It is changed before the scene
  // is built from the tables, so the shape computed here and the drawn picture agree.
  tables.view.wall_left[1] = 80;
  const auto shape = terrain_shape(tables.view, {19, 17, 16, 16}, {1, 0, 2, 1, 0}, false, 0, kAnchor.y);
  ASSERT_TRUE(shape.visible);
  const TerrainHalf& left = shape.halves[0];
  EXPECT_EQ(left.shape, 8);
  EXPECT_EQ(left.rows, 40);
  // 24 is the offset of shape 8 and 76 is 4 * 19, so the top is row 132.
  EXPECT_EQ(left.top, kAnchor.y - 24 - 76);
  // 80 from the table, 4 * 3 for the spread, less 16 and less the 40 rows leaves 36 wall rows,
  // from row 172 to 207.
  EXPECT_EQ(left.wall, 80 + 12 - 16 - 40);
  const int colour = left.surface_colour;
  EXPECT_EQ(left.wall_colour, colour);

  Scene s(tables);
  auto files = fixtures::flat_map_files(0);
  set_corners(files, 10, 20, {19, 17, 16, 16});
  s.draw(files, Scene::view(10, 20));
  for (unsigned col = 0; col < 16; ++col) {
    const int x = kAnchor.x + static_cast<int>(col);
    for (unsigned r = 0; r < 32; ++r) {
      if (fixtures::mask_value(8, col, r) != 0) {
        ASSERT_EQ(s.fb.at({x, left.top + static_cast<int>(r)}), colour);
      }
    }
    for (int r = 32; r < 40; ++r) ASSERT_NE(s.fb.at({x, left.top + r}), colour) << "mask rows 32..39 are not drawn";
    for (int r = 40; r < 40 + left.wall; ++r) ASSERT_EQ(s.fb.at({x, left.top + r}), colour) << r;
    ASSERT_NE(s.fb.at({x, left.top + 40 + left.wall}), colour);
  }
}

// The tower stands at level 4 with 2 in its ma entry. It draws 11 and then 456 to 458; sprite 71
// at level 8 does not appear, and drawing goes on with sprite 70 at level 9.
TEST(CellPainterTest, TowerWithTwoStoreysAndNoRoofContinuesFiveLevelsUp) {
  Scene s;
  auto files = fixtures::flat_map_files(16);
  wf::set_cell_type(files, 10, 20, 7);
  wf::set_db_sprite(files, 7, 4, 150);
  wf::set_db_sprite(files, 7, 8, 71);
  wf::set_db_sprite(files, 7, 9, 70);
  // The layer is stored row by row, 128 cells to a row.
  files.ma[20 * 128 + 10] = 2;
  s.draw(files, Scene::view(10, 20));
  const auto calls = s.sprites_of(10, 20);
  EXPECT_EQ(ids(calls), (std::vector<std::uint16_t>{11, 456, 457, 458, 70}));
  ASSERT_EQ(calls.size(), 5u);
  // Level 4 lies 4 * 16 = 64 pixels above the anchor.
  const int base = kAnchor.y - 64;
  EXPECT_EQ(calls[0].at, (Point{kAnchor.x, base - 16 + 3}));
  EXPECT_EQ(calls[3].level, 6);
  EXPECT_EQ(calls[3].at, (Point{kAnchor.x, base - 32 - 16 + 2}));
  EXPECT_EQ(calls[4].level, 9);
  // Five levels at 16 pixels would be 80, but the wanted shift is 64; level 6, two levels up, is
  // at the plain 32.
  EXPECT_EQ(calls[4].at, (Point{kAnchor.x, base - 64 - 16 + 2})) << "level 9 is drawn 64 pixels above the base";
}

// Both towers share type 7 and its sprites and differ in their ma entries, so the entry decides
// which roof comes as the fourth sprite.
TEST(CellPainterTest, TowerRoofsGrowAndFinish) {
  Scene s;
  auto files = fixtures::flat_map_files(16);
  wf::set_cell_type(files, 10, 20, 7);
  wf::set_cell_type(files, 12, 20, 7);
  wf::set_db_sprite(files, 7, 4, 150);
  files.ma[20 * 128 + 10] = 0x31;  // one storey drawn, growing towards 3: the growing roof
  files.ma[20 * 128 + 12] = 0x09;  // finished: the done roof
  s.draw(files, Scene::view(10, 20));
  const auto growing = s.sprites_of(10, 20);
  ASSERT_EQ(growing.size(), 4u);
  EXPECT_EQ(growing[3].id, 277);
  EXPECT_EQ(growing[3].level, 6);
  const auto done = s.sprites_of(12, 20);
  ASSERT_EQ(done.size(), 4u);
  EXPECT_EQ(done[3].id, 279);
}

// The tower at level 1 is drawn as such with the cut at 3, 4 or 15; at 2 its own sprite 150
// appears instead. Sprites 54 and 15, at levels 3 and 4, show in the case whose cut is exactly at
// their level and in no other.
TEST(CellPainterTest, CutLevelDecidesTowersAndSprites54And15) {
  auto files = fixtures::flat_map_files(0);
  wf::set_cell_type(files, 10, 20, 7);
  wf::set_db_sprite(files, 7, 1, 150);
  wf::set_cell_type(files, 12, 20, 8);
  wf::set_db_sprite(files, 8, 3, 54);
  wf::set_db_sprite(files, 8, 4, 15);
  struct Case {
    int d;
    std::vector<std::uint16_t> tower;
    std::vector<std::uint16_t> cut;
  };
  const std::vector<Case> cases{{15, {11, 456}, {}}, {2, {150}, {}}, {3, {11, 456}, {54}}, {4, {11, 456}, {15}}};
  for (const auto& c : cases) {
    Scene s;
    MapViewport v = Scene::view(10, 20);
    v.deepest_level = c.d;
    s.draw(files, v);
    EXPECT_EQ(ids(s.sprites_of(10, 20)), c.tower) << "D " << c.d;
    EXPECT_EQ(ids(s.sprites_of(12, 20)), c.cut) << "D " << c.d;
  }
}

// A special level (the fill code 0x36, or a track piece of kind -3) shows its terrain only at
// level 0..2 and only when it is the cell's terrain level; above that it takes the sprite path,
// as the fill does on every level above 11, and the fill's sprite 54 is drawn at the cut level
// alone. The one level that shows terrain besides is the fill on sloped ground above level 2
// whose ground no sprite draws (no slope piece on it, the view not cut at or below it). Cell
// (10, 20) of type 7, its fill on levels 0 up to its ground, a track piece of kind 7 (12, drawn
// with 11 before it), of kind 4 (30, a slope piece) or of kind -3 (60).
TEST(CellPainterTest, SpecialLevelsShowTerrainOnlyAtLevel2OrBelowButForBareSlopedFill) {
  struct Case {
    const char* what;
    std::array<std::uint8_t, 4> corners;
    int fill_top;     // the highest level of 0x36
    int track_level;  // the level of the cell's track piece, -1 for none
    // The id of the track piece, 12, 30 or 60; not used when track_level is -1.
    std::uint8_t piece;
    int d;
    std::vector<std::int32_t> terrain_levels;
    std::vector<std::uint16_t> sprites;
  };
  // The ground level is the lowest corner divided by 4: 20 is level 5 and 52 is level 13. Where
  // fill_top is 4 under ground at level 5, the ground level itself has no fill.
  const std::vector<Case> cases{
      {"flat fill at level 2", {8, 8, 8, 8}, 2, -1, 0, 15, {2}, {}},
      {"sloped fill at level 2", {8, 8, 12, 8}, 2, -1, 0, 15, {2}, {}},
      {"flat fill at level 5", {20, 20, 20, 20}, 5, -1, 0, 15, {}, {}},
      {"flat fill at level 5 cut there", {20, 20, 20, 20}, 5, -1, 0, 5, {}, {54}},
      {"bare sloped fill at level 5", {20, 20, 24, 20}, 5, -1, 0, 15, {5}, {}},
      {"bare sloped fill at level 5 cut there", {20, 20, 24, 20}, 5, -1, 0, 5, {}, {54}},
      {"bare sloped fill at level 5 cut below it", {20, 20, 24, 20}, 5, -1, 0, 4, {}, {54}},
      {"bare sloped fill at level 13", {52, 56, 52, 52}, 13, -1, 0, 15, {13}, {}},
      {"flat fill at level 13", {52, 52, 52, 52}, 13, -1, 0, 15, {}, {}},
      {"sloped fill at level 5 under a slope piece", {20, 24, 20, 20}, 5, 5, 30, 15, {}, {30}},
      {"sloped fill at level 5 under other track", {20, 24, 20, 20}, 5, 5, 12, 15, {5}, {11, 12}},
      {"sloped fill at level 5 over a tunnel at level 3", {20, 24, 20, 20}, 5, 3, 12, 15, {5}, {11, 12}},
      {"track of kind -3 on sloped ground at level 5", {20, 20, 20, 24}, 4, 5, 60, 15, {}, {60}},
      {"nothing on sloped ground at level 5", {20, 20, 20, 24}, 4, -1, 0, 15, {5}, {}},
  };
  world::GameTables tables = fixtures::render_tables();
  tables.view.track_kind[60] = -3;
  // The fill is one of the ids whose level ground the terrain draws, so that flat fill shows
  // terrain wherever the level does.
  tables.view.terrain_ids[11] = 0x36;
  for (const Case& c : cases) {
    auto files = fixtures::flat_map_files(12);
    set_corners(files, 10, 20, c.corners);
    wf::set_cell_type(files, 10, 20, 7);
    // 0x36 is 54, the same id that the cases expect as a sprite at the cut level.
    for (int level = 0; level <= c.fill_top; ++level) wf::set_db_sprite(files, 7, static_cast<unsigned>(level), 0x36);
    if (c.track_level >= 0) {
      // Entry 1 holds the piece at its level, and the next call makes the cell refer to entry 1;
      // both are needed for the track to show.
      wf::set_dr_sprite(files, 1, static_cast<unsigned>(c.track_level), c.piece);
      wf::set_track_entry(files, 10, 20, 1);
    }
    Scene s(tables);
    MapViewport v = Scene::view(10, 20);
    // A cut below the ground also flattens it: corners 20, 20, 24, 20 with d 4 are capped at 16,
    // so that case is no longer sloped.
    v.deepest_level = c.d;
    s.draw(files, v);
    std::vector<std::int32_t> levels;
    for (const MapDrawCall& t : terrain_of(s, 10, 20)) levels.push_back(t.level);
    // Both lists are compared whole, so an extra terrain level or sprite fails just as a missing
    // one does.
    EXPECT_EQ(levels, c.terrain_levels) << c.what;
    EXPECT_EQ(ids(s.sprites_of(10, 20)), c.sprites) << c.what;
  }
}

// The car comes between the two sprites of its track piece: piece 2 gives 1, 332, 2. The car's
// sprite is 320 plus the last number of its entry, 320 + 12 = 332.
TEST(CellPainterTest, CarOnTrackIsRaisedByThePieceAndHiddenWhenRotated) {
  struct Case {
    std::uint8_t piece;
    int raise;
  };
  for (const auto& c : std::vector<Case>{{2, 8}, {4, 0}}) {
    Scene s;
    auto files = fixtures::flat_map_files(16);
    wf::set_db_sprite(files, 0, 5, 70);
    wf::set_dr_sprite(files, 1, 4, c.piece);
    wf::set_track_entry(files, 10, 20, 1);
    wf::set_vehicle(files, 0, 0, {{10, 20, 4, 12}});
    s.draw(files, Scene::view(10, 20));
    const auto calls = s.sprites_of(10, 20);
    ASSERT_EQ(ids(calls), (std::vector<std::uint16_t>{static_cast<std::uint16_t>(c.piece - 1), 332, c.piece}))
        << "a cell of type 0 draws its track and cars but no DB.DAT sprite";
    // Level 4 accounts for the 64; piece 2 lifts the car 8 pixels more and piece 4 adds nothing.
    EXPECT_EQ(calls[1].at, (Point{kAnchor.x, kAnchor.y - 64 - 16 - c.raise}));
    EXPECT_EQ(terrain_of(s, 10, 20).size(), 1u);
  }
  Scene s;
  auto files = fixtures::flat_map_files(16);
  wf::set_dr_sprite(files, 1, 4, 2);
  // In the turned view, view cell (10, 20) shows map cell (127 - 10, 127 - 20) = (117, 107). Track
  // and car are placed there, while the result is asked for by view cell.
  wf::set_track_entry(files, 117, 107, 1);
  wf::set_vehicle(files, 0, 0, {{117, 107, 4, 12}});
  MapViewport v = Scene::view(10, 20);
  v.rotated = true;
  s.draw(files, v);
  // The two track sprites remain, which shows that the cell was drawn and just the car left out.
  EXPECT_EQ(ids(s.sprites_of(10, 20)), (std::vector<std::uint16_t>{1, 2}));
}

TEST(CellPainterTest, CarPixelsTakeTheModelsColours) {
  Scene s;
  auto files = fixtures::flat_map_files(16);
  wf::set_dr_sprite(files, 1, 4, 4);
  wf::set_track_entry(files, 10, 20, 1);
  wf::set_vehicle(files, 0, 2, {{10, 20, 4, 0}});
  s.draw(files, Scene::view(10, 20));
  const auto calls = s.sprites_of(10, 20);
  ASSERT_EQ(calls.size(), 3u);
  // The calls are track, car, track, so index 1 is the car.
  const Point at = calls[1].at;
  const auto t = fixtures::render_tables().view;
  // Column 1 of a car sprite carries 16 + row % 4; model 2 has the third colour code. Piece 4
  // is drawn over the car, so only rows where it is transparent show the car; from row 8 on the
  // ground of the next row of cells covers it.
  int checked = 0;
  for (unsigned r = 0; r < 8; ++r) {
    if (fixtures::sprite_pixel(320, 1, r) == 0 || fixtures::sprite_pixel(4, 1, r) != 0) continue;
    // Model 2 starts at entry 2 * 4 = 8, so row 5 takes entry 8 + 1 = 9.
    EXPECT_EQ(s.fb.at({at.x + 1, at.y + static_cast<int>(r)}), t.recolour_low[8 + r % 4]);
    ++checked;
  }
  // If the fixture's sprites made the loop skip each row, it would pass without a check; this
  // catches that.
  EXPECT_GT(checked, 0);
}

// The 40 passed to draw takes the place of sprite 199. The turned view wants 41, so 199 is
// replaced first and the rotation then applies to 40.
TEST(CellPainterTest, Sprite199IsTheStatesSpriteAndRotatesLikeAnyOther) {
  for (const bool rotated : {false, true}) {
    Scene s;
    auto files = fixtures::flat_map_files(16);
    const int mx = rotated ? 117 : 10;
    const int my = rotated ? 107 : 20;
    wf::set_cell_type(files, mx, my, 7);
    wf::set_db_sprite(files, 7, 5, 199);
    MapViewport v = Scene::view(10, 20);
    v.rotated = rotated;
    s.draw(files, v, {0, 40});
    EXPECT_EQ(ids(s.sprites_of(10, 20)), (std::vector<std::uint16_t>{static_cast<std::uint16_t>(rotated ? 41 : 40)}));
  }
}

// Ground at height 8 is level 2, and type 1 has sprite 52 on levels 2 and 3, as 0x34 is 52. At
// level 2 the sprite comes first and the terrain after it, with its second flag at 2.
TEST(CellPainterTest, WaterDrawsItsSpriteOverGroundMarkedAsWet) {
  Scene s;
  auto files = fixtures::flat_map_files(8);
  wf::set_cell_type(files, 10, 20, 1);
  wf::set_db_sprite(files, 1, 2, 52);
  wf::set_db_sprite(files, 1, 3, 0x34);
  s.draw(files, Scene::view(10, 20));
  const auto calls = s.calls_of(10, 20);
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0].kind, MapDrawCall::Kind::sprite);
  EXPECT_EQ(calls[0].id, 52);
  EXPECT_EQ(calls[1].kind, MapDrawCall::Kind::terrain);
  EXPECT_EQ(calls[1].flags, (std::array<std::int32_t, 5>{0, 2, 2, 1, 1}));
  EXPECT_EQ(ids(s.sprites_of(10, 20)), (std::vector<std::uint16_t>{52, 52})) << "once at level 2, once at level 3";
}

// Draws sprites without a map, so the trace holds just the blits that one id leads to.
TEST(CellPainterTest, SingleSpritesFollowTheSubstitutionRules) {
  struct Case {
    std::uint16_t id;
    int frame;
    std::vector<std::uint16_t> ids;
    std::vector<int> dy;  // each blit's y relative to the point drawn at
  };
  const auto yo = [](unsigned id) { return static_cast<int>(fixtures::sprite_y_offset(id)); };
  // In phase 3, sprite 63 moves down by 3 * 2 = 6 and the water up by 3 * 4 = 12. The id 332 is
  // 0x14C with low nibble 12, so phase 2 raises it by 2 * 4 = 8.
  const std::vector<Case> cases{
      {56, 0, {12}, {yo(12)}},
      {59, 0, {12}, {yo(12)}},
      {199, 0, {40}, {yo(40)}},
      {31, 0, {1, 31, 31}, {yo(1), yo(31) + 8, yo(31)}},
      // Water: the sprite 63 below its phase's rows, then the water raised by 4 a phase.
      {112, 1, {63, 112}, {yo(63) + 2, -4 + yo(112)}},
      {113, 3, {63, 113}, {yo(63) + 6, -12 + yo(113)}},
      // A slope sprite with a low nibble above 11 moves with the phase.
      {332, 2, {332}, {-8 + yo(332)}},
      {100, 0, {96}, {yo(96)}},
  };
  for (const auto& c : cases) {
    // A new scene for each case keeps the blits of the previous one out of the trace.
    Scene s;
    s.renderer->draw_sprite(s.fb, c.id, {200, 100}, c.frame, {0, 0, 640, 480}, {0, 40});
    ASSERT_EQ(ids(s.trace), c.ids) << c.id;
    for (std::size_t i = 0; i < c.dy.size(); ++i) EXPECT_EQ(s.trace[i].at, (Point{200, 100 + c.dy[i]})) << c.id;
  }
  // The water's sprite 63 loses the rows of its phase at the bottom.
  Scene s;
  s.renderer->draw_sprite(s.fb, 112, {200, 100}, 1, {0, 0, 640, 480}, {});
  // Phase 1 moves sprite 63 down by 2 rows and takes 2 rows off, so its bottom edge stays where
  // the unmoved sprite would end.
  const int top63 = 100 + yo(63) + 2;
  const int rows = fixtures::sprite_height(63) - 2;
  // 255 is the background, so the first row below the shortened sprite must be untouched.
  for (int x = 0; x < 32; ++x) ASSERT_EQ(s.fb.at({200 + x, top63 + rows}), 255);
  int drawn = 0;
  for (unsigned x = 0; x < 32; ++x) {
    // The last visible row must be the sprite's own row of that number: the sprite is cut off, not
    // squeezed.
    const auto v = fixtures::sprite_pixel(63, x, static_cast<unsigned>(rows - 1));
    if (v != 0) {
      EXPECT_EQ(s.fb.at({200 + static_cast<int>(x), top63 + rows - 1}), v);
      ++drawn;
    }
  }
  EXPECT_GT(drawn, 0);
}

// In the turned view sprite 20 vanishes and 70 becomes 71. The map cell moves to (117, 107) for
// that run, so both runs can ask for view cell (10, 20).
TEST(CellPainterTest, RotatedViewHidesAndRemapsSprites) {
  for (const bool rotated : {false, true}) {
    Scene s;
    auto files = fixtures::flat_map_files(16);
    const int mx = rotated ? 117 : 10;
    const int my = rotated ? 107 : 20;
    wf::set_cell_type(files, mx, my, 7);
    wf::set_db_sprite(files, 7, 5, 20);
    wf::set_db_sprite(files, 7, 6, 70);
    MapViewport v = Scene::view(10, 20);
    v.rotated = rotated;
    s.draw(files, v);
    const std::vector<std::uint16_t> want = rotated ? std::vector<std::uint16_t>{71} : std::vector<std::uint16_t>{20, 70};
    EXPECT_EQ(ids(s.sprites_of(10, 20)), want);
  }
}

// At the cut level, sprites 179, 188 and 189 become 10, 6 and 9. Each gets a cell type of its own,
// because a type holds one sprite per level and the three must share level 5.
TEST(CellPainterTest, CutLevelReplacesSpritesDrawnAtIt) {
  auto files = fixtures::flat_map_files(16);
  wf::set_cell_type(files, 10, 20, 7);
  wf::set_db_sprite(files, 7, 5, 179);
  wf::set_cell_type(files, 12, 20, 8);
  wf::set_db_sprite(files, 8, 5, 188);
  wf::set_cell_type(files, 14, 20, 9);
  wf::set_db_sprite(files, 9, 5, 189);
  Scene s;
  MapViewport v = Scene::view(10, 20);
  v.deepest_level = 5;
  s.draw(files, v);
  EXPECT_EQ(ids(s.sprites_of(10, 20)), (std::vector<std::uint16_t>{10}));
  EXPECT_EQ(ids(s.sprites_of(12, 20)), (std::vector<std::uint16_t>{6}));
  EXPECT_EQ(ids(s.sprites_of(14, 20)), (std::vector<std::uint16_t>{9}));
  // Draws the same map again with the cut at 15, so the sprite at level 5 is no longer at the cut.
  v.deepest_level = 15;
  s.draw(files, v);
  const auto scattered = s.sprites_of(10, 20);
  ASSERT_EQ(scattered.size(), 1u);
  EXPECT_GE(scattered[0].id, 396) << "above the cut, 179 is scattered";
}

// The variant is 48 plus a hash of a cell position modulo 3. A piece entry makes the hash use
// another cell, here (10, 17); without one it is the cell itself, (10, 20).
TEST(CellPainterTest, PieceLayerMovesTheVariantCellToTheBuildingsAnchor) {
  for (const bool with_piece : {false, true}) {
    Scene s;
    auto files = fixtures::flat_map_files(16);
    // Both runs have the full layer, so they differ in one entry and not in whether the layer
    // exists.
    files.pieces.assign(world::kMapCells, 0);
    wf::set_cell_type(files, 10, 20, 7);
    wf::set_db_sprite(files, 7, 5, 48);
    // Level 5, offsets 1 and 2: f = 20 - 10 - 3 = 7, row = 17, column = 10 - 5 + 2 + 3 = 10.
    if (with_piece) files.pieces[20 * 128 + 10] = 0x8000 | (5 << 8) | (2 << 4) | 1;
    s.draw(files, Scene::view(10, 20));
    const int row = with_piece ? 17 : 20;
    const auto want = static_cast<std::uint16_t>(48 + world::SpriteResolver::scatter_hash(10, row) % 3);
    EXPECT_EQ(ids(s.sprites_of(10, 20)), (std::vector<std::uint16_t>{want})) << with_piece;
  }
}

// Each half is 8 columns wide. From 190 the right half covers 198 to 205: pixel clip accepts it
// because 198 lies inside, whole-half drawing drops it because 205 is past the end at 200. From
// 193 it would start at 201, so pixel clip drops it too.
TEST(CellPainterTest, HalfSizeCellsDrawWholeHalvesUnlessPixelClipped) {
  // A left half starting 3 columns left of the clip is skipped without pixel clip.
  EXPECT_EQ(half_sides(97, 100, 200, false), (std::array<bool, 2>{false, true}));
  EXPECT_EQ(half_sides(97, 100, 200, true), (std::array<bool, 2>{true, true}));
  EXPECT_EQ(half_sides(80, 100, 200, false), (std::array<bool, 2>{false, false}));
  EXPECT_EQ(half_sides(190, 100, 200, false), (std::array<bool, 2>{true, false}));
  EXPECT_EQ(half_sides(190, 100, 200, true), (std::array<bool, 2>{true, true}));
  EXPECT_EQ(half_sides(193, 100, 200, true), (std::array<bool, 2>{true, false}));
  // 184 + 15 = 199 is the last column that still fits; 185 + 15 = 200 is one too many.
  EXPECT_EQ(half_sides(184, 100, 200, false), (std::array<bool, 2>{true, true}));
  EXPECT_EQ(half_sides(185, 100, 200, false), (std::array<bool, 2>{true, false}));
  // With pixel clip nothing lands left of the redraw rectangle.
  Scene s;
  MapViewport v = Scene::view(10, 20);
  v.zoom = 2;
  v.redraw = {315, 0, 100, 480};
  v.pixel_clip = true;
  s.draw(fixtures::flat_map_files(16), v);
  // Without this flag an empty picture would pass the loop.
  bool inside = false;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (s.fb.at({x, y}) == 255) continue;
      ASSERT_GE(x, 315);
      ASSERT_LT(x, 415);
      inside = true;
    }
  }
  EXPECT_TRUE(inside);
}

// A layer of 100 entries makes the map input unusable. cell is called on its own after run,
// because it must draw nothing even when it is not reached through run.
TEST(CellPainterTest, RawLayersOfTheWrongSizeAreNotRead) {
  Scene s;
  auto files = fixtures::flat_map_files(16);
  files.mr.resize(100);
  CellPainter painter(*s.renderer, s.fb, files, false, Scene::view(10, 20), {});
  EXPECT_FALSE(painter.layers_usable());
  painter.run();
  painter.cell(10, 20);
  // The picture must still hold its background value 255 everywhere.
  for (const auto p : s.fb.pixels()) ASSERT_EQ(p, 255);
  EXPECT_TRUE(s.trace.empty());
}

// The pixels are changed in g after the renderer was made from it, and the last draw shows them,
// so the renderer keeps reading g and g must outlive it. Half-size sprites from the first draw
// stay in use until graphics_changed is called.
TEST(CellPainterTest, ReplacedGraphicsGiveNewHalfSizeSpritesAfterGraphicsChanged) {
  MapGraphics g = fixtures::map_graphics();
  MapRenderer renderer(g, fixtures::render_tables());
  std::vector<MapDrawCall> trace;
  renderer.set_trace(&trace);
  Framebuffer8 fb({640, 480}, 255);
  auto files = fixtures::flat_map_files(16);
  wf::set_cell_type(files, 10, 20, 7);
  wf::set_db_sprite(files, 7, 6, 70);
  const auto map = world::MapData::from_files(files, "flat");
  MapViewport v = Scene::view(10, 20);
  v.zoom = 2;
  renderer.draw(fb, map, v, {});
  // -1 means that sprite 70 was not found; the assertion below then stops the test before a pixel
  // is read there.
  Point at{-1, -1};
  for (const auto& c : trace) {
    if (c.kind == MapDrawCall::Kind::sprite && c.id == 70) at = c.at;
  }
  ASSERT_NE(at.x, -1);
  // One value over the whole sprite, so the halved sprite shows 99 whichever of its pixels are
  // used.
  std::fill(g.sprites[70].image.pixels.begin(), g.sprites[70].image.pixels.end(), 99);
  renderer.draw(fb, map, v, {});
  EXPECT_NE(fb.at(at), 99) << "half-size sprites are kept between draws";
  renderer.graphics_changed();
  renderer.draw(fb, map, v, {});
  EXPECT_EQ(fb.at(at), 99);
}

// Without pixel clip, columns go in groups of 8, so the picture starts at 296, 7 columns left of
// the rectangle, and stops at 495, 7 columns short of 502. Pixel clip gives exactly 303 to 502,
// and so does a scroll offset without it.
TEST(CellPainterTest, FullSizeTerrainClipsInWholeGroupsOf8UnlessPixelClippedOrScrolled) {
  struct Case {
    bool pixel_clip;
    int scroll_x;
    int first_x;
    int last_x;
  };
  // Groups lie between floor8(303) = 296 and floor8(503) = 496.
  for (const auto& c : std::vector<Case>{{false, 0, 296, 495}, {true, 0, 303, 502}, {false, 16, 303, 502}}) {
    Scene s;
    MapViewport v = Scene::view(10, 20);
    v.redraw = {303, 100, 200, 200};
    v.pixel_clip = c.pixel_clip;
    v.scroll.x = c.scroll_x;
    s.draw(fixtures::flat_map_files(16), v);
    // The start values lie outside the expected columns, so an empty picture fails the comparisons
    // at the end.
    int first = 640;
    int last = -1;
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        if (s.fb.at({x, y}) == 255) continue;
        first = std::min(first, x);
        last = std::max(last, x);
        // Rows are cut exactly in the three cases, also where columns go in groups.
        ASSERT_GE(y, 100);
        ASSERT_LT(y, 300);
      }
    }
    EXPECT_EQ(first, c.first_x) << c.pixel_clip << " " << c.scroll_x;
    EXPECT_EQ(last, c.last_x);
  }
}

}  // namespace
}  // namespace vlk::render
