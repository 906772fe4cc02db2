#include <vlk/app/tools/ghost.hpp>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/app/windows/map_preview.hpp>
#include <vlk/render/camera.hpp>
#include <vlk/render/ghost.hpp>
#include <vlk/sim/city_fixtures.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/world/fixtures.hpp>
#include <vlk/world/map_data.hpp>

#include "../windows/test_context.hpp"

namespace vlk::app::tools {
namespace {

using render::GhostStyle;
using render::Point;
using render::Rect;
using sim::cmd::Reason;
using vlk::testing::LogCapture;

// The map layers of a network as the map files of a map folder.
world::MapFiles files_of(const sim::transport::MapLayers& map) {
  world::MapFiles f;
  f.mb = map.mb;
  f.mh = map.mh;
  f.ma = map.ma;
  f.db = map.db;
  f.dr = map.dr;
  for (const std::uint16_t w : map.mr) {
    f.mr.push_back(static_cast<std::uint8_t>(w & 0xFF));
    f.mr.push_back(static_cast<std::uint8_t>(w >> 8));
  }
  for (const std::uint16_t w : map.dc) {
    f.dc.push_back(static_cast<std::uint8_t>(w & 0xFF));
    f.dc.push_back(static_cast<std::uint8_t>(w >> 8));
  }
  f.av.assign(7168, 0);
  return f;
}

// A picture of `area` whose after pixels differ from the before pixels on every other pixel.
MapPreview picture(Rect area, Reason reason) {
  MapPreview p;
  p.area = area;
  p.before = render::Framebuffer8({area.w, area.h}, 40);
  p.after = render::Framebuffer8({area.w, area.h}, 40);
  for (std::int32_t y = 0; y < area.h; ++y) {
    for (std::int32_t x = 0; x < area.w; x += 2) p.after.put({x, y}, static_cast<std::uint8_t>(100 + x));
  }
  p.result.reason = reason;
  p.result.index = 0;
  return p;
}

// A context with canned map previews (paid and free), and, when a town is given, network previews
// that run the change on a copy of the town's network and report an area where the map changed.
class GhostContext : public test::BareContext {
 public:
  explicit GhostContext(ui::Desktop* desktop = nullptr, sim::fixtures::Town* town = nullptr)
      : BareContext(desktop), town_(town) {}

  bool ghost_preview() override { return ghost; }
  std::optional<MapPreview> preview_map(const sim::cmd::Command&, bool free, Rect) override {
    asked_free.push_back(free);
    return free ? free_preview : paid_preview;
  }
  std::optional<MapPreview> preview_network(const NetworkChange& change, Rect) override {
    if (town_ == nullptr) return std::nullopt;
    sim::transport::Network copy = town_->net;
    change(copy);
    const std::vector<Point> cells = render::changed_cells(files_of(town_->net.map), files_of(copy.map));
    MapPreview p;
    p.result.reason = Reason::none;
    if (!cells.empty()) p = picture({cells.front().x, cells.front().y, 2, 2}, Reason::none);
    p.result.index = -1;
    return p;
  }
  const sim::city::City* city_model() override { return town_ ? &town_->city : nullptr; }
  const sim::GameState* game_state() override { return town_ ? &town_->state : nullptr; }
  std::vector<Rect> ui_overlay_rects() override { return overlays; }
  const formats::Palette* screen_palette() override { return palette ? &*palette : nullptr; }

  bool ghost = true;
  std::optional<MapPreview> paid_preview;
  std::optional<MapPreview> free_preview;
  std::vector<bool> asked_free;
  std::vector<Rect> overlays;
  std::optional<formats::Palette> palette;

