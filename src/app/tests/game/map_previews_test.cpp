#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <vector>

#include <vlk/app/app_fixtures.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/core/sha256.hpp>
#include <vlk/render/satellite.hpp>
#include <vlk/sim/city/footprints.hpp>
#include <vlk/sim/city/reservations.hpp>
#include <vlk/sim/game_fixtures.hpp>
#include <vlk/sim/simulation.hpp>
#include <vlk/sim/transport_fixtures.hpp>

#include "game_kit.hpp"

namespace vlk::app {
namespace {

using game_kit::GameDriver;

constexpr render::Rect kWhole{0, 0, 4096, 4096};

// A game on the map screen with the map windows laid out (the screen itself is not drawn).
struct LaidOut : GameDriver {
  LaidOut() { app().relayout_map_windows(); }
};

// SHA-256 over the running game's state, records, map and city (with its reservation list).
Sha256Digest game_digest(GameSession& s) {
  Sha256 h;
  for (const std::vector<std::uint8_t>& part :
       {sim::fixtures::dump_state(s.state()), sim::fixtures::dump_records(*s.network()),
        sim::fixtures::dump_map(s.network()->map), sim::fixtures::dump_city(*s.city())}) {
    h.update(part);
  }
  return h.finish();
}

// Open ground at level 3 around (100, 100) in the running game, with the player's own land west
// of x 92 and money to build; the screen cell (100, 94) lies on it.
struct Site {
  std::int32_t level = 3;
  std::int32_t x = 100;
  std::int32_t ys = 94;
};
Site open_ground(GameSession& s) {
  sim::transport::Network& net = *s.network();
  net.tables.set_u8(sim::fixtures::kOccupancyTable + sim::fixtures::cell::kGrass, 128);
  for (int y = 80; y <= 120; ++y) {
    for (int x = 80; x <= 120; ++x) {
      EXPECT_TRUE(net.map.set_cell_sprite(x, y, 3, x <= 91 ? sim::city::kOwnLand : sim::fixtures::cell::kGrass));
    }
  }
  s.state().cash = 80'000'000;
  return {};
}

sim::cmd::Command track_at(const Site& at) { return sim::cmd::TrackDrag{0, 0, at.x, at.ys, at.level, 0, 3, 6, 0, -1}; }

TEST(AppMapPreview, EmptyOffTheMapScreenAndWithoutAGame) {
  fixtures::AppDriver d(game_kit::quiet_settings(), {640, 480}, game_kit::with_maps());
  d.frame();
  WindowContext& title = d.app().window_context();
  EXPECT_FALSE(title.preview_map(sim::cmd::LoanTake{10000, 1}, false, kWhole).has_value());
  EXPECT_FALSE(title.preview_network([](sim::transport::Network&) {}, kWhole).has_value());
  EXPECT_FALSE(title.reservation_preview(kWhole).has_value());

  GameDriver g;
  ASSERT_TRUE(g.started);
  GameAppAccess::screen(g.app()) = Screen::title;
  EXPECT_FALSE(g.app().window_context().preview_map(track_at(open_ground(g.session())), false, kWhole).has_value());
}

TEST(AppMapPreview, CommandsRunOnACopyAndCarryTheirOutcome) {
  LaidOut g;
  ASSERT_TRUE(g.started);
  GameSession& s = g.session();
  WindowContext& ctx = g.app().window_context();
  const Site at = open_ground(s);
  ctx.centre_map(at.x, at.ys + 2 * at.level, at.level);
  const Sha256Digest before = game_digest(s);

  const sim::cmd::Command track = track_at(at);
  const std::optional<MapPreview> built = ctx.preview_map(track, false, kWhole);
  ASSERT_TRUE(built.has_value());
  EXPECT_EQ(built->result, s.simulation().check(track, false));
  EXPECT_EQ(built->result.reason, sim::cmd::Reason::none);
  EXPECT_TRUE(built->has_picture());
  EXPECT_EQ(built->before.size(), built->after.size());

  // A command the rules refuse still answers a preview, with its reason.
  const sim::cmd::Command loan = sim::cmd::LoanTake{2'000'000'000, 1};
  const std::optional<MapPreview> refused = ctx.preview_map(loan, false, kWhole);
  ASSERT_TRUE(refused.has_value());
  EXPECT_NE(refused->result.reason, sim::cmd::Reason::none);
  EXPECT_EQ(refused->result, s.simulation().check(loan, false));

  EXPECT_EQ(game_digest(s), before);
  EXPECT_TRUE(s.simulation().journal().empty());
}

TEST(AppMapPreview, NetworkChangesRunOnACopy) {
  LaidOut g;
  ASSERT_TRUE(g.started);
  GameSession& s = g.session();
  WindowContext& ctx = g.app().window_context();
  const Site at = open_ground(s);
  const Sha256Digest before = game_digest(s);

  const std::optional<MapPreview> same = ctx.preview_network([](sim::transport::Network&) {}, kWhole);
  ASSERT_TRUE(same.has_value());
  EXPECT_EQ(same->result.index, -1);
  EXPECT_FALSE(same->has_picture());
  EXPECT_TRUE(std::ranges::equal(same->before.pixels(), same->after.pixels()));

  ctx.centre_map(at.x, at.ys + 2 * at.level, at.level);
  const std::optional<MapPreview> changed = ctx.preview_network(
      [&](sim::transport::Network& net) { net.map.set_track_sprite(at.x, at.ys + 2 * at.level, at.level, 0x41); },
      kWhole);
  ASSERT_TRUE(changed.has_value());
  EXPECT_TRUE(changed->has_picture());
  EXPECT_EQ(game_digest(s), before);
}

TEST(AppMapPreview, ReservationsAreSketchedOnATrial) {
  LaidOut g;
  ASSERT_TRUE(g.started);
  GameSession& s = g.session();
  WindowContext& ctx = g.app().window_context();
  EXPECT_FALSE(ctx.reservation_preview(kWhole).has_value());

  const Site at = open_ground(s);
  sim::city::BuildingRequest req;
  req.tool = 10;
  req.x = 88;
  req.ys = at.ys;
  req.view_level = at.level;
  const sim::city::BuildingResult reserved = sim::city::reserve_building(*s.city(), s.state(), req, true);
  ASSERT_TRUE(reserved.ok()) << reserved.code;
  const std::vector<sim::city::Reservation> list = s.city()->state.reservations;
  ctx.centre_map(req.x, req.ys + 2 * at.level, at.level);
  const Sha256Digest before = game_digest(s);

  const std::optional<MapPreview> p = ctx.reservation_preview(kWhole);
  ASSERT_TRUE(p.has_value());
  EXPECT_TRUE(p->has_picture());
  EXPECT_EQ(s.city()->state.reservations, list);
  EXPECT_EQ(game_digest(s), before);
}

// Track built with a tool changes the overview colours of its cells; the overview map in the
// panel shows the map as it is in the next frame, nothing waits for a save and load.
TEST(AppMapDrawing, OverviewShowsNewTrackInTheNextFrame) {
  // Every sprite with an overview colour of its own, the track's among them (the fixture tables
  // leave most at 0); put back at the end.
  auto& colours = const_cast<world::SatelliteTables&>(session_kit::tables().satellite).colour;
  struct Restore {
    std::array<std::uint8_t, 256>& table;
    std::array<std::uint8_t, 256> kept;
    ~Restore() { table = kept; }
  } restore{colours, colours};
  for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = static_cast<std::uint8_t>(16 + i % 200);
  GameDriver g;
  ASSERT_TRUE(g.started);
  GameSession& s = g.session();
  const Site at = open_ground(s);
  GameAppAccess::full_redraw_flag(g.app()) = true;
  g.d.frames(2);
  ASSERT_TRUE(g.app().overviews_current());
  const render::SatelliteMap sat(session_kit::tables().satellite);
  const std::uint8_t was = sat.cell_colour(s.map_data(), at.x, at.ys + 2 * at.level);
  ASSERT_EQ(g.app().window_context().issue(track_at(at)).reason, sim::cmd::Reason::none);
  ASSERT_NE(sat.cell_colour(s.map_data(), at.x, at.ys + 2 * at.level), was) << "the track changes the overview";
  g.d.frame();
  EXPECT_TRUE(g.app().overviews_current());
}

TEST(AppMapDrawing, RenderAndMapPreviewNeedAGame) {
  fixtures::AppDriver d(game_kit::quiet_settings(), {640, 480}, game_kit::with_maps());
  d.frame();
  render::Framebuffer8 fb({64, 64}, 0);
  EXPECT_FALSE(d.app().window_context().render_map(fb, render::MapViewport{}, render::MapViewState{}));

  GameDriver g;
  ASSERT_TRUE(g.started);
  fixtures::RecordingPainter& painter = g.d.kit().painter;
  painter.clear();
  const render::MapViewport v{.cell_x = 3, .cell_y = 4, .origin = {0, 0}, .redraw = {0, 0, 64, 64}};
  EXPECT_TRUE(g.app().window_context().render_map(fb, v, render::MapViewState{}));
  ASSERT_EQ(painter.viewports().size(), 1u);
  EXPECT_EQ(painter.viewports()[0], v);

  painter.clear();
  const render::Rect box{40, 50, 120, 80};
  g.app().window_context().draw_map_preview(box, {12, 34}, {5, 6});
  ASSERT_EQ(painter.viewports().size(), 1u);
  const render::MapViewport& drawn = painter.viewports()[0];
  EXPECT_EQ(drawn.cell_x, 12);
  EXPECT_EQ(drawn.cell_y, 34);
  EXPECT_EQ(drawn.origin, (render::Point{37, 22}));
  EXPECT_EQ(drawn.redraw, box);
  EXPECT_EQ(drawn.deepest_level, 15);
  EXPECT_TRUE(drawn.portal_tunnels);
  EXPECT_FALSE(drawn.world_edge);
}

TEST(AppMapDrawing, OverviewStaggersOddRowsAndStaysInItsRectangle) {
  GameDriver g;
  ASSERT_TRUE(g.started);
  const render::Framebuffer8& canvas = g.app().framebuffer();
  const render::SatelliteMap sat(session_kit::tables().satellite);
  const world::MapData map = g.session().map_data();
  const auto cell = [&](int column, int row) -> std::uint8_t {
    return column < 128 ? sat.cell_colour(map, column, row) : 195;
  };
  const render::Rect full{10, 20, 128, 121};
  const_cast<render::Framebuffer8&>(canvas).fill(7);
  g.app().window_context().draw_overview(full, 100);
  // Even map row 6: two pixels a column; columns 128 and up are 195.
  for (int i = 0; i < 28; ++i) EXPECT_EQ(canvas.at({10 + i, 20}), cell(100 + i / 2, 6)) << i;
  for (int i = 56; i < 128; ++i) EXPECT_EQ(canvas.at({10 + i, 20}), 195) << i;
  // Odd map row 7: shifted one pixel right; the first pixel carries the last colour of the
  // previous odd row (0 before the first).
  EXPECT_EQ(canvas.at({10, 21}), 0);
  for (int i = 1; i < 28; ++i) EXPECT_EQ(canvas.at({10 + i, 21}), cell(100 + (i - 1) / 2, 7)) << i;
  EXPECT_EQ(canvas.at({10, 23}), 195);  // row 9 takes column 163 of row 7
  EXPECT_EQ(canvas.at({10 + 128, 20}), 7);
  EXPECT_EQ(canvas.at({10, 20 + 121}), 7);

  // A smaller rectangle keeps the same pixels inside and writes nothing outside.
  const render::Framebuffer8 whole = canvas;
  const render::Rect small{10, 20, 41, 30};
  const_cast<render::Framebuffer8&>(canvas).fill(7);
  g.app().window_context().draw_overview(small, 100);
  for (int y = 0; y < canvas.h(); ++y) {
    for (int x = 0; x < canvas.w(); ++x) {
      const bool inside = x >= small.x && x < small.x + small.w && y >= small.y && y < small.y + small.h;
      ASSERT_EQ(canvas.at({x, y}), inside ? whole.at({x, y}) : 7) << x << "," << y;
    }
  }
}

TEST(AppMapDrawing, PaintMapRedrawsTheBottomBarAndTheExtraViews) {
  LaidOut g;
  ASSERT_TRUE(g.started);
  GameApp& app = g.app();
  ui::Desktop& desk = *GameAppAccess::desktop(app);
  // As on a wide canvas, the main view reaches under the bottom bar.
  ui::MapScreenLayout& l = GameAppAccess::layout(app);
  l.map_view.h = l.screen.h - l.map_view.y;
  render::Framebuffer8& canvas = const_cast<render::Framebuffer8&>(app.framebuffer());
  // The rows of the bottom bar.
  const auto bottom_rows = [&] {
    const std::span<const std::uint8_t> all = canvas.pixels();
    return std::vector<std::uint8_t>(all.begin() + std::ptrdiff_t{l.bottom_row.y} * canvas.w(), all.end());
  };
  canvas.fill(0);
  ui::draw_bottom_bar(desk, l);
  const std::vector<std::uint8_t> bar = bottom_rows();
  ASSERT_FALSE(std::ranges::all_of(bar, [](std::uint8_t p) { return p == 0; }));

  // A clip above the bottom row leaves the bar alone.
  canvas.fill(0);
  app.window_context().paint_map({l.map_view.x, l.map_view.y, 40, 40});
  EXPECT_TRUE(std::ranges::all_of(bottom_rows(), [](std::uint8_t p) { return p == 0; }));
  // A clip over the bottom row's part of the map view draws the bar again.
  app.window_context().paint_map({l.map_view.x, l.bottom_row.y, 40, l.bottom_row.h});
  EXPECT_EQ(bottom_rows(), bar);

  // With two views the second one is painted inside the clip.
  GameAppAccess::dual(app) = true;
  app.relayout_map_windows();
  fixtures::RecordingPainter& painter = g.d.kit().painter;
  painter.clear();
  const render::Rect second = app.window_rect(1);
  const render::Rect clip{second.x + 8, second.y + 8, 50, 40};
  app.window_context().paint_map(clip);
  ASSERT_EQ(painter.viewports().size(), 1u);
  render::MapViewport expected = app.window_viewport(1);
  expected.redraw = clip;
  EXPECT_EQ(painter.viewports()[0], expected);
}

}  // namespace
}  // namespace vlk::app
