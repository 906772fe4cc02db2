/*
 * Checks that map drawing recorded as a list of operations replays to the same pixels, and that
 * HdMap repaints just the 32 by 32 pixel tiles that need it. A frame goes from begin(), which
 * hands out the recording, through a renderer draw that fills it, to finish(), after which the
 * canvas and the number of painted tiles are read. The yardstick is a full replay of the same
 * recording onto an empty canvas. Frames and direct drawing raise the map's version, and
 * changes_since() sums up what happened after a given one.
 */
#include <vlk/render/hd_map.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <stdexcept>
#include <vector>

#include <vlk/testing/support.hpp>

#include "map_scene.hpp"

namespace vlk::render {
namespace {

using testing_scene::Scene;
namespace wf = world::fixtures;

// A view laid out from the area's corner and redrawing exactly the area, as the map screen does.
MapViewport area_view(Rect area, int cx, int cy, Point scroll = {}) {
  MapViewport v;
  v.cell_x = cx;
  v.cell_y = cy;
  v.origin = {area.x, area.y};
  v.redraw = area;
  v.scroll = scroll;
  return v;
}

// HD art at scale 2 for every even sprite id: a pattern of its own with transparent corners.
HdSpriteSet even_hd_sprites(const MapGraphics& graphics) {
  HdSpriteSet set;
  set.scale = 2;
  // Odd ids and sprites with an empty side keep a default entry, so a drawn map mixes sprites with
  // and without HD art.
  set.sprites.resize(graphics.sprites.size());
  for (std::size_t id = 0; id < graphics.sprites.size(); id += 2) {
    const auto& img = graphics.sprites[id].image;
    if (img.width == 0 || img.height == 0) continue;
    formats::HdImage hd;
    hd.scale = 2;
    hd.width = 2 * img.width;
    hd.height = 2 * img.height;
    hd.indices.resize(std::size_t{hd.width} * hd.height);
    for (std::uint32_t y = 0; y < hd.height; ++y) {
      for (std::uint32_t x = 0; x < hd.width; ++x) {
        const bool corner = (x < 3 || x + 3 >= hd.width) && (y < 3 || y + 3 >= hd.height);
        // The modulo and the added 1 give 1 to 250, so index 0 occurs in the corners alone.
        // Neighbours in a row differ, unlike in the 2 by 2 blocks of an enlarged ordinary sprite,
        // so the two can't be confused.
        hd.indices[std::size_t{y} * hd.width + x] =
            corner ? std::uint8_t{0} : static_cast<std::uint8_t>(1 + (id * 7 + x + 3 * y) % 250);
      }
    }
    set.sprites[id] = std::move(hd);
  }
  return set;
}

// The recording replayed in full onto a fresh canvas of the key.
HdCanvas full_replay(const MapRenderer& renderer, const HdMapKey& key, const HdMapRecording& rec) {
  HdCanvas c;
  c.reset(key.area, key.scale, 0);
  std::vector<std::uint32_t> all(rec.ops.size());
  // Operations run in recorded order, because later ones paint over earlier ones.
  std::iota(all.begin(), all.end(), 0u);
  renderer.replay_hd(c, key.sprites, rec, all, key.area);
  return c;
}

struct Frame {
  HdMapRecording rec;
  std::size_t drawn = 0;
};

// One frame of the map: begin, draw with the recording set, finish.
Frame frame(Scene& s, HdMap& map, const HdMapKey& key, const world::MapFiles& files, const MapViewport& v) {
  // This refers to the map's own recording. The Frame below gets a copy, which tests can still
  // replay once the map has gone on to another frame.
  HdMapRecording& rec = map.begin(key, v);
  s.renderer->record_hd(&rec);
  s.draw(files, v);
  // Detached right after the draw, so that a later draw can't write into this recording.
  s.renderer->record_hd(nullptr);
  Frame f{rec, 0};
  map.finish(*s.renderer);
  f.drawn = map.tiles_drawn();
  return f;
}

// The tiles (column, row) of a cols-wide grid that a box touches.
std::vector<std::size_t> tiles_of(Rect box, Rect area, int cols) {
  std::vector<std::size_t> out;
  // Moves the box relative to the area and cuts it, so the divisions below start from 0. The last
  // tile comes from the last pixel, b.y + b.h - 1: a box over rows 0 to 31 stays in tile row 0,
  // where 32 / 32 would add row 1.
  const Rect b = intersect({box.x - area.x, box.y - area.y, box.w, box.h}, {0, 0, area.w, area.h});
  if (b.empty()) return out;
  for (int j = b.y / 32; j <= (b.y + b.h - 1) / 32; ++j) {
    for (int k = b.x / 32; k <= (b.x + b.w - 1) / 32; ++k) out.push_back(static_cast<std::size_t>(j * cols + k));
  }
  return out;
}

TEST(HdMapTest, RecordingReplaysToWhatTheRendererPaintsDirectly) {
  Scene s;
  const HdSpriteSet set = even_hd_sprites(s.graphics);
  const Rect area{8, 4, 600, 420};
  for (const bool edge : {false, true}) {
    MapViewport v = area_view(area, 30, 36, {5, 3});
    v.world_edge = edge;
    HdCanvas direct;
    direct.reset(area, 2, 0);
    s.renderer->set_hd(&direct, &set);
    s.draw(fixtures::busy_map_files(), v);
    // The direct canvas is detached before the same view is drawn again, so the second draw feeds
    // the recording alone.
    s.renderer->set_hd(nullptr, nullptr);
    HdMapRecording rec;
    s.renderer->record_hd(&rec);
    s.draw(fixtures::busy_map_files(), v);
    s.renderer->record_hd(nullptr);
    // Keeps two almost empty pictures from passing as a match.
    ASSERT_GT(rec.ops.size(), 100u);
    EXPECT_EQ(rec.clip, area);
    const HdCanvas replayed = full_replay(*s.renderer, {area, 2, &set, 0}, rec);
    ASSERT_TRUE(std::equal(direct.indices().begin(), direct.indices().end(), replayed.indices().begin()))
        << "world edge " << edge;
  }
}

TEST(HdMapTest, RecordingStaysEmptyAtHalfSizeAndWhileUnset) {
  Scene s;
  HdMapRecording rec;
  // Stale entries show how an old recording is treated: the half-size draw must clear them and add
  // none, while a draw after record_hd(nullptr) must leave its two entries alone.
  rec.ops.resize(3);
  s.renderer->record_hd(&rec);
  MapViewport v = Scene::view(40, 40);
  v.zoom = 2;
  s.draw(fixtures::busy_map_files(), v);
  EXPECT_TRUE(rec.ops.empty());
  s.renderer->record_hd(nullptr);
  rec.ops.resize(2);
  s.draw(fixtures::busy_map_files(), Scene::view(40, 40));
  EXPECT_EQ(rec.ops.size(), 2u);
}

TEST(HdMapTest, WorldEdgeStripsAreRecordedAsWallsWithoutSurface) {
  Scene s;
  HdMapRecording rec;
  s.renderer->record_hd(&rec);
  MapViewport v = Scene::view(40, 40);
  v.redraw = {100, 50, 40, 30};
  v.world_edge = true;
  s.draw(fixtures::busy_map_files(), v);
  ASSERT_GE(rec.ops.size(), 3u);
  // The 40 pixels split into 16, 16 and 8. The columns field has one bit per pixel column, the
  // left one lowest, so the narrow strip has 0xFF. With no surface rows the wall takes the full
  // height of 30.
  const std::vector<Rect> strips{{100, 50, 16, 30}, {116, 50, 16, 30}, {132, 50, 8, 30}};
  for (std::size_t i = 0; i < strips.size(); ++i) {
    const HdMapOp& op = rec.ops[i];
    EXPECT_EQ(op.kind, HdMapOp::Kind::terrain);
    EXPECT_FALSE(op.surface);
    EXPECT_EQ(op.rows, 0);
    EXPECT_EQ(op.wall, 30);
    EXPECT_EQ(op.wall_index, 0);
    EXPECT_EQ(op.columns, i < 2 ? 0xFFFF : 0xFF);
    EXPECT_EQ(op.box, strips[i]);
    EXPECT_EQ(op.at, (Point{strips[i].x, strips[i].y}));
  }
}

TEST(HdMapTest, TerrainReplaysAtMost32SurfaceRowsThenTheWall) {
  Scene s;
  HdCanvas c;
  c.reset({0, 0, 64, 80}, 1, 0);
  HdMapRecording rec;
  rec.clip = {0, 0, 64, 80};
  HdMapOp op;
  op.kind = HdMapOp::Kind::terrain;
  op.surface = true;
  op.id = 0;
  // Forty surface rows are more than the 32 of a mask. Rows 0 to 31 show the mask, 32 to 39 stay
  // untouched, and the wall still begins at row 40 and ends at 49.
  op.rows = 40;
  op.wall = 10;
  op.mask_one = 201;
  op.mask_two = 202;
  op.wall_index = 203;
  op.columns = 0xFFFF;
  op.at = {8, 0};
  op.box = {8, 0, 16, 60};
  rec.ops.push_back(op);
  const std::vector<std::uint32_t> which{0};
  s.renderer->replay_hd(c, nullptr, rec, which, rec.clip);
  for (int y = 0; y < 60; ++y) {
    for (int col = 0; col < 16; ++col) {
      const std::uint8_t got = c.index_at({8 + col, y});
      std::uint8_t want = 0;
      if (y < 32) {
        const std::uint8_t v = fixtures::mask_value(0, static_cast<unsigned>(col), static_cast<unsigned>(y));
        // Mask value 0 leaves the background, 1 takes mask_one and 2 takes mask_two. In row 0,
        // column 0 has value 2 and gives 202, column 1 has 1 and gives 201, and column 13 has 0.
        want = v == 0 ? 0 : (v == 2 ? 202 : 201);
      } else if (y >= 40 && y < 50) {
        want = 203;
      }
      ASSERT_EQ(got, want) << col << "," << y;
    }
  }
}

TEST(HdMapTest, SecondIdenticalFrameRepaintsNothing) {
  Scene s;
  HdMap map;
  const HdMapKey key{{0, 0, 320, 160}, 2, nullptr, 0};
  const auto files = fixtures::busy_map_files();
  const MapViewport v = area_view(key.area, 40, 40);
  const Frame first = frame(s, map, key, files, v);
  EXPECT_EQ(first.drawn, map.tile_count());
  EXPECT_EQ(map.tile_count(), 50u);
  const std::uint64_t before = map.version();
  const Frame second = frame(s, map, key, files, v);
  EXPECT_EQ(second.drawn, 0u);
  // A frame without changes still counts as a version, and asking from the one before gives an
  // empty answer, not a full repaint.
  EXPECT_EQ(map.version(), before + 1);
  EXPECT_EQ(map.changes_since(before), HdMapChanges{});
}

TEST(HdMapTest, OneCellRightShiftsTheCanvasAndRepaintsTheNewColumnAndChangedTiles) {
  Scene s;
  HdMap map;
  const HdMapKey key{{0, 0, 320, 160}, 2, nullptr, 0};
  auto files = fixtures::flat_map_files(16);
  frame(s, map, key, files, area_view(key.area, 40, 40));
  // Flat ground repeats every cell: only the uncovered right-hand column needs painting.
  std::uint64_t before = map.version();
  Frame f = frame(s, map, key, files, area_view(key.area, 41, 40));
  EXPECT_EQ(f.drawn, 5u);
  // One cell is 32 pixels, or 64 at scale 2, and the picture moves left. The uncovered tiles form
  // the tenth column, which starts at 9 * 64 = 576.
  HdMapChanges want{false, {-64, 0}, {}};
  for (int j = 0; j < 5; ++j) want.rects.push_back({576, 64 * j, 64, 64});
  EXPECT_EQ(map.changes_since(before), want);
  // std::equal below takes its length from this canvas, so the size is checked first.
  EXPECT_EQ(map.canvas().indices().size(), 640u * 320u);
  ASSERT_TRUE(std::equal(map.canvas().indices().begin(), map.canvas().indices().end(),
                         full_replay(*s.renderer, key, f.rec).indices().begin()));

  // A new sprite on the way: its tiles repaint as well.
  wf::set_cell_type(files, 45, 60, 7);
  wf::set_db_sprite(files, 7, 6, 70);
  before = map.version();
  f = frame(s, map, key, files, area_view(key.area, 42, 40));
  // Expected are the new column, tiles j * 10 + 9, and the tiles under the recorded box of sprite
  // 70. Flags count a tile once even if both name it.
  std::vector<bool> expect(map.tile_count(), false);
  for (int j = 0; j < 5; ++j) expect[static_cast<std::size_t>(j * 10 + 9)] = true;
  bool found = false;
  for (const HdMapOp& op : f.rec.ops) {
    if (op.kind != HdMapOp::Kind::sprite || op.id != 70) continue;
    found = true;
    for (const std::size_t t : tiles_of(op.box, key.area, 10)) expect[t] = true;
  }
  ASSERT_TRUE(found);
  EXPECT_EQ(f.drawn, static_cast<std::size_t>(std::count(expect.begin(), expect.end(), true)));
  // Proves that the sprite reached tiles outside the new column; otherwise the count above would
  // say nothing about it.
  EXPECT_GT(f.drawn, 5u);
  EXPECT_EQ(map.changes_since(before).shift, (Point{-64, 0}));
  ASSERT_TRUE(std::equal(map.canvas().indices().begin(), map.canvas().indices().end(),
                         full_replay(*s.renderer, key, f.rec).indices().begin()));
}

TEST(HdMapTest, MovesTooLargeOrBetweenViewsRepaintEverything) {
  struct Case {
    const char* what;
    MapViewport next;
  };
  const Rect area{0, 0, 320, 160};
  MapViewport rotated = area_view(area, 40, 40);
  rotated.rotated = true;
  MapViewport half = area_view(area, 40, 40);
  half.zoom = 2;
  // Both scrolls match the area exactly: 10 cells of 32 pixels are 320, and 20 rows of 8 pixels
  // are 160, so no old pixel can be reused.
  const std::vector<Case> cases{{"a scroll as wide as the area", area_view(area, 50, 40)},
                                {"a scroll as high as the area", area_view(area, 40, 60)},
                                {"a turn", rotated},
                                {"half size", half}};
  for (const auto& c : cases) {
    Scene s;
    HdMap map;
    const HdMapKey key{area, 2, nullptr, 0};
    const auto files = fixtures::busy_map_files();
    frame(s, map, key, files, area_view(area, 40, 40));
    const std::uint64_t before = map.version();
    const Frame f = frame(s, map, key, files, c.next);
    EXPECT_EQ(f.drawn, map.tile_count()) << c.what;
    EXPECT_EQ(map.changes_since(before), (HdMapChanges{true, {0, 0}, {}})) << c.what;
  }
}

TEST(HdMapTest, OddAreaHasCutTilesAtItsEdges) {
  Scene s;
  HdMap map;
  const HdMapKey key{{10, 20, 100, 70}, 3, nullptr, 0};
  const auto files = fixtures::busy_map_files();
  const MapViewport v = area_view(key.area, 40, 40);
  frame(s, map, key, files, v);
  EXPECT_EQ(map.tile_count(), 12u);
  EXPECT_EQ(map.canvas().size(), (Size{300, 210}));
  const std::uint64_t before = map.version();
  // Just pixel (99, 69) of this rect lies inside the area, so at scale 3 the change is 3 by 3
  // pixels at (297, 207). The next frame repaints the whole tile around it, and asking from before
  // + 1 leaves this first change out.
  map.drawn_directly({10 + 99, 20 + 69, 5, 5});
  EXPECT_EQ(map.changes_since(before).rects, (std::vector<Rect>{{297, 207, 3, 3}}));
  const Frame f = frame(s, map, key, files, v);
  EXPECT_EQ(f.drawn, 1u);
  // The last tile: 4 pixels wide, 6 high, scaled by 3.
  EXPECT_EQ(map.changes_since(before + 1).rects, (std::vector<Rect>{{288, 192, 12, 18}}));
}

TEST(HdMapTest, DirectlyDrawnRectRepaintsItsTilesOnce) {
  Scene s;
  HdMap map;
  const HdMapKey key{{0, 0, 320, 160}, 2, nullptr, 0};
  const auto files = fixtures::busy_map_files();
  const MapViewport v = area_view(key.area, 40, 40);
  frame(s, map, key, files, v);
  const HdCanvas clean = map.canvas();
  map.canvas().fill({40, 40, 40, 8}, 99);
  // The recording of the next frame is the same as before, so without this report nothing would
  // tell the map to paint over the 99s. Columns 40 to 79 touch two tiles, row 40 to 47 one tile
  // row.
  map.drawn_directly({40, 40, 40, 8});
  Frame f = frame(s, map, key, files, v);
  EXPECT_EQ(f.drawn, 2u);  // columns 1 and 2 of tile row 1
  ASSERT_TRUE(std::equal(map.canvas().indices().begin(), map.canvas().indices().end(), clean.indices().begin()));
  // The repaint used up the report, so a third frame has nothing left to do.
  f = frame(s, map, key, files, v);
  EXPECT_EQ(f.drawn, 0u);
}

TEST(HdMapTest, ChangesSinceGathersShiftsAndForgetsOldVersions) {
  Scene s;
  HdMap map;
  const HdMapKey key{{0, 0, 320, 160}, 1, nullptr, 0};
  const auto files = fixtures::flat_map_files(16);
  frame(s, map, key, files, area_view(key.area, 40, 40));
  const std::uint64_t v0 = map.version();
  EXPECT_EQ(map.changes_since(v0), HdMapChanges{});
  map.drawn_directly({0, 0, 10, 10});
  frame(s, map, key, files, area_view(key.area, 41, 40));
  // The rect drawn before the shift moved with the canvas.
  const HdMapChanges c = map.changes_since(v0);
  EXPECT_FALSE(c.all);
  EXPECT_EQ(c.shift, (Point{-32, 0}));
  ASSERT_FALSE(c.rects.empty());
  // Rects are given where their pixels are now, 0 - 32 = -32, and are not cut at the canvas edge,
  // so readers have to expect negative positions.
  EXPECT_EQ(c.rects.front(), (Rect{-32, 0, 10, 10}));
  EXPECT_TRUE(map.changes_since(map.version() + 1).all);
  // One direct rect, one frame and these eight make v0 + 10. With eight changes remembered, v0 + 2
  // is the oldest version that still gets an exact answer.
  for (int i = 0; i < 8; ++i) map.drawn_directly({0, 0, 1, 1});
  EXPECT_TRUE(map.changes_since(v0).all) << "more than 8 changes old";
  EXPECT_FALSE(map.changes_since(v0 + 2).all);
  map.reset(key);
  EXPECT_TRUE(map.changes_since(map.version() - 1).all);
}

TEST(HdMapTest, FinishWithoutBeginOnlyWarns) {
  Scene s;
  HdMap map;
  const testing::LogCapture log;
  const std::uint64_t v = map.version();
  map.finish(*s.renderer);
  EXPECT_EQ(log.count("HD map: finish() without begin(); ignored"), 1u);
  EXPECT_EQ(map.version(), v);
  map.begin({{0, 0, 64, 64}, 2, nullptr, 0}, area_view({0, 0, 64, 64}, 40, 40));
  // abort() closes the begun frame, so the finish() after it is again one without begin().
  map.abort();
  map.finish(*s.renderer);
  EXPECT_EQ(log.count("HD map: finish() without begin(); ignored"), 2u);
}

TEST(HdMapTest, RefusedKeyLeavesTheMapAsItWas) {
  Scene s;
  HdMap map;
  const HdMapKey key{{0, 0, 64, 64}, 2, nullptr, 0};
  const auto files = fixtures::busy_map_files();
  frame(s, map, key, files, area_view(key.area, 40, 40));
  // Scale 5 is out of range, and 9000 * 2 = 18000 exceeds 16384. Both must be refused before
  // anything changes, which the last frame confirms by painting no tile.
  EXPECT_THROW(map.begin({{0, 0, 64, 64}, 5, nullptr, 0}, area_view(key.area, 40, 40)), std::invalid_argument);
  EXPECT_THROW(map.begin({{0, 0, 9000, 64}, 2, nullptr, 0}, area_view(key.area, 40, 40)), std::invalid_argument);
  EXPECT_EQ(map.key(), key);
  EXPECT_EQ(frame(s, map, key, files, area_view(key.area, 40, 40)).drawn, 0u);
}

TEST(HdMapTest, RandomWalkKeepsTheTiledCanvasEqualToAFullReplay) {
  Scene s;
  const HdSpriteSet set = even_hd_sprites(s.graphics);
  HdMap map;
  const HdMapKey key{{24, 12, 424, 300}, 2, &set, 7};
  auto files = fixtures::busy_map_files();
  // A type takes 16 bytes of db, so this is how many types the edits below can choose from.
  const auto types = static_cast<unsigned>(files.db.size() / 16);
  std::mt19937 rng(1234);
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  Point pixel{30 * 32, 40 * 8};
  bool rotated = false;
  std::size_t partial = 0;
  for (int step = 0; step < 120; ++step) {
    // On average one step in ten jumps, one turns the view, one scrolls by multiples of 32 and 16
    // pixels, and the other seven scroll a little in any direction.
    switch (pick(0, 9)) {
      case 0:
        pixel = {pick(0, 90 * 32), pick(0, 100 * 8)};  // a jump
        break;
      case 1:
        rotated = !rotated;
        break;
      case 2:
        pixel.x += 32 * pick(-2, 2);
        pixel.y += 16 * pick(-2, 2);
        break;
      default:
        pixel.x += pick(-24, 24);
        pixel.y += pick(-12, 12);
        break;
    }
    // Keeps the position from going negative, so that / and % below split it into a cell and a
    // remainder of 0 or more.
    pixel = {std::clamp(pixel.x, 0, 100 * 32), std::clamp(pixel.y, 0, 110 * 8)};
    for (int e = pick(0, 3); e > 0; --e) {
      const int x = pick(0, 127);
      const int y = pick(0, 127);
      if (pick(0, 1) == 0) {
        wf::set_height(files, x, y, static_cast<std::uint8_t>(pick(0, 40)));
      } else {
        wf::set_cell_type(files, x, y, static_cast<unsigned>(pick(0, static_cast<int>(types) - 1)));
      }
    }
    if (pick(0, 7) == 0) {
      const Rect r{key.area.x + pick(0, 400), key.area.y + pick(0, 280), pick(1, 60), pick(1, 60)};
      // Fill and report belong together. The rect may hang over the area's edge: an offset of 400
      // plus a width of 60 is 460, past 424.
      map.canvas().fill(r, 250);
      map.drawn_directly(r);
    }
    MapViewport v = area_view(key.area, pixel.x / 32, pixel.y / 8, {pixel.x % 32, pixel.y % 8});
    v.rotated = rotated;
    v.world_edge = step >= 100 && step < 110;  // strips stay with the screen: every scroll repaints all
    const Frame f = frame(s, map, key, files, v);
    // Without this count, a map that repaints each tile in each frame would pass as well.
    if (f.drawn < map.tile_count()) ++partial;
    const HdCanvas truth = full_replay(*s.renderer, key, f.rec);
    ASSERT_TRUE(std::equal(map.canvas().indices().begin(), map.canvas().indices().end(), truth.indices().begin()))
        << "step " << step;
  }
  EXPECT_GT(partial, 60u) << "most frames repaint only some tiles";
}

}  // namespace
}  // namespace vlk::render
