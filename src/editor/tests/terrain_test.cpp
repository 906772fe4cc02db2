#include <gtest/gtest.h>

#include "editor_kit.hpp"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include <vlk/editor/catalogue.hpp>
#include <vlk/editor/ground.hpp>
#include <vlk/editor/template.hpp>
#include <vlk/editor/terrain.hpp>
#include <vlk/testing/support.hpp>

namespace vlk::editor {
namespace {

using testkit::blank_map;

using sim::transport::MapLayers;
using terrain::GridPoint;
using terrain::Outcome;


TerrainEdit edit_of(std::string tool, int x, int y, int radius = 0, int strength = 4, int height = 12, int smooth = 0) {
  TerrainEdit edit;
  edit.tool = std::move(tool);
  edit.x = x;
  edit.y = y;
  edit.radius = radius;
  edit.strength = strength;
  edit.height = height;
  edit.smooth = smooth;
  return edit;
}

int height_at(const MapLayers& layers, int x, int y) { return layers.mh[MapLayers::index(x, y)] & 0x3F; }

TEST(EditorTerrain, InvalidArguments) {
  const MapLayers layers = blank_map();
  const std::string tail =
      ": centre outside the map, radius outside 0..8, strength outside 1..16 or height outside 0..63 or smooth not 0/1";
  const std::vector<std::pair<TerrainEdit, std::string>> table = {
      {edit_of("raise", 5, 5, 0, 0), "terrain raise at (5, 5) radius 0 strength 0 height 12" + tail},
      {edit_of("raise", 5, 5, 0, 17), "terrain raise at (5, 5) radius 0 strength 17 height 12" + tail},
      {edit_of("lower", 5, 5, 9), "terrain lower at (5, 5) radius 9 strength 4 height 12" + tail},
      {edit_of("set", 5, 5, 0, 4, 64), "terrain set at (5, 5) radius 0 strength 4 height 64" + tail},
      {edit_of("raise", 5, 5, 0, 4, 12, 2), "terrain raise at (5, 5) radius 0 strength 4 height 12 smooth" + tail},
      {edit_of("level", 128, 5), "terrain level at (128, 5) radius 0 strength 4 height 12" + tail},
      {edit_of("water", 5, 5, 0, 4, 12),
       "terrain water at (5, 5) radius 0 strength 4 height 12: centre outside the map, radius outside 0..8, strength "
       "outside 1..16 or height outside 0..11 or smooth not 0/1"},
      {edit_of("Raise", 5, 5), "terrain: unknown tool 'Raise' (raise, lower, level, smooth, set, water)"},
  };
  for (const auto& [edit, message] : table) {
    MapLayers work = layers;
    const terrain::Plan plan = terrain::apply(work, edit);
    EXPECT_EQ(plan.outcome, Outcome::invalid_argument) << message;
    EXPECT_EQ(plan.message, message);
    EXPECT_TRUE(plan.changes.empty());
    EXPECT_EQ(work, layers);
  }
  EXPECT_EQ(terrain_op_from_name("smooth"), TerrainOp::smooth);
  EXPECT_EQ(terrain_op_name(static_cast<TerrainOp>(6)), "?");
}

TEST(EditorTerrain, BrushShapes) {
  EXPECT_EQ(terrain::brush(64, 64, 0), (std::vector<GridPoint>{{64, 64}}));
  EXPECT_EQ(terrain::brush(64, 64, 1), (std::vector<GridPoint>{
                                           {64, 62}, {63, 63}, {64, 63}, {63, 64}, {64, 64}, {65, 64}, {63, 65}, {64, 65},
                                           {64, 66}}));
  EXPECT_EQ(terrain::brush(0, 0, 1), (std::vector<GridPoint>{{0, 0}, {1, 0}, {0, 1}, {0, 2}}));
  EXPECT_EQ(terrain::brush(64, 64, 20), terrain::brush(64, 64, 8));
  EXPECT_EQ(terrain::cell_corners(5, 3), (std::array<GridPoint, 4>{{{6, 2}, {5, 3}, {6, 3}, {6, 4}}}));
  EXPECT_EQ(terrain::cell_corners(127, 0), (std::array<GridPoint, 4>{{{127, 0}, {127, 0}, {127, 0}, {127, 1}}}));
}

// The distance of every grid point from `start` over the corners shared by cells.
std::vector<int> corner_distances(GridPoint start) {
  std::vector<int> distance(MapLayers::kCells, -1);
  std::deque<GridPoint> queue{start};
  distance[MapLayers::index(start.x, start.y)] = 0;
  while (!queue.empty()) {
    const GridPoint p = queue.front();
    queue.pop_front();
    for (int y = std::max(0, p.y - 1); y <= std::min(127, p.y + 1); ++y) {
      for (int x = std::max(0, p.x - 1); x <= std::min(127, p.x + 1); ++x) {
        const auto corners = terrain::cell_corners(x, y);
        if (std::find(corners.begin(), corners.end(), p) == corners.end()) continue;
        for (const GridPoint& c : corners) {
          int& d = distance[MapLayers::index(c.x, c.y)];
          if (d >= 0) continue;
          d = distance[MapLayers::index(p.x, p.y)] + 1;
          queue.push_back(c);
        }
      }
    }
  }
  return distance;
}

TEST(EditorTerrain, RaisingOnePointLiftsRingsFourQuartersLower) {
  MapLayers layers = blank_map();
  layers.mh[MapLayers::index(70, 70)] |= 0x80;
  const terrain::Plan plan = terrain::apply(layers, edit_of("raise", 64, 64, 0, 16));
  ASSERT_TRUE(plan.ok()) << plan.message;
  // Exact heights along the row and two rows up.
  const std::vector<std::tuple<int, int, int>> exact = {
      {64, 64, 28}, {65, 64, 24}, {66, 64, 20}, {67, 64, 16}, {68, 64, 12}, {63, 64, 24}, {60, 64, 12},
      {64, 62, 24}, {64, 60, 20}, {64, 58, 16}, {64, 56, 12}, {63, 63, 24}, {64, 63, 24}, {62, 63, 20}};
  for (const auto& [x, y, h] : exact) EXPECT_EQ(height_at(layers, x, y), h) << x << "," << y;
  const std::vector<int> distance = corner_distances({64, 64});
  for (std::size_t i = 0; i < MapLayers::kCells; ++i)
    ASSERT_EQ(layers.mh[i] & 0x3F, std::max(12, 28 - 4 * distance[i])) << "point " << i;
  EXPECT_EQ(layers.mh[MapLayers::index(70, 70)], 0x80 | 12) << "the flag bits stay";
  EXPECT_TRUE(terrain::spread_violations(layers).empty());
  // The touched cells now show slopes, and the one at the top of the hill stands on them.
  EXPECT_EQ(describe_cell(layers, 64, 64).kind, CellKind::slope);
  EXPECT_EQ(describe_cell(layers, 64, 64).level, 6);
  EXPECT_TRUE(catalogue_problems(layers).empty());
}

// A map of hills: heights that mostly keep the corner rule, with steep spots, and random flags.
MapLayers random_map(std::mt19937& rng) {
  MapLayers layers = blank_map();
  const int base = static_cast<int>(rng() % 40);
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 128; ++x) {
      int h = base + static_cast<int>((x / 6 + y / 9) % 5) * 3;
      if (rng() % 50 == 0) h += static_cast<int>(rng() % 20);
      layers.mh[MapLayers::index(x, y)] =
          static_cast<std::uint8_t>((rng() % 4) << 6 | static_cast<unsigned>(std::clamp(h, 0, 63)));
    }
  }
  return layers;
}

