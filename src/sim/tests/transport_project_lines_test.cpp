/*
 * Tests the rules around super project lines: which terrain a cell counts as, what blocks a line
 * or a step, which pieces are guarded, and how a pillar is recognised and removed. Each test
 * writes sprites, heights or raw map bytes into a blank network and then queries it. Only
 * remove_project_pillar changes the map itself, and it acts on the stack that project_pillar
 * accepts.
 */
#include <vlk/sim/transport/project_lines.hpp>

#include <gtest/gtest.h>

#include <vlk/sim/transport_fixtures.hpp>

namespace vlk::sim::transport {
namespace {

namespace fx = fixtures;

Network blank() { return fx::make_network(world::fixtures::blank_map_files(), fx::Records{}); }

// Lifts the four corners of a cell to `height` (quarter levels).
void raise(Network& net, int x, int y, std::uint8_t height) {
  // Odd rows are shifted half a cell, so the upper and lower corners move one column: cell (10,
  // 10) uses column 10 for them, cell (8, 9) uses column 9. There is no bounds check, so callers
  // must stay away from the map border.
  const int xs = x + (y & 1);
  for (const Cell c : {Cell{x, y}, Cell{x + 1, y}, Cell{xs, y - 1}, Cell{xs, y + 1}})
    net.map.mh[MapLayers::index(c.x, c.y)] = height;
}

TEST(ProjectTerrainClass, FollowsTheOccupancyOfTheGroundSprite) {
  struct Case {
    std::uint8_t occupancy;
    int cls;
  };
  // The values sit on the edges of the ranges: 137 and 152 are refused while 138 and 151 give
  // class 4, and 243 is a gap between 242 and 253.
  const Case cases[] = {{138, 4}, {151, 4}, {240, 4}, {242, 4}, {253, 4}, {254, 2}, {130, 2}, {132, 2}, {133, 3},
                        {134, 3}, {0, 1},   {128, 1}, {129, 0}, {1, -1},  {131, -1}, {137, -1}, {152, -1}, {243, -1},
                        {255, -1}};
  Network net = blank();
  raise(net, 10, 10, 8);  // ground level 2: the sprite at level 2 counts
  ASSERT_TRUE(net.map.set_cell_sprite(10, 10, 2, 210));
  for (const Case& c : cases) {
    // Rewriting the table entry of sprite 210 lets one cell run through all the cases.
    net.tables.set_u8(fx::kOccupancyTable + 210, c.occupancy);
    EXPECT_EQ(project_terrain_class(net, 10, 10), c.cls) << int{c.occupancy};
  }
  EXPECT_EQ(project_terrain_class(net, -1, 10), -1);
}

TEST(ProjectBlocked, CellSpritesTrackAndHeightBytesBlock) {
  Network net = blank();
  EXPECT_FALSE(project_blocked(net, 5, 5, 3));
  ASSERT_TRUE(net.map.set_cell_sprite(5, 5, 3, fx::cell::kHouse));
  EXPECT_TRUE(project_blocked(net, 5, 5, 3));
  ASSERT_TRUE(net.map.set_track_sprite(6, 5, 4, fx::sprite::kRail));
  EXPECT_TRUE(project_blocked(net, 6, 5, 4));
  // Track blocks only its own level.
  EXPECT_FALSE(project_blocked(net, 6, 5, 3));
  // A nonzero MA byte reaches up to the ground level, eight levels more with bit 3.
  net.map.ma[MapLayers::index(7, 5)] = 8;
  EXPECT_TRUE(project_blocked(net, 7, 5, 7));
  EXPECT_FALSE(project_blocked(net, 7, 5, 8));
  // A height of 8 quarter levels puts the ground at level 2, so without bit 3 the byte blocks
  // level 1 but not level 2.
  raise(net, 8, 9, 8);
  net.map.ma[MapLayers::index(8, 9)] = 1;
  EXPECT_TRUE(project_blocked(net, 8, 9, 1));
  EXPECT_FALSE(project_blocked(net, 8, 9, 2));
  // Cells off the map count as not blocked, so this result does not prove that a cell exists.
  EXPECT_FALSE(project_blocked(net, -3, 5, 0));
  EXPECT_FALSE(project_blocked(net, 5, 128, 0));
}

TEST(StepCellFree, NeedsNoTrackAboveNoHeightByteAndNoHardTerrain) {
  Network net = blank();
  EXPECT_TRUE(step_cell_free(net, 20, 20, 3));
  // The track lies at level 4, one above the level asked about.
  ASSERT_TRUE(net.map.set_track_sprite(20, 20, 4, fx::sprite::kRail));
  EXPECT_FALSE(step_cell_free(net, 20, 20, 3));
  // A nonzero MA byte refuses the step even at level 5, well above the ground; project_blocked
  // would stop at the ground level.
  net.map.ma[MapLayers::index(21, 20)] = 2;
  EXPECT_FALSE(step_cell_free(net, 21, 20, 5));
  ASSERT_TRUE(net.map.set_cell_sprite(22, 20, 0, fx::cell::kRock));
  EXPECT_FALSE(step_cell_free(net, 22, 20, 3));
}

TEST(ProjectLineGuard, GuardsRailOverTheLineOnlyAtTheRailLevel) {
  Network net = blank();
  GameState state;
  state.super_projects[0].level = 2;
  state.super_projects[1].level = 6;
  // The guarded level is 3, directly above this piece at level 2.
  ASSERT_TRUE(net.map.set_track_sprite(30, 30, 2, fx::sprite::kProjectRail));
  EXPECT_TRUE(project_line_guard(net, state, 30, 30, 3));
  EXPECT_FALSE(project_line_guard(net, state, 30, 30, 4));  // not a rail level
  EXPECT_FALSE(project_line_guard(net, state, 31, 30, 3));  // nothing under it

  // A line piece is guarded when walking back along it ends on a project's pick point.
  ASSERT_TRUE(net.map.set_track_sprite(40, 20, 7, fx::sprite::kProjectLine1));
  Cell end{40, 20};
  // Repeats the walk in direction 1 to find where it ends; the bound of 128 steps guarantees that
  // the loop stops.
  for (int i = 0; i < 128 && end.x >= 1 && end.x <= 126 && end.y > 0; ++i) end = fx::step(end, 1);
  // No project has its pick point at the end cell yet, so the same piece is unguarded until px and
  // py are set.
  EXPECT_FALSE(project_line_guard(net, state, 40, 20, 7));
  state.super_projects[1].px = static_cast<std::int16_t>(end.x);
  state.super_projects[1].py = static_cast<std::int16_t>(end.y);
  EXPECT_TRUE(project_line_guard(net, state, 40, 20, 7));
  ASSERT_TRUE(net.map.set_track_sprite(40, 20, 7, fx::sprite::kProjectLine7));
  EXPECT_FALSE(project_line_guard(net, state, 40, 20, 7));  // walks the other way
}

TEST(ProjectLineGuard, LevelZeroReadsTheByteBeforeTheTrackEntry) {
  Network net = blank();
  GameState state;  // no level chosen: level 0 is the rail level
  ASSERT_TRUE(net.map.set_track_sprite(50, 50, 0, fx::sprite::kRail));
  const std::size_t entry = net.map.track_entry(50, 50);
  // Entry 0 has no entry before it, so the index written below would fall in front of the array.
  ASSERT_GT(entry, 0u);
  EXPECT_FALSE(project_line_guard(net, state, 50, 50, 0));
  // With twelve levels per entry, level 0 minus one lands on the last level of the previous entry:
  // for entry 1 that is index 11.
  net.map.dr[entry * MapLayers::kDrLevels - 1] = fx::sprite::kProjectRail;  // level 11 of the entry before
  EXPECT_EQ(piece_aliased(net, 50, 50), fx::sprite::kProjectRail);
  EXPECT_TRUE(project_line_guard(net, state, 50, 50, 0));
  // Track entry 0 and cells off the map read no piece.
  net.map.dr[MapLayers::kDrLevels - 1] = fx::sprite::kProjectRail;
  EXPECT_EQ(net.map.track_entry(51, 50), 0u);
  EXPECT_FALSE(project_line_guard(net, state, 51, 50, 0));
  EXPECT_EQ(piece_aliased(net, -1, 50), kNoSprite);
}

TEST(ProjectPillar, RemovalClearsTheStackAndLeavesTheGuidewayUnsupported) {
  vlk::testing::LogCapture log;
  Network net = blank();
  // Listed from level 0 upwards: the rail at the bottom and the guideway at level 5 have to
  // survive the removal, and the four pieces between them form the pillar.
  const std::uint8_t stack[] = {fx::sprite::kRail, fx::sprite::kSupportStop, fx::sprite::kPillar, fx::sprite::kPillar,
                                fx::sprite::kPillar, fx::sprite::kGuideway};
  for (int l = 0; l < 6; ++l) ASSERT_TRUE(net.map.set_track_sprite(60, 40, l, stack[l]));
  EXPECT_TRUE(project_pillar(net, 60, 40));
  ASSERT_TRUE(remove_project_pillar(net, 60, 40));
  EXPECT_EQ(net.map.track_sprite(60, 40, 0), fx::sprite::kRail);
  for (int l = 1; l < 5; ++l) EXPECT_EQ(net.map.track_sprite(60, 40, l), kNoSprite) << l;
  // The guideway piece changes to the variant two higher, 0x64 to 0x66, once nothing holds it up.
  EXPECT_EQ(net.map.track_sprite(60, 40, 5), fx::sprite::kGuideway + 2);
  EXPECT_TRUE(fx::saw(log, "super project pillar at (60, 40) removed; guideway 0x66 on level 5"));
  EXPECT_FALSE(project_pillar(net, 60, 40));
  // A second removal finds no pillar and reports false, so repeating the call is harmless to the
  // remaining pieces.
  EXPECT_FALSE(remove_project_pillar(net, 60, 40));

  // Piece 0x37 must stand at level 3.
  ASSERT_TRUE(net.map.set_track_sprite(62, 40, 4, fx::sprite::kPillar));
  ASSERT_TRUE(net.map.set_track_sprite(62, 40, 5, fx::sprite::kGuideway));
  EXPECT_FALSE(project_pillar(net, 62, 40));
  EXPECT_FALSE(project_pillar(net, -1, 40));
}

}  // namespace
}  // namespace vlk::sim::transport
