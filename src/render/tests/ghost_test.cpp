#include <gtest/gtest.h>

#include <vector>

#include <vlk/render/ghost.hpp>
#include <vlk/render/graphics_fixtures.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/world/fixtures.hpp>

#include "map_scene.hpp"

namespace vlk::render {
namespace {

namespace wf = world::fixtures;
using formats::Rgb;

std::vector<std::uint8_t> pixels(const Framebuffer8& fb) { return {fb.pixels().begin(), fb.pixels().end()}; }

// A 4 x 2 ghost at (10, 10): before all 1, after 2 except at (12, 10), where it stays 1.
GhostPicture small_ghost() {
  GhostPicture p;
  p.area = {10, 10, 4, 2};
  p.before = Framebuffer8({4, 2}, 1);
  p.after = Framebuffer8({4, 2}, 2);
  p.after.put({2, 0}, 1);
  return p;
}

Framebuffer8 canvas() { return Framebuffer8({32, 24}, 50); }

TEST(PaletteMixer, HalfIsSymmetricAndCachedOnce) {
  formats::Palette pal = formats::greyscale_palette();
  pal.colors[3] = {200, 0, 0};
  pal.colors[7] = {0, 0, 200};
  PaletteMixer mixer(pal);
  const std::uint8_t h = mixer.half(3, 7);
  EXPECT_EQ(mixer.cached_halves(), 1u);
  EXPECT_EQ(mixer.half(7, 3), h);
  EXPECT_EQ(mixer.cached_halves(), 1u);
  EXPECT_EQ(h, mixer.nearest(100, 0, 100));
  EXPECT_EQ(mixer.half(9, 9), 9);
  // Ties go to the lowest index: 0 and 1 are both black here.
  pal.colors[1] = {0, 0, 0};
  EXPECT_EQ(PaletteMixer(pal).nearest(0, 0, 0), 0);
  EXPECT_EQ(PaletteMixer(pal).nearest(2, 2, 2), 2);
  // 45 % of the way to red, rounded: (9 * 240 + 11 * 100 + 10) / 20 = 163, (9 * 32 + 1110) / 20 = 69.
  EXPECT_EQ(mixer.red(100), mixer.nearest(163, 69, 69));
  EXPECT_EQ(mixer.amber(100), mixer.nearest((9 * 255 + 1110) / 20, (9 * 192 + 1110) / 20, (9 * 48 + 1110) / 20));
  EXPECT_EQ(mixer.green(100), mixer.nearest((9 * 48 + 1110) / 20, (9 * 208 + 1110) / 20, (9 * 64 + 1110) / 20));
}

TEST(DrawGhost, DitheredStylesWithoutAMixer) {
  const PaintRegion everywhere({0, 0, 32, 24});
  const GhostPicture p = small_ghost();
  struct Case {
    GhostStyle style;
    std::vector<std::pair<Point, int>> want;  // -1: untouched (50)
  };
  const std::vector<Case> cases{
      {GhostStyle::place, {{{10, 10}, 2}, {{11, 10}, 50}, {{11, 11}, 2}, {{12, 10}, 50}}},
      {GhostStyle::place_refused, {{{10, 10}, 2}, {{11, 10}, 187}, {{13, 10}, 187}}},
      {GhostStyle::remove, {{{10, 10}, 50}, {{11, 10}, 183}, {{10, 11}, 183}}},
      {GhostStyle::remove_refused, {{{10, 10}, 50}, {{11, 10}, 187}}},
      {GhostStyle::place_faint, {{{10, 10}, 2}, {{11, 11}, 50}, {{10, 11}, 50}, {{11, 10}, 50}}},
      {GhostStyle::remove_ok, {{{10, 10}, 50}, {{11, 10}, 203}}},
  };
  for (const Case& c : cases) {
    Framebuffer8 fb = canvas();
    SavedPixels saved;
    draw_ghost(fb, p, c.style, nullptr, everywhere, saved);
    for (const auto& [pt, v] : c.want) {
      EXPECT_EQ(fb.at(pt), v) << static_cast<int>(c.style) << " at " << pt.x << "," << pt.y;
    }
    // (12, 11) is an odd pixel: only the styles that leave odd pixels alone keep it.
    EXPECT_EQ(fb.at({12, 11}) == 50, c.style == GhostStyle::place || c.style == GhostStyle::place_faint)
        << static_cast<int>(c.style);
    // Before and after are equal at (12, 10): never touched.
    EXPECT_EQ(fb.at({12, 10}), 50) << static_cast<int>(c.style);
    saved.restore(fb);
    EXPECT_EQ(pixels(fb), pixels(canvas()));
  }
  Framebuffer8 fb = canvas();
  SavedPixels saved;
  draw_ghost(fb, p, static_cast<GhostStyle>(6), nullptr, everywhere, saved);
  EXPECT_TRUE(saved.empty());
}

TEST(DrawGhost, MixedStylesRegionAndRestore) {
  formats::Palette pal = formats::greyscale_palette();
  PaletteMixer mixer(pal);
  const GhostPicture p = small_ghost();
  Framebuffer8 fb = canvas();
  for (std::int32_t x = 0; x < 32; ++x) fb.put({x, 10}, static_cast<std::uint8_t>(100 + x));
  const auto original = pixels(fb);
  SavedPixels saved;
  PaintRegion region({0, 0, 32, 24});
  region.cut(Rect{13, 10, 1, 1});
  draw_ghost(fb, p, GhostStyle::place, &mixer, region, saved);
  EXPECT_EQ(fb.at({10, 10}), mixer.half(2, 110));
  EXPECT_EQ(fb.at({11, 11}), mixer.half(2, 50));
  EXPECT_EQ(fb.at({13, 10}), 113);  // in the hole
  EXPECT_EQ(fb.at({12, 10}), 112);  // before and after equal
  const std::size_t written = saved.size();
  draw_ghost(fb, p, GhostStyle::remove_refused, &mixer, region, saved);
  EXPECT_EQ(fb.at({10, 11}), mixer.red(mixer.half(2, 50)));
  EXPECT_GT(saved.size(), written);
  saved.restore(fb);
  EXPECT_EQ(pixels(fb), original);
  EXPECT_TRUE(saved.empty());

  // A window opened over part of the ghost keeps its pixels.
  draw_ghost(fb, p, GhostStyle::place_faint, &mixer, region, saved);
  fb.fill_rect({9, 11, 3, 1}, 7);
  const std::vector<Rect> window{{9, 11, 3, 1}};
  saved.restore_outside(fb, window);
  EXPECT_EQ(fb.at({10, 11}), 7);
  EXPECT_EQ(fb.at({10, 10}), 110);
  EXPECT_EQ(fb.at({13, 11}), 50);
  EXPECT_TRUE(saved.empty());
}

TEST(TintPoints, InsideTheRegionOnly) {
  const std::vector<Point> points{{4, 5}, {5, 5}, {-1, 3}, {40, 3}, {20, 20}};
  PaintRegion region({0, 0, 16, 16});
  Framebuffer8 fb = canvas();
  SavedPixels saved;
  tint_points(fb, points, nullptr, region, saved, false);
  EXPECT_EQ(fb.at({4, 5}), 187);
  EXPECT_EQ(fb.at({5, 5}), 50);
  EXPECT_EQ(fb.at({20, 20}), 50);  // outside the region
  EXPECT_EQ(saved.size(), 1u);
  tint_points(fb, points, nullptr, region, saved, true);
  EXPECT_EQ(fb.at({4, 5}), 183);
  PaletteMixer mixer(formats::greyscale_palette());
  tint_points(fb, points, &mixer, region, saved, false);
  EXPECT_EQ(fb.at({5, 5}), mixer.red(50));
  saved.restore(fb);
  EXPECT_EQ(pixels(fb), pixels(canvas()));
}

// Cells of type 5, and of type 517 (the extension layer's 1 over 5) where (x + y) % 7 == 0;
// DB.DAT holds 1024 types.
world::MapFiles typed_files() {
  auto f = wf::blank_map_files();
  f.db.assign(1024 * world::kDbLevels, 0xFF);
  f.mx.assign(world::kMapCells, 0);
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 128; ++x) {
      wf::set_cell_type(f, x, y, 5);
      if ((x + y) % 7 == 0) f.mx[static_cast<std::size_t>(y) * 128 + static_cast<std::size_t>(x)] = 1;
    }
  }
  return f;
}