TEST(EditorTerrain, RandomEditsNeverWidenACell) {
  const std::vector<std::string> tools = {"raise", "lower", "level", "smooth", "set", "water"};
  int applied = 0;
  int moved = 0;
  for (unsigned seed = 1; seed <= 4; ++seed) {
    std::mt19937 rng(seed);
    MapLayers layers = random_map(rng);
    for (int step = 0; step < 25; ++step) {
      const std::string& tool = tools[rng() % tools.size()];
      const int limit = tool == "water" ? 11 : 63;
      const TerrainEdit edit = edit_of(tool, static_cast<int>(rng() % 128), static_cast<int>(rng() % 128),
                                       static_cast<int>(rng() % 9), 1 + static_cast<int>(rng() % 16),
                                       static_cast<int>(rng() % static_cast<unsigned>(limit + 1)),
                                       static_cast<int>(rng() % 2));
      std::vector<int> spread_before(MapLayers::kCells);
      for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) spread_before[MapLayers::index(x, y)] = terrain::cell_spread(layers, x, y);
      const MapLayers before = layers;
      const terrain::Plan plan = terrain::apply(layers, edit);
      const std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step) + " " + tool;
      if (!plan.ok()) {
        EXPECT_EQ(layers, before) << where << ": " << plan.message;
        continue;
      }
      ++applied;
      if (!plan.changes.empty()) ++moved;
      for (std::size_t i = 0; i < MapLayers::kCells; ++i)
        ASSERT_EQ(layers.mh[i] & 0xC0, before.mh[i] & 0xC0) << where << " point " << i;
      for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < 128; ++x) {
          const int now = terrain::cell_spread(layers, x, y);
          ASSERT_LE(now, std::max(4, spread_before[MapLayers::index(x, y)])) << where << " cell " << x << "," << y;
        }
      }
      EXPECT_TRUE(catalogue_problems(layers).empty()) << where;
    }
  }
  // Most edits run and move ground, so the property is tested on real changes.
  EXPECT_GT(applied, 60);
  EXPECT_GT(moved, 50);
}

