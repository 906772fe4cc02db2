/*
 * Drives MapRenderer through whole map draws and single sprite draws, then inspects three results:
 * the frame buffer, the trace of draw calls and, where attached, the HD canvas. Scene supplies the
 * renderer and trace; its draw clears the trace and fills the frame with 255 before each map draw,
 * so 255 there means untouched. Calls made straight to draw_sprite skip that reset, so tests that
 * need a fresh frame or trace clear it themselves. Layout helpers and vehicle recolouring are also
 * checked without drawing.
 */
#include <vlk/render/map_renderer.hpp>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <vlk/formats/error.hpp>
#include <vlk/testing/support.hpp>

#include "map_scene.hpp"

namespace vlk::render {
namespace {

using testing_scene::Scene;
namespace wf = world::fixtures;

TEST(MapRendererTest, DrawRefusesBadCutLevelsAndZooms) {
  Scene s;
  const auto files = fixtures::flat_map_files(16);
  struct Case {
    int level;
    int zoom;
    std::string message;
  };
  // Each case breaks one value and keeps the other valid, so the message can come from one check
  // alone. Level 15 is the deepest accepted.
  const std::vector<Case> cases{{16, 1, "map view: deepest level 16 is outside 0..15"},
                                {-1, 1, "map view: deepest level -1 is outside 0..15"},
                                {15, 3, "map view: zoom 3 is not 1 (full size) or 2 (half size)"},
                                {15, 0, "map view: zoom 0 is not 1 (full size) or 2 (half size)"}};
  for (const auto& c : cases) {
    MapViewport v = Scene::view(10, 20);
    v.deepest_level = c.level;
    v.zoom = c.zoom;
    EXPECT_EQ(testing::error_text<formats::FormatError>([&] { s.draw(files, v); }), c.message);
    // Scene::draw emptied the trace just before the call, so an empty trace here shows that the
    // refusal came before any draw call was recorded.
    EXPECT_TRUE(s.trace.empty());
  }
}

TEST(MapRendererTest, HalfSizeDrawWithoutWideDatFailsBeforeDrawing) {
  MapGraphics g = fixtures::map_graphics();
  g.wide.clear();
  MapRenderer renderer(g, fixtures::render_tables());
  Framebuffer8 fb({640, 480}, 255);
  const auto map = world::MapData::from_files(fixtures::flat_map_files(16), "flat");
  MapViewport v = Scene::view(10, 20);
  v.zoom = 2;
  // The message gives the sizes of both files even though just WIDE.DAT is lacking; MT.X16 has its
  // full 4608 bytes.
  EXPECT_EQ(testing::error_text<formats::FormatError>([&] { renderer.draw(fb, map, v, {}); }),
            "map view: the half-size view needs WIDE.DAT (512 bytes, have 0) and MT.X16 (4608 bytes, have 4608)");
  for (const auto p : fb.pixels()) ASSERT_EQ(p, 255);
  // The same renderer must still work after the failed draw, and the missing table must not hinder
  // a full-size one.
  v.zoom = 1;
  renderer.draw(fb, map, v, {});
  EXPECT_NE(fb.at({320, 200}), 255) << "full size needs neither file";
}

// Each case starts from good graphics and tables and damages one part. The table cases need the
// fresh render_tables() between them, or the bad slope shape would still be there when the colour
// index is tested. Both tables are checked by range: shape 9 is one past the last, and colour
// index -1 one below the first.
TEST(MapRendererTest, ConstructorChecksGraphicsAndSlopeTables) {
  const MapGraphics good = fixtures::map_graphics();
  MapGraphics few = good;
  few.sprites.pop_back();
  EXPECT_EQ(testing::error_text<formats::FormatError>([&] { MapRenderer r(few, fixtures::render_tables()); }),
            "map graphics hold 511 sprites, expected 512");
  MapGraphics short_masks = good;
  short_masks.masks.resize(18431);
  EXPECT_EQ(testing::error_text<formats::FormatError>([&] { MapRenderer r(short_masks, fixtures::render_tables()); }),
            "map graphics hold 18431 mask bytes, expected 18432");
  auto tables = fixtures::render_tables();
  tables.view.slope_shape[7] = 9;
  EXPECT_EQ(testing::error_text<formats::FormatError>([&] { MapRenderer r(good, tables); }),
            "slope shape entry 7 is 9, expected 0..8");
  tables = fixtures::render_tables();
  tables.view.slope_colour_index[3] = -1;
  EXPECT_EQ(testing::error_text<formats::FormatError>([&] { MapRenderer r(good, tables); }),
            "slope colour index entry 3 is -1, expected 0..16");
  MapGraphics bad_tv = good;
  bad_tv.tv.resize(100);
  EXPECT_THROW(MapRenderer(bad_tv, fixtures::render_tables()), formats::FormatError) << "the resolver refuses TV.DAT";
}

TEST(MapRendererTest, RedrawCellsAndCellPositionsFollowTheLayout) {
  MapViewport v;
  v.cell_x = 10;
  v.cell_y = 20;
  v.redraw = {0, 0, 640, 480};
  // The range reads x0, x1, y0, y1. It begins one row above the reference cell and reaches far
  // below it, to row 112.
  EXPECT_EQ(redraw_cells(v), (CellRange{10, 32, 19, 112}));
  v.scroll.x = 5;
  // A scroll of 5 pixels uncovers part of one more column on the right, so x1 grows from 32 to 33.
  EXPECT_EQ(redraw_cells(v).x1, 33);
  v.scroll = {0, 0};
  v.zoom = 2;
  EXPECT_EQ(redraw_cells(v), (CellRange{10, 53, 19, 127})) << "capped at 127";
  v = Scene::view(10, 20);
  v.scroll = {3, 5};
  // Even rows sit half a cell, 16 pixels, left of odd ones, and successive rows are 8 pixels
  // apart. Row 20 therefore starts at (320 - 16, 240 - 8), row 21 at the origin itself and row 22
  // 8 pixels below it, here one column further right. The scroll is subtracted from each.
  EXPECT_EQ(cell_screen_position(v, 10, 20), (Point{320 - 16 - 3, 240 - 8 - 5}));
  EXPECT_EQ(cell_screen_position(v, 10, 21), (Point{320 - 3, 240 - 5}));
  EXPECT_EQ(cell_screen_position(v, 11, 22), (Point{320 + 32 - 16 - 3, 240 + 8 - 5}));
}

TEST(MapRendererTest, ColumnAndRow127AreNeverPainted) {
  Scene s;
  MapViewport v;
  v.origin = {32, 16};
  // The area is larger than the whole map, as 128 columns of 32 pixels take 4096 and 128 rows of 8
  // take 1024. A missing column or row 127 is thus not due to the redraw area.
  v.redraw = {0, 0, 4400, 1400};
  s.draw(fixtures::busy_map_files(), v);
  int max_x = 0;
  int max_y = 0;
  for (const auto& c : s.trace) {
    max_x = std::max(max_x, c.cell_x);
    max_y = std::max(max_y, c.cell_y);
  }
  // Equality rather than an upper bound: column 126 and row 126 must still be painted.
  EXPECT_EQ(max_x, 126);
  EXPECT_EQ(max_y, 126);
}

TEST(MapRendererTest, WorldEdgeFillsTheRedrawAreaInStripsOf16) {
  MapViewport v = Scene::view(0, 0);
  v.redraw = {5, 5, 40, 100};
  // The 40 pixels split into 16 + 16 + 8, so the last strip ends at x = 45, inside the redraw
  // area.
  EXPECT_EQ(world_edge_strips(v, {640, 480}),
            (std::vector<Rect>{{5, 5, 16, 100}, {21, 5, 16, 100}, {37, 5, 8, 100}}));
  v.redraw = {630, -10, 40, 20};
  // Strips are also cut to the frame: x 630..669 keeps 10 columns and y -10..9 keeps 10 rows.
  EXPECT_EQ(world_edge_strips(v, {640, 480}), (std::vector<Rect>{{630, 0, 10, 10}}));
  Scene s;
  v.redraw = {5, 5, 40, 100};
  v.world_edge = true;
  s.draw(fixtures::flat_map_files(0), v);
  // Filled pixels are 0. The four probes are the first and last pixel of the area and its
  // neighbours just right and just left.
  EXPECT_EQ(s.fb.at({5, 5}), 0);
  EXPECT_EQ(s.fb.at({44, 104}), 0);
  EXPECT_EQ(s.fb.at({45, 5}), 255);
  EXPECT_EQ(s.fb.at({4, 5}), 255);
}

TEST(MapRendererTest, RecolourVehiclePixelChangesOnlyCarColours) {
  const auto t = fixtures::render_tables().view;
  // Two sweeps cover the unchanged cases: an ordinary colour under every model, then every colour
  // under a model that has no colour code.
  for (int model = 0; model < 256; ++model) {
    ASSERT_EQ(recolour_vehicle_pixel(t, static_cast<std::uint8_t>(model), 20), 20);
  }
  for (int pixel = 0; pixel < 256; ++pixel) {
    ASSERT_EQ(recolour_vehicle_pixel(t, 54, static_cast<std::uint8_t>(pixel)), pixel);
  }
  EXPECT_EQ(recolour_vehicle_pixel(t, 0, 17), t.recolour_low[1]);
  // 237 is entry 1 of the range 236..239, and the second colour starts at entry 4 of the table,
  // hence index 5.
  EXPECT_EQ(recolour_vehicle_pixel(t, 1, 237), t.recolour_high[5]) << "code 206 is the second colour";
  EXPECT_EQ(recolour_vehicle_pixel(t, 12, 17), 17) << "a model without a colour code";
}

// The variant of a scattered sprite depends on the MR word at the view position, not at the
// map position, also in the rotated view: the original view does this, and it is kept.
TEST(MapRendererTest, RotatedViewTakesVariantsFromTheUnrotatedMrWord) {
  Scene s;
  auto files = fixtures::flat_map_files(16);
  // In the rotated view, view cell (10, 20) shows map cell (127 - 10, 127 - 20) = (117, 107). The
  // building goes there, while the MR word is set at (10, 20). Its bits 14..15 hold 2, so sprite
  // 184 is drawn as 408 + 2 = 410.
  wf::set_cell_type(files, 117, 107, 7);
  wf::set_db_sprite(files, 7, 5, 184);
  wf::set_mr_word(files, 10, 20, 0x8000);
  MapViewport v = Scene::view(10, 20);
  v.rotated = true;
  s.draw(files, v);
  const auto calls = s.sprites_of(10, 20);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].id, 410) << "408 + the view cell's bits 14..15";
  EXPECT_EQ(calls[0].level, 5);
}