 private:
  sim::fixtures::Town* town_;
};

const Rect kClip{32, 16, 448, 432};
const std::vector<Point> kFootprint{{40, 20}, {10, 20}, {479, 447}, {480, 100}, {100, 448}, {32, 16}};
const std::vector<Point> kFootprintInside{{40, 20}, {479, 447}, {32, 16}};

sim::cmd::BuildingPlace place_at(int x, int ys) {
  sim::cmd::BuildingPlace c;
  c.tool = 12;
  c.x = x;
  c.ys = ys;
  return c;
}

TEST(GhostPlan, NoPlanWithThePreviewOffOrWithoutAPreview) {
  GhostContext ctx;
  ctx.paid_preview = picture({50, 50, 4, 4}, Reason::none);
  ctx.ghost = false;
  EXPECT_FALSE(plan_ghost(ctx, place_at(1, 1), false, kFootprint, kClip));
  EXPECT_TRUE(ctx.asked_free.empty());
  ctx.ghost = true;
  ctx.paid_preview.reset();
  EXPECT_FALSE(plan_ghost(ctx, place_at(1, 1), false, kFootprint, kClip));
  // The interface's default gives no preview at all.
  test::BareContext bare;
  EXPECT_FALSE(plan_ghost(bare, place_at(1, 1), false, kFootprint, kClip));
}

TEST(GhostPlan, StylesAndPicturesOfPlacementsAndRemovals) {
  const MapPreview paid = picture({50, 60, 4, 4}, Reason::none);
  const MapPreview free = picture({70, 80, 6, 2}, Reason::none);
  struct Case {
    std::string name;
    bool remove;
    Reason paid_reason;
    std::optional<MapPreview> free;
    GhostStyle style;
    Rect area;  // of the plan's picture; empty: tinted footprint
    std::vector<bool> asked_free;
  };
  MapPreview free_refused = free;
  free_refused.result.reason = Reason::no_cash;
  MapPreview free_empty = free;
  free_empty.area = {70, 80, 0, 3};
  const std::vector<Case> cases{
      {"accepted", false, Reason::none, free, GhostStyle::place, paid.area, {false}},
      {"accepted removal", true, Reason::none, free, GhostStyle::remove, paid.area, {false}},
      {"refused, free accepted", false, Reason::no_cash, free, GhostStyle::place_refused, free.area, {false, true}},
      {"refused removal", true, Reason::no_cash, free, GhostStyle::remove_refused, free.area, {false, true}},
      {"refused, free refused", false, Reason::no_cash, free_refused, GhostStyle::place_refused, {}, {false, true}},
      {"refused, free empty", false, Reason::no_cash, free_empty, GhostStyle::place_refused, {}, {false, true}},
      {"refused, no free", true, Reason::no_cash, std::nullopt, GhostStyle::remove_refused, {}, {false, true}},
  };
  for (const Case& c : cases) {
    GhostContext ctx;
    ctx.paid_preview = paid;
    ctx.paid_preview->result.reason = c.paid_reason;
    ctx.free_preview = c.free;
    const auto plan = plan_ghost(ctx, place_at(5, 6), c.remove, kFootprint, kClip);
    ASSERT_TRUE(plan) << c.name;
    EXPECT_EQ(plan->style, c.style) << c.name;
    EXPECT_EQ(plan->preview.area, c.area) << c.name;
    EXPECT_EQ(plan->clip, kClip) << c.name;
    EXPECT_TRUE(plan->warn.empty()) << c.name;
    EXPECT_EQ(ctx.asked_free, c.asked_free) << c.name;
    if (c.area.empty()) {
      EXPECT_EQ(plan->tint, kFootprintInside) << c.name;
      EXPECT_EQ(plan->preview.result.index, -1) << c.name;
    } else {
      EXPECT_TRUE(plan->tint.empty()) << c.name;
      EXPECT_EQ(plan->preview.after.at({0, 0}), 100) << c.name;
    }
  }
}

TEST(GhostPlan, ReservationsAreFaintOrRefusedAndTintedWithoutASketch) {
  for (const Reason reason : {Reason::none, Reason::no_cash}) {
    GhostContext ctx;  // no game model: the sketch fails
    ctx.paid_preview = picture({50, 60, 4, 4}, reason);
    ctx.free_preview = picture({70, 80, 6, 2}, Reason::none);
    sim::cmd::BuildingReserve reserve;
    const auto plan = plan_ghost(ctx, reserve, false, kFootprint, kClip);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->style, reason == Reason::none ? GhostStyle::place_faint : GhostStyle::place_refused);
    EXPECT_TRUE(plan->preview.area.empty());
    EXPECT_EQ(plan->tint, kFootprintInside);
    EXPECT_EQ(ctx.asked_free, std::vector<bool>{false});  // reservations never ask for the free picture
    // A footprint wholly outside the view: neither picture nor tint.
    const auto outside = plan_ghost(ctx, reserve, false, {{0, 0}, {600, 470}}, kClip);
    ASSERT_TRUE(outside);
    EXPECT_TRUE(outside->preview.area.empty());
    EXPECT_TRUE(outside->tint.empty());
  }
}

// The fixture town's hotel site: screen cell (40, 40) at level 3 is the free map cell (40, 46).
sim::cmd::BuildingPlace hotel(int view_level = 3) {
  sim::cmd::BuildingPlace c;
  c.tool = 12;
  c.variant = 0;
  c.x = 40;
  c.ys = 40;
  c.view_level = view_level;
  return c;
}

TEST(BuildingSketchPreview, FreeSiteGivesAPictureAndAnOccupiedOneNone) {
  sim::fixtures::BuildingSite site;
  GhostContext ctx(nullptr, &site);
  const auto map_before = site.net.map;
  const auto preview = building_sketch_preview(ctx, hotel(), kClip);
  ASSERT_TRUE(preview);
  EXPECT_GE(preview->area.w, 1);
  EXPECT_GE(preview->area.h, 1);
  EXPECT_EQ(preview->area.x, 40);       // the first changed cell
  EXPECT_EQ(site.net.map, map_before);  // the live game is untouched

  // A reservation and a replacement are sketched the same way; a removal is not.
  sim::cmd::BuildingReserve reserve;
  reserve.tool = 12;
  reserve.x = 40;
  reserve.ys = 40;
  EXPECT_TRUE(building_sketch_preview(ctx, reserve, kClip));
  EXPECT_FALSE(building_sketch_preview(ctx, sim::cmd::BuildingRemove{}, kClip));

  // A refused placement still shows the sketch when no free picture comes.
  ctx.paid_preview = picture({50, 60, 4, 4}, Reason::no_cash);
  const auto plan = plan_ghost(ctx, hotel(), false, kFootprint, kClip);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->style, GhostStyle::place_refused);
  EXPECT_EQ(plan->preview.area.x, 40);
  EXPECT_TRUE(plan->tint.empty());