TEST(ChangedCells, LayersAndRecordsOfTypesAndTracks) {
  const auto base = typed_files();
  const auto data = [](const world::MapFiles& f) { return world::MapData::from_files(f, "ghost"); };
  ASSERT_EQ(data(base).cell_type(0, 0), 517u);
  ASSERT_EQ(data(base).cell_type(1, 0), 5u);
  EXPECT_TRUE(changed_cells(data(base), data(base)).empty());

  // A changed DB record marks every cell of that type and no other.
  auto db = base;
  db.db[517 * world::kDbLevels + 4] = 9;
  const auto of_517 = changed_cells(data(base), data(db));
  EXPECT_EQ(of_517.size(), static_cast<std::size_t>(std::count_if(
                               base.mx.begin(), base.mx.end(), [](std::uint8_t v) { return v == 1; })));
  for (const Point p : of_517) ASSERT_EQ((p.x + p.y) % 7, 0);
  auto db5 = base;
  db5.db[5 * world::kDbLevels] = 9;
  EXPECT_EQ(changed_cells(data(base), data(db5)).size(), 16384u - of_517.size());

  // Single layers, in index order, and the track table.
  auto layers = base;
  wf::set_height(layers, 3, 2, 7);
  layers.ma[static_cast<std::size_t>(1) * 128 + 9] = 4;
  wf::set_track_entry(layers, 100, 0, 3);
  wf::set_track_entry(layers, 5, 9, 44);
  auto tracks = layers;
  tracks.dr[44 * world::kDrLevels + 2] = 17;
  EXPECT_EQ(changed_cells(data(base), data(layers)), (std::vector<Point>{{100, 0}, {9, 1}, {3, 2}, {5, 9}}));
  EXPECT_EQ(changed_cells(data(layers), data(tracks)), (std::vector<Point>{{5, 9}}));
  // A type only the longer catalogue holds counts as changed.
  auto longer = base;
  longer.db.resize(1100 * world::kDbLevels, 0xFF);
  wf::set_cell_type(longer, 7, 7, 1050);
  auto longer_too = longer;
  longer_too.db.resize(1050 * world::kDbLevels);  // type 1050 now lies beyond the table
  EXPECT_EQ(changed_cells(data(longer_too), data(longer)), (std::vector<Point>{{7, 7}}));

  // A map shown rotated is compared cell by cell as stored.
  world::MapData turned = data(layers);
  turned.set_rotated(true);
  EXPECT_TRUE(changed_cells(data(layers), turned).empty());
  EXPECT_EQ(changed_cells(data(base), turned).size(), 4u);
}

