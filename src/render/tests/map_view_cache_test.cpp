#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <vlk/render/map_view_cache.hpp>
#include <vlk/world/fixtures.hpp>

#include "map_scene.hpp"

namespace vlk::render {
namespace {

namespace wf = world::fixtures;
using testing_scene::Scene;

constexpr Size kFrame{640, 480};

// The busy map's view as the map screen lays it out: the Classic way (terrain in 8-pixel groups),
// or the Modern way (pixel clip, world edge, portal tunnels).
MapViewport screen_view(bool modern, std::int32_t cx, std::int32_t cy) {
  MapViewport v;
  v.cell_x = cx;
  v.cell_y = cy;
  v.origin = {32, 16};
  v.redraw = {32, 16, 560, 432};
  v.pixel_clip = v.world_edge = v.portal_tunnels = modern;
  return v;
}

// The first pixel where the cache's picture differs from a whole drawing of the same state, or "".
std::string compare_with_whole(Scene& s, const MapViewCache& cache, const world::MapFiles& files,
                               const MapViewport& view) {
  Framebuffer8 whole(kFrame, 0);
  s.renderer->draw(whole, world::MapData::from_files(files, "whole"), view, {});
  const Rect r = intersect(view.redraw, {0, 0, kFrame.w, kFrame.h});
  for (std::int32_t y = r.y; y < r.y + r.h; ++y) {
    for (std::int32_t x = r.x; x < r.x + r.w; ++x) {
      if (cache.picture().at({x, y}) != whole.at({x, y})) {
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + "): kept " +
               std::to_string(cache.picture().at({x, y})) + ", whole " + std::to_string(whole.at({x, y}));
      }
    }
  }
  return {};
}

struct Step {
  std::string name;
  std::function<void(world::MapFiles&, MapViewport&)> change;
  bool whole;  // the cache must draw the whole view
};

// Each step changes the map or the view; after each the kept picture must equal a whole drawing.
const std::vector<Step>& steps() {
  static const std::vector<Step> list{
      {"nothing", [](world::MapFiles&, MapViewport&) {}, false},
      {"a train moves one cell",
       [](world::MapFiles& f, MapViewport&) {
         wf::set_vehicle(f, 0, 3, {{41, 50, 4, 12}, {42, 50, 4, 13}, {43, 50, 4, 0}});
       },
       false},
      {"a car turns",
       [](world::MapFiles& f, MapViewport&) {
         wf::set_vehicle(f, 1, 7, {{70, 50, 4, 5}, {71, 50, 4, 2}});
       },
       false},
      {"a vehicle leaves the map", [](world::MapFiles& f, MapViewport&) { wf::set_vehicle(f, 1, 7, {}); }, false},
      {"a tower grows a storey", [](world::MapFiles& f, MapViewport&) { f.ma[45 * 128 + 39] = 0x33; }, false},
      {"a tower is built", [](world::MapFiles& f, MapViewport&) { wf::set_cell_type(f, 44, 52, 3); }, false},
      {"a corner is raised",
       [](world::MapFiles& f, MapViewport&) {
         wf::set_height(f, 46, 56, static_cast<std::uint8_t>(f.mh[56 * 128 + 46] + 8));
       },
       false},
      {"track is laid", [](world::MapFiles& f, MapViewport&) { wf::set_track_entry(f, 40, 58, 1); }, false},
      {"a cell type's sprites change", [](world::MapFiles& f, MapViewport&) { wf::set_db_sprite(f, 5, 7, 90); }, false},
      {"a track entry's sprites change", [](world::MapFiles& f, MapViewport&) { wf::set_dr_sprite(f, 2, 5, 66); },
       false},
      {"the view scrolls right", [](world::MapFiles&, MapViewport& v) { v.cell_x += 1; }, false},
      {"the view scrolls down an odd row", [](world::MapFiles&, MapViewport& v) { v.cell_y += 3; }, false},
      {"the view scrolls up and left while a train moves",
       [](world::MapFiles& f, MapViewport& v) {
         v.cell_x -= 2;
         v.cell_y -= 4;
         wf::set_vehicle(f, 0, 3, {{42, 50, 4, 12}, {43, 50, 4, 13}, {44, 50, 4, 0}});
       },
       false},
      {"the view jumps far", [](world::MapFiles&, MapViewport& v) { v.cell_y += 60; }, true},
      {"the cut level changes", [](world::MapFiles&, MapViewport& v) { v.deepest_level = 6; }, true},
      {"a cell changes under the cut", [](world::MapFiles& f, MapViewport&) { wf::set_cell_type(f, 44, 106, 5); },
       false},
  };
  return list;
}

class MapViewCacheSteps : public ::testing::TestWithParam<bool> {};

TEST_P(MapViewCacheSteps, EveryStepEqualsAWholeDrawing) {
  const bool modern = GetParam();
  Scene s;
  s.renderer->set_trace(nullptr);
  world::MapFiles files = fixtures::busy_map_files();
  MapViewport view = screen_view(modern, 30, 40);
  MapViewCache cache;
  const MapViewCache::Update first =
      cache.update(*s.renderer, world::MapData::from_files(files, "busy"), view, {}, kFrame);
  EXPECT_TRUE(first.whole);
  ASSERT_EQ(compare_with_whole(s, cache, files, view), "");
  for (const Step& step : steps()) {
    SCOPED_TRACE(step.name);
    step.change(files, view);
    const MapViewCache::Update u =
        cache.update(*s.renderer, world::MapData::from_files(files, "busy"), view, {}, kFrame);
    EXPECT_EQ(u.whole, step.whole);
    if (!u.whole) {
      EXPECT_LT(u.pixels, std::int64_t{560} * 432 / 2);
    }
    ASSERT_EQ(compare_with_whole(s, cache, files, view), "");
  }
}

INSTANTIATE_TEST_SUITE_P(ClassicAndModern, MapViewCacheSteps, ::testing::Bool());

// Moving cars repaint their own sprite boxes, not the whole boxes of the cells they stand on.
TEST(MapViewCache, MovingCarsPaintOnlyTheirSpriteBoxes) {
  for (const bool modern : {false, true}) {
    SCOPED_TRACE(modern ? "Modern" : "Classic");
    Scene s;
    world::MapFiles files = fixtures::busy_map_files();
    // Stacked buildings stand over the track where the train goes: tall cells.
    for (int x = 40; x <= 43; ++x) wf::set_cell_type(files, x, 50, 5);
    const MapViewport view = screen_view(modern, 30, 40);
    MapViewCache cache;
    const world::MapData before = world::MapData::from_files(files, "busy");
    cache.update(*s.renderer, before, view, {}, kFrame);
    // The train on row 50 moves on by one cell.
    const std::vector<Point> cells{{40, 50}, {41, 50}, {42, 50}, {43, 50}};
    std::vector<MapRenderer::CellBox> was(cells.size());
    s.renderer->measure_cells(before, view, {}, cells, was);
    wf::set_vehicle(files, 0, 3, {{41, 50, 4, 12}, {42, 50, 4, 13}, {43, 50, 4, 0}});
    const world::MapData after = world::MapData::from_files(files, "busy");
    const MapViewCache::Update u = cache.update(*s.renderer, after, view, {}, kFrame);
    ASSERT_EQ(compare_with_whole(s, cache, files, view), "");
    EXPECT_FALSE(u.whole);
    EXPECT_GT(u.parts, 0u);
    std::vector<MapRenderer::CellBox> now(cells.size());
    s.renderer->measure_cells(after, view, {}, cells, now);
    // The painted rows are the cars' rows, not the buildings' above them.
    std::int32_t top = std::numeric_limits<std::int32_t>::max();
    std::int32_t bottom = std::numeric_limits<std::int32_t>::min();
    for (std::size_t i = 0; i < cells.size(); ++i) {
      for (const MapRenderer::CellBox* b : {&was[i], &now[i]}) {
        EXPECT_EQ(intersect(b->cars, b->box), b->cars);  // a car's box lies inside its cell's box
        if (b->cars.empty()) continue;
        const Point a = cell_screen_position(view, cells[i].x, cells[i].y);
        top = std::min(top, a.y + b->cars.y);
        bottom = std::max(bottom, a.y + b->cars.y + b->cars.h);
      }
      EXPECT_GT(now[i].box.h, 3 * 16);  // each cell is tall
    }
    EXPECT_EQ(now[0].cars, Rect{});
    EXPECT_NE(now[3].cars, Rect{});
    EXPECT_GE(u.bounds.y, top);
    EXPECT_LE(u.bounds.y + u.bounds.h, bottom);
    EXPECT_LE(u.bounds.h, 16);
  }
}

// Changed cells in two far corners of the view. A few are painted as parts of their own; past a
// hundred parts the cache paints the blocks of a grid that they touch (a bounded count, without
// joining them pair by pair), which keep to the corners instead of the whole view between them.
TEST(MapViewCache, ManyChangedPartsArePaintedAsBlocksOfAGrid) {
  for (const bool many : {false, true}) {
    SCOPED_TRACE(many ? "many" : "few");
    Scene s;
    world::MapFiles files = fixtures::busy_map_files();
    const MapViewport view = screen_view(true, 30, 40);
    MapViewCache cache;
    cache.update(*s.renderer, world::MapData::from_files(files, "busy"), view, {}, kFrame);
    const std::int32_t side = many ? 8 : 2;
    for (const Point corner : {Point{32, 44}, Point{42, 76}}) {
      for (std::int32_t y = corner.y; y < corner.y + 2 * side; y += 2) {
        for (std::int32_t x = corner.x; x < corner.x + side / 2 + 1; ++x) wf::set_cell_type(files, x, y, 3);
      }
    }
    const MapViewCache::Update u = cache.update(*s.renderer, world::MapData::from_files(files, "busy"), view, {}, kFrame);
    ASSERT_EQ(compare_with_whole(s, cache, files, view), "");
    EXPECT_FALSE(u.whole);
    EXPECT_LE(u.parts, 50U);
    // The corners stay apart: no one rectangle from corner to corner.
    if (many) {
      EXPECT_GE(u.parts, 2U);
    }
    EXPECT_LT(u.pixels, std::int64_t{560} * 432 / 4);
  }
}

TEST(MapViewCache, PixelScrollMovesThePicture) {
  Scene s;
  world::MapFiles files = fixtures::busy_map_files();
  MapViewport view = screen_view(true, 30, 40);
  MapViewCache cache;
  cache.update(*s.renderer, world::MapData::from_files(files, "busy"), view, {}, kFrame);
  for (const Point scroll : {Point{5, 0}, Point{5, 3}, Point{-7, 11}, Point{0, 0}}) {
    view.scroll = scroll;
    const MapViewCache::Update u =
        cache.update(*s.renderer, world::MapData::from_files(files, "busy"), view, {}, kFrame);
    EXPECT_TRUE(u.moved) << scroll.x << "," << scroll.y;
    EXPECT_FALSE(u.whole);
    ASSERT_EQ(compare_with_whole(s, cache, files, view), "") << scroll.x << "," << scroll.y;
  }
}

TEST(MapViewCache, ChangedPortalTunnelDrawsTheWholeView) {
  Scene s;
  world::MapFiles files = fixtures::busy_map_files();
  // The portal at (1, 60) in view.
  MapViewport view = screen_view(true, 0, 50);
  MapViewCache cache;
  cache.update(*s.renderer, world::MapData::from_files(files, "busy"), view, {}, kFrame);
  wf::set_track_entry(files, 2, 60, 0);
  const MapViewCache::Update u = cache.update(*s.renderer, world::MapData::from_files(files, "busy"), view, {}, kFrame);
  EXPECT_TRUE(u.whole);
  EXPECT_EQ(compare_with_whole(s, cache, files, view), "");
}

TEST(MapViewCache, NewGraphicsAndAnotherStateDrawTheWholeView) {
  Scene s;
  const world::MapFiles files = fixtures::busy_map_files();
  const MapViewport view = screen_view(false, 30, 40);
  MapViewCache cache;
  const world::MapData map = world::MapData::from_files(files, "busy");
  cache.update(*s.renderer, map, view, {}, kFrame);
  EXPECT_FALSE(cache.update(*s.renderer, map, view, {}, kFrame).whole);
  s.renderer->graphics_changed();
  EXPECT_TRUE(cache.update(*s.renderer, map, view, {}, kFrame).whole);
  EXPECT_TRUE(cache.update(*s.renderer, map, view, {4, 0}, kFrame).whole);
  EXPECT_TRUE(cache.update(*s.renderer, map, view, {4, 0}, {800, 600}).whole);
  cache.clear();
  EXPECT_TRUE(cache.update(*s.renderer, map, view, {4, 0}, {800, 600}).whole);
}

}  // namespace
}  // namespace vlk::render