TEST(MapRendererTest, BadCellTypesAndSpritesAreLoggedOncePerDraw) {
  Scene s;
  auto files = fixtures::flat_map_files(16);
  // Ten cells, x 5..14, share the bad type. They must yield one line that names the first of them
  // and carries the total, and a skipped cell must leave no draw call at all.
  for (int x = 5; x < 15; ++x) wf::set_cell_type(files, x, 20, 600);
  const testing::LogCapture log;
  s.draw(files, Scene::view(10, 20));
  EXPECT_EQ(log.count("has cell type 600, DB.DAT holds only 512; cell skipped"), 1u);
  EXPECT_EQ(log.count("cell (5, 20) has cell type 600, DB.DAT holds only 512; cell skipped (10 such cells in this draw)"),
            1u);
  EXPECT_TRUE(s.calls_of(7, 20).empty());
  const testing::LogCapture second;
  // 600 is 0x258 and lies beyond the 512 sprites. A direct call outside a map draw must log it
  // too.
  s.renderer->draw_sprite(s.fb, 600, {10, 10}, 0, {0, 0, 640, 480}, {});
  EXPECT_EQ(second.count("sprite id 0x258 does not exist; skipped (1 such sprites in this draw)"), 1u);
}

TEST(MapRendererTest, DrawSpritePlacesTheSpriteBelowItsOffsetAndClips) {
  Scene s;
  s.renderer->draw_sprite(s.fb, 70, {100, 50}, 0, {0, 0, 640, 480}, {});
  const auto sprite = fixtures::sprite(70);
  for (unsigned r = 0; r < sprite.image.height; ++r) {
    for (unsigned c = 0; c < 32; ++c) {
      const auto v = fixtures::sprite_pixel(70, c, r);
      const Point p{100 + static_cast<int>(c), 50 + sprite.y_offset + static_cast<int>(r)};
      // Pixel value 0 is transparent, so the background 255 has to show through there.
      ASSERT_EQ(s.fb.at(p), v == 0 ? 255 : v) << c << "," << r;
    }
  }
  ASSERT_EQ(s.trace.size(), 1u);
  // The trace stores the position after the y offset is added, not the one passed in.
  EXPECT_EQ(s.trace[0].at, (Point{100, 50 + sprite.y_offset}));
  s.fb.fill(255);
  // The sprite spans x 100..131 and the clip keeps 110..114. The frame was refilled first, or
  // columns from the unclipped draw would be counted.
  s.renderer->draw_sprite(s.fb, 70, {100, 50}, 0, {110, 0, 5, 480}, {});
  std::set<int> columns;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (s.fb.at({x, y}) != 255) columns.insert(x);
    }
  }
  EXPECT_EQ(*columns.begin(), 110);
  EXPECT_EQ(*columns.rbegin(), 114);
  // The mirror table draws sprite 100 as sprite 96 flipped.
  s.trace.clear();
  s.renderer->draw_sprite(s.fb, 100, {0, 0}, 0, {0, 0, 640, 480}, {});
  ASSERT_EQ(s.trace.size(), 1u);
  EXPECT_EQ(s.trace[0].id, 96);
  EXPECT_TRUE(s.trace[0].mirrored);
  // Flipped pixel for pixel, whole and clipped to an odd width from an odd column.
  const auto flipped = fixtures::sprite(96);
  ASSERT_EQ(flipped.image.width, 32u);
  // Screen column c shows source column 31 - c. Under the second clip, columns 5..17 show source
  // columns 26..14, so clipping must skip from the far end of the source row. Columns 32..39 are
  // scanned as well, to catch pixels written past the sprite.
  for (const Rect clip : {Rect{0, 0, 640, 480}, Rect{5, 0, 13, 480}}) {
    s.fb.fill(255);
    s.renderer->draw_sprite(s.fb, 100, {0, 0}, 0, clip, {});
    for (unsigned r = 0; r < flipped.image.height; ++r) {
      for (int c = 0; c < 40; ++c) {
        const bool inside = c >= clip.x && c < clip.x + clip.w && c < 32;
        const auto v = inside ? fixtures::sprite_pixel(96, static_cast<unsigned>(31 - c), r) : 0;
        ASSERT_EQ(s.fb.at({c, flipped.y_offset + static_cast<int>(r)}), v == 0 ? 255 : v) << c << "," << r;
      }
    }
  }
}