TEST(ChangedCells, WrongLayerSizesAreLoggedAndGiveNothing) {
  auto small = wf::blank_map_files();
  small.mb.resize(1000);
  const testing::LogCapture log;
  EXPECT_TRUE(changed_cells(small, small).empty());
  EXPECT_EQ(log.count("ghost preview: map layers of 1000 / 1000 bytes, expected 16384"), 1u);
  auto bad_db = wf::blank_map_files();
  bad_db.db.resize(100);
  EXPECT_TRUE(changed_cells(bad_db, wf::blank_map_files()).empty());
  EXPECT_EQ(log.count("ghost preview: ghost preview (before)/DB.DAT"), 1u);
  auto changed = wf::blank_map_files();
  wf::set_height(changed, 4, 4, 9);
  EXPECT_EQ(changed_cells(wf::blank_map_files(), changed), (std::vector<Point>{{4, 4}}));
}

struct GhostScene {
  testing_scene::Scene scene;
  world::MapData before = fixtures::busy_map();
  world::MapData after = changed_busy();
  // The Classic map view (origin at its corner), and the source view of a magnifier of factor 2
  // over it; cell (14, 40) lies at (144, 88) in the first and at (112, 72) in the second.
  MapViewport view = viewport({32, 16}, {32, 16, 560, 432});
  MapViewport source_view = viewport({0, 0}, {0, 0, 280, 216});
  MapPaint paint = [this](Framebuffer8& fb, const world::MapData& map, const MapViewport& v) {
    scene.renderer->draw(fb, map, v, {});
  };