  // Track on the site: the sketch is refused.
  site.net.map.set_track_sprite(40, 46, 3, 0x41);
  const test::AppLogLevel trace("trace");
  const LogCapture log;
  EXPECT_FALSE(building_sketch_preview(ctx, hotel(), kClip));
  EXPECT_EQ(log.count("ghost preview: no sketch of " + sim::cmd::to_string(hotel()) + " (refused)"), 1u);
  // Without a game model there is nothing to sketch.
  GhostContext bare;
  EXPECT_FALSE(building_sketch_preview(bare, hotel(), kClip));
}

std::vector<std::uint8_t> differences(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  std::vector<std::uint8_t> d(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) d[i] = a[i] != b[i] ? 1 : 0;
  return d;
}

TEST(GhostOverlay, PaintsOnceAndLiftsBackOutsideTheInterface) {
  test::Screen screen;
  GhostContext ctx(&screen.desktop);
  const auto original = screen.pixels();
  GhostPlan plan;
  plan.preview = picture({100, 100, 40, 30}, Reason::none);
  plan.style = GhostStyle::place_refused;
  plan.tint = {{300, 300}, {301, 300}};  // without a mixer, tints dither on odd x + y
  plan.warn = {{311, 300}};
  plan.clip = kClip;
  plan.exclude = {120, 100, 10, 30};
  GhostOverlay overlay;
  overlay.paint_picture(ctx);  // no plan: nothing
  EXPECT_EQ(screen.pixels(), original);
  overlay.set(plan);
  overlay.paint_picture(ctx);
  ASSERT_TRUE(overlay.painted());
  const auto painted = screen.pixels();
  const auto changed = differences(original, painted);
  const auto at = [](const std::vector<std::uint8_t>& p, Point q) {
    return p[static_cast<std::size_t>(q.y * 640 + q.x)];
  };
  EXPECT_EQ(at(changed, {301, 300}), 1);
  EXPECT_EQ(at(changed, {300, 300}), 0);
  EXPECT_EQ(at(changed, {311, 300}), 1);
  EXPECT_EQ(at(changed, {100, 100}), 1);
  EXPECT_EQ(at(changed, {101, 100}), 0);  // before and after are equal there
  for (std::int32_t y = 100; y < 130; ++y) {
    for (std::int32_t x = 120; x < 130; ++x) ASSERT_EQ(at(changed, {x, y}), 0) << x << "," << y;  // excluded
  }
  overlay.paint_picture(ctx);  // painting twice paints once
  EXPECT_EQ(screen.pixels(), painted);

  // The interface redraws a rectangle over part of the picture; lifting leaves it alone.
  const Rect panel{96, 96, 12, 12};
  ctx.overlays = {panel};
  screen.fb.fill_rect(panel, 7);
  overlay.lift_picture(ctx);
  EXPECT_FALSE(overlay.painted());
  const auto lifted = screen.pixels();
  for (std::int32_t y = 0; y < 480; ++y) {
    for (std::int32_t x = 0; x < 640; ++x) {
      const std::uint8_t want = panel.contains({x, y}) ? 7 : at(original, {x, y});
      ASSERT_EQ(at(lifted, {x, y}), want) << x << "," << y;
    }
  }
  // Lifting again changes nothing; the plan stays and paints again.
  overlay.lift_picture(ctx);
  EXPECT_EQ(screen.pixels(), lifted);
  overlay.paint_picture(ctx);
  EXPECT_TRUE(overlay.painted());
  // Forgetting drops plan and pixels without touching the screen.
  const auto again = screen.pixels();
  overlay.forget();
  EXPECT_FALSE(overlay.plan());
  EXPECT_FALSE(overlay.painted());
  overlay.lift_picture(ctx);
  EXPECT_EQ(screen.pixels(), again);
}