TEST(EditorTerrain, TrackBlocksTheEditAndWinsOverConflict) {
  MapLayers layers = blank_map();
  ASSERT_TRUE(layers.set_track_sprite(66, 64, 3, 0x10));
  ASSERT_TRUE(layers.set_track_sprite(20, 20, 3, 0x10));
  const MapLayers before = layers;
  const terrain::Plan plan = terrain::apply(layers, edit_of("raise", 64, 64, 0, 16));
  EXPECT_EQ(plan.outcome, Outcome::occupied);
  ASSERT_FALSE(plan.blocked.empty());
  EXPECT_EQ(plan.message,
            "terrain raise at (64, 64) radius 0 strength 16 height 12: cell (66, 64) has a track or building (1 cells "
            "blocked); clear it first");
  EXPECT_EQ(plan.blocked, (std::vector<GridPoint>{{66, 64}}));
  EXPECT_EQ(layers, before);
  // A cell with track whose corners keep their heights does not block.
  EXPECT_TRUE(terrain::apply(layers, edit_of("raise", 30, 30, 0, 4)).ok());

  // A steep step already in the map: raising both sides of it drags a point between them up the
  // step and widens a cell (conflict), unless a blocked cell stops the edit first.
  MapLayers steep = blank_map();
  for (int y = 0; y < 128; ++y)
    for (int x = 40; x < 128; ++x) steep.mh[MapLayers::index(x, y)] = 40;
  terrain::Plan conflict;
  int cx = 0;
  for (cx = 36; cx < 44; ++cx) {
    conflict = terrain::plan(steep, edit_of("raise", cx, 64, 1, 4));
    if (conflict.outcome == Outcome::conflict) break;
  }
  ASSERT_EQ(conflict.outcome, Outcome::conflict) << "a raise across the step conflicts";
  EXPECT_TRUE(conflict.message.find("quarters apart (max 4; the map breaks the corner rule near the brush already)") !=
              std::string::npos)
      << conflict.message;
  ASSERT_TRUE(steep.set_track_sprite(cx, 64, 3, 0x10));
  EXPECT_EQ(terrain::plan(steep, edit_of("raise", cx, 64, 1, 4)).outcome, Outcome::occupied);
}

TEST(EditorTerrain, WaterLowersCornersAndListsNewCells) {
  MapLayers layers = blank_map();
  Stack water = cell_stack(layers, 10, 10);
  water[3] = 0x34;
  ASSERT_TRUE(set_cell_stack(layers, 10, 10, water));
  const terrain::Plan plan = terrain::apply(layers, edit_of("water", 10, 10, 0, 4, 8));
  ASSERT_TRUE(plan.ok()) << plan.message;
  EXPECT_TRUE(plan.water_cells.empty());
  for (const GridPoint& c : terrain::cell_corners(10, 10)) EXPECT_EQ(height_at(layers, c.x, c.y), 8);
  const terrain::Plan fresh = terrain::apply(layers, edit_of("water", 20, 20, 0, 4, 8));
  ASSERT_TRUE(fresh.ok()) << fresh.message;
  EXPECT_EQ(fresh.water_cells, (std::vector<GridPoint>{{20, 20}}));
  EXPECT_EQ(layers.cell_sprite(20, 20, 3), 0x34);
  EXPECT_TRUE(catalogue_problems(layers).empty());
}

TEST(EditorTerrain, WaterWithAFullCatalogueRestoresEveryLayer) {
  MapLayers layers = blank_map();
  for (unsigned n = 1; n <= 510; ++n) {
    Stack stack = cell_stack(layers, 0, 0);
    stack[4] = static_cast<std::uint8_t>(n & 0xFF);
    stack[5] = static_cast<std::uint8_t>(n >> 8);
    ASSERT_TRUE(set_cell_stack(layers, static_cast<int>(n % 128), 100 + static_cast<int>(n / 128), stack));
  }
  ASSERT_EQ(layers.used_cell_types(), 511u);
  const MapLayers before = layers;
  const terrain::Plan plan = terrain::apply(layers, edit_of("water", 50, 50, 1, 4, 8));
  EXPECT_EQ(plan.outcome, Outcome::catalogue_full);
  EXPECT_EQ(plan.message,
            "terrain water at (50, 50) radius 1 strength 4 height 8: the cell catalogue is full (511 of 511 types in "
            "use) at cell (50, 48)");
  EXPECT_TRUE(plan.changes.empty());
  EXPECT_EQ(layers, before);
}

TEST(EditorTerrain, AdaptGroundKeepsHeightsWhenTheCatalogueIsFull) {
  MapLayers layers = blank_map();
  for (unsigned n = 1; n <= 510; ++n) {
    Stack stack = cell_stack(layers, 0, 0);
    stack[4] = static_cast<std::uint8_t>(n & 0xFF);
    stack[5] = static_cast<std::uint8_t>(n >> 8);
    ASSERT_TRUE(set_cell_stack(layers, static_cast<int>(n % 128), 100 + static_cast<int>(n / 128), stack));
  }
  testing::LogCapture log;
  const terrain::Plan plan = terrain::apply(layers, edit_of("raise", 40, 40, 0, 4));
  ASSERT_TRUE(plan.ok()) << plan.message;
  EXPECT_EQ(height_at(layers, 40, 40), 16);
  EXPECT_GE(log.count("not adapted: the cell catalogue is full"), 1u);
  EXPECT_TRUE(catalogue_problems(layers).empty());
}

}  // namespace
}  // namespace vlk::editor