  static MapViewport viewport(Point origin, Rect redraw) {
    MapViewport v;
    v.cell_x = 10;
    v.cell_y = 30;
    v.origin = origin;
    v.redraw = redraw;
    return v;
  }
  // The busy map with the vertex of cell (14, 40) raised by three height units.
  static world::MapData changed_busy() {
    auto f = fixtures::busy_map_files();
    const std::uint8_t raw = world::MapData::from_files(f, "busy").height_raw(14, 40);
    wf::set_height(f, 14, 40, static_cast<std::uint8_t>(raw + 3));
    return world::MapData::from_files(f, "busy changed");
  }
  Framebuffer8 full(const world::MapData& map, const MapViewport& v) {
    Framebuffer8 fb({640, 480}, 0);
    scene.renderer->draw(fb, map, v, {});
    return fb;
  }
};

TEST(RenderGhostPicture, CutsTheChangedColumnsOutOfBothPictures) {
  GhostScene g;
  ASSERT_EQ(changed_cells(g.before, g.after), (std::vector<Point>{{14, 40}}));
  GhostPicture out;
  render_ghost_picture(out, g.before, g.after, g.view, {}, {0, 0, 640, 480}, g.paint);
  ASSERT_TRUE(out.has_picture());
  EXPECT_EQ(out.area, (Rect{144 - 32, 16, 32 + 32 + 32, 432}));
  const Framebuffer8 full_before = g.full(g.before, g.view);
  const Framebuffer8 full_after = g.full(g.after, g.view);
  std::size_t differing = 0;
  for (std::int32_t y = 0; y < out.area.h; ++y) {
    for (std::int32_t x = 0; x < out.area.w; ++x) {
      const Point c{out.area.x + x, out.area.y + y};
      ASSERT_EQ(out.before.at({x, y}), full_before.at(c)) << c.x << "," << c.y;
      ASSERT_EQ(out.after.at({x, y}), full_after.at(c)) << c.x << "," << c.y;
      differing += out.before.at({x, y}) != out.after.at({x, y});
    }
  }
  EXPECT_GT(differing, 0u);

  render_ghost_picture(out, g.before, g.after, g.view, {}, {120, 100, 50, 50}, g.paint);
  EXPECT_EQ(out.area, (Rect{120, 100, 50, 50}));
  EXPECT_EQ(out.before.size(), (Size{50, 50}));
  render_ghost_picture(out, g.before, g.after, g.view, {}, {300, 100, 50, 50}, g.paint);  // beside it
  EXPECT_FALSE(out.has_picture());
  render_ghost_picture(out, g.before, g.before, g.view, {}, {0, 0, 640, 480}, g.paint);
  EXPECT_FALSE(out.has_picture());
  render_ghost_picture(out, g.before, g.after, g.view, {}, {0, 0, 640, 480}, {});
  EXPECT_FALSE(out.has_picture());
}

TEST(RenderGhostPicture, MagnifiedAreaMapsBackToTheSource) {
  GhostScene g;
  const Magnifier m{{32, 16, 560, 432}, 2};
  GhostPicture out;
  render_ghost_picture(out, g.before, g.after, g.source_view, m, {0, 0, 640, 480}, g.paint);
  EXPECT_EQ(out.area, (Rect{32 + 2 * (112 - 32), 16, 2 * 96, 432}));
  const Framebuffer8 full_after = g.full(g.after, g.source_view);
  for (const Point c : {Point{192, 16}, Point{250, 240}, Point{383, 447}}) {
    const Point s = m.to_source(c);
    EXPECT_EQ(out.after.at({c.x - out.area.x, c.y - out.area.y}), full_after.at(s)) << c.x << "," << c.y;
  }
  // Drawn over a canvas and taken away again, the canvas is as it was.
  Framebuffer8 fb({640, 480}, 0);
  for (std::size_t i = 0; i < fb.pixels().size(); ++i) fb.pixels()[i] = static_cast<std::uint8_t>(i * 31);
  const auto original = pixels(fb);
  SavedPixels saved;
  PaletteMixer mixer(fixtures::palette());
  draw_ghost(fb, out, GhostStyle::place, &mixer, PaintRegion({0, 0, 640, 480}), saved);
  EXPECT_FALSE(saved.empty());
  EXPECT_NE(pixels(fb), original);
  saved.restore(fb);
  EXPECT_EQ(pixels(fb), original);
}

}  // namespace
}  // namespace vlk::render