TEST(MapRendererTest, HalfSizeTerrainOnTheRowBelowGoesToOverflow) {
  Scene s;
  MapViewport v = Scene::view(10, 20);
  v.zoom = 2;
  // The area ends before y = 200, so a pixel in that row lies just outside it. Such pixels are
  // painted and also listed in overflow(), whose entries must match the frame; row 201 has to stay
  // untouched.
  v.redraw = {0, 0, 640, 200};
  s.draw(fixtures::flat_map_files(16), v);
  const auto& overflow = s.renderer->overflow();
  ASSERT_FALSE(overflow.empty());
  for (const auto& p : overflow) {
    ASSERT_EQ(p.at.y, 200);
    ASSERT_EQ(s.fb.at(p.at), p.index);
  }
  for (int x = 0; x < 640; ++x) ASSERT_EQ(s.fb.at({x, 201}), 255);
  v.redraw = {0, 0, 640, 100};
  s.draw(fixtures::flat_map_files(16), v);
  for (const auto& p : s.renderer->overflow()) ASSERT_EQ(p.at.y, 100) << "the list describes the last draw only";
}

TEST(MapRendererTest, HdCanvasReceivesEveryPixelAndHdSpritesReplaceTheirs) {
  Scene s;
  HdCanvas canvas;
  canvas.reset({0, 0, 640, 480}, 2, 255);
  s.renderer->set_hd(&canvas, nullptr);
  s.draw(fixtures::busy_map_files(), Scene::view(40, 40));
  for (int y = 0; y < 480; y += 3) {
    // At scale 2 each frame pixel owns a 2 x 2 block of the canvas. The probe takes the block's
    // lower right pixel, which a copy of single pixels would miss.
    for (int x = 0; x < 640; x += 3) ASSERT_EQ(canvas.index_at({2 * x + 1, 2 * y + 1}), s.fb.at({x, y})) << x << "," << y;
  }
  HdSpriteSet set;
  set.scale = 2;
  set.sprites.resize(512);
  const auto h = fixtures::sprite_height(70);
  // The replacement is twice as wide and high as sprite 70 and filled with 77 throughout.
  set.sprites[70] = {2, 64, 2u * h, std::vector<std::uint8_t>(64u * 2 * h, 77), {}};
  s.renderer->set_hd(&canvas, &set);
  s.renderer->draw_sprite(s.fb, 70, {100, 50}, 0, {0, 0, 640, 480}, {});
  const int top = 50 + fixtures::sprite_y_offset(70);
  EXPECT_EQ(canvas.index_at({200, 2 * top}), 77);
  // The last pixel of the replacement: column 2 * 100 + 63 and the row just above 2 * (top + h).
  // The frame buffer must still get the ordinary sprite.
  EXPECT_EQ(canvas.index_at({263, 2 * (top + h) - 1}), 77);
  EXPECT_EQ(s.fb.at({101, top}), fixtures::sprite_pixel(70, 1, 0));
}