TEST(GhostOverlay, PaintRegionLeavesOutTheInterface) {
  GhostContext ctx;
  ctx.overlays = {{0, 0, 640, 40}, {400, 0, 100, 480}};
  const render::PaintRegion region = map_paint_region(ctx, kClip, {32, 16, 100, 100});
  EXPECT_FALSE(region.contains({50, 50}));    // the exclude rectangle
  EXPECT_FALSE(region.contains({200, 30}));   // the top bar
  EXPECT_FALSE(region.contains({450, 200}));  // the right panel
  EXPECT_FALSE(region.contains({20, 200}));   // outside the clip
  EXPECT_TRUE(region.contains({200, 200}));
}

TEST(GhostOverlay, MixerIsRebuiltOnlyWhenThePaletteChanges) {
  GhostContext ctx;
  GhostOverlay overlay;
  EXPECT_EQ(overlay.mixer(ctx), nullptr);
  formats::Palette palette;
  for (std::size_t i = 0; i < 256; ++i) {
    palette.colors[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                         static_cast<std::uint8_t>(i / 2)};
  }
  ctx.palette = palette;
  render::PaletteMixer* mixer = overlay.mixer(ctx);
  ASSERT_NE(mixer, nullptr);
  (void)mixer->half(1, 200);
  ASSERT_EQ(mixer->cached_halves(), 1u);
  // The same palette again (a fresh copy): the mixer and its cache stay.
  ctx.palette = palette;
  EXPECT_EQ(overlay.mixer(ctx)->cached_halves(), 1u);
  // The last entry changes: a new mixer.
  ctx.palette->colors[255].r = 254;
  EXPECT_EQ(overlay.mixer(ctx)->cached_halves(), 0u);
  ctx.palette.reset();
  EXPECT_EQ(overlay.mixer(ctx), nullptr);
}

TEST(MapPreviewRendering, PictureOfTheChangeKeepsTheResult) {
  namespace wf = world::fixtures;
  const world::MapData before = world::MapData::from_files(wf::blank_map_files(), "before");
  auto changed = wf::blank_map_files();
  wf::set_height(changed, 10, 20, 8);
  const world::MapData after = world::MapData::from_files(changed, "after");
  const render::MapViewport viewport = render::make_viewport(render::Camera{}, {0, 0, 640, 480}, 0, 1, false);
  // Paints the whole view in a colour of the map's height at (10, 20).
  const render::MapPaint paint = [](render::Framebuffer8& fb, const world::MapData& map, const render::MapViewport&) {
    fb.fill(static_cast<std::uint8_t>(map.files().mh[20 * 128 + 10] + 1));
  };
  MapPreview preview;
  preview.result.reason = Reason::no_cash;
  preview.result.price = 1234;
  render_preview(preview, before, after, viewport, {}, {0, 0, 640, 480}, paint);
  EXPECT_FALSE(preview.area.empty());
  EXPECT_NE(preview.before.at({0, 0}), preview.after.at({0, 0}));
  EXPECT_EQ(preview.result.reason, Reason::no_cash);
  EXPECT_EQ(preview.result.price, 1234);
  render_preview(preview, before, before, viewport, {}, {0, 0, 640, 480}, paint);
  EXPECT_TRUE(preview.area.empty());
}

TEST(SystemHits, WholeScreenCoversTheFrameBuffer) {
  test::Screen screen;
  test::BareContext ctx(&screen.desktop);
  const ui::HitTable table = sysui::whole_screen(ctx);
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0], ui::make_box(1, 1, 0, 0, 639, 479, 0));
  EXPECT_EQ(table[1], ui::HitEntry{});
  const std::array<const ui::HitTable*, 1> tables{&table};
  EXPECT_EQ(ui::hit_test(tables, {639, 479}, {0, 0})->id, 1);
}

}  // namespace
}  // namespace vlk::app::tools