TEST(MapRendererTest, HdSpritesAreUsedOnlyAtFullSizeAndTheirOwnScale) {
  struct Case {
    int sprite_scale;
    int zoom;
    bool hd_used;
  };
  // The canvas has scale 2 in each case. The second case fails on the set's scale and the third on
  // the zoom, and each must fall back to the frame's own pixels.
  for (const auto& c : std::vector<Case>{{2, 1, true}, {3, 1, false}, {2, 2, false}}) {
    Scene s;
    HdCanvas canvas;
    canvas.reset({0, 0, 640, 480}, 2, 255);
    HdSpriteSet set;
    set.scale = c.sprite_scale;
    set.sprites.resize(512);
    const auto k = static_cast<std::uint32_t>(c.sprite_scale);
    set.sprites[70] = {c.sprite_scale, 32 * k, 64 * k, std::vector<std::uint8_t>(std::size_t{32} * 64 * k * k, 77), {}};
    s.renderer->set_hd(&canvas, &set);
    auto files = fixtures::flat_map_files(16);
    wf::set_cell_type(files, 10, 20, 7);
    wf::set_db_sprite(files, 7, 6, 70);
    MapViewport v = Scene::view(10, 20);
    v.zoom = c.zoom;
    s.draw(files, v);
    // The checks sit inside the loop, so without this flag a cell that never drew sprite 70 would
    // pass.
    bool found = false;
    for (const auto& call : s.sprites_of(10, 20)) {
      if (call.id != 70) continue;
      found = true;
      const auto hd = canvas.index_at({2 * call.at.x, 2 * call.at.y + 1});
      EXPECT_EQ(hd == 77, c.hd_used) << c.sprite_scale << " zoom " << c.zoom;
      if (!c.hd_used) {
        EXPECT_EQ(hd, s.fb.at(call.at));
      }
    }
    EXPECT_TRUE(found);
  }
}

}  // namespace
}  // namespace vlk::render
