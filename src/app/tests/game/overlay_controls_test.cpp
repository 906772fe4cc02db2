/*
 * Starts a fixture game for each test and calls the map overlay's methods directly, without
 * running frames, so an effect seen after a call comes from that call. Setting a kind computes a
 * view's grid, or copies the other view's, and marks the map for painting; the button and the
 * legend are then drawn from the overlay's state into the canvas, whose pixels the tests read.
 * Pointer, window mode and saved ground are put in place through GameAppAccess before the call
 * that reads them. Where the paint mark is checked, it is cleared beforehand.
 */
#include <algorithm>
#include <cstdint>
#include <optional>

#include <gtest/gtest.h>

#include <vlk/app/map_overlay.hpp>
#include <vlk/render/magnifier.hpp>
#include <vlk/render/picking.hpp>
#include <vlk/sim/transport/network.hpp>
#include <vlk/testing/support.hpp>

#include "game_kit.hpp"

namespace vlk::app {
namespace {

using game_kit::english;
using game_kit::GameDriver;
using render::OverlayKind;
using render::Point;
using render::Rect;

// A game on the map screen with its map windows laid out (the map screen's painting does that).
struct Game : GameDriver {
  // A game that did not start is not laid out, so a test has to assert `started` before it uses a
  // window or button rectangle.
  explicit Game(const Settings& settings) : GameDriver(settings) {
    if (started) app().relayout_map_windows();
  }
};

// Sets only the position. The legend or the picked station follows when the test next calls the
// method that reads the pointer.
void point_at(GameApp& app, Point p) { GameAppAccess::desktop(app)->input().set_position(p); }

// Offsets 7 and 8 are the middle of a 15 by 17 rectangle, the 255 pixels the button test counts as
// saved ground.
Point button_centre(const GameApp& app, int window) {
  const Rect b = app.overlay_button_rect(window);
  return {b.x + 7, b.y + 8};
}

TEST(OverlayCycle, ClassicCanvasOnlyLogsAndChangesNothing) {
  Game g(english(true));
  ASSERT_TRUE(g.started);
  const testing::LogSetting levels("app=debug", log::Level::debug);
  const testing::LogCapture log;
  g.app().cycle_overlay(0);
  EXPECT_EQ(log.count("map overlay not changed (classic true, screen 1, game true)"), 1u);
  EXPECT_EQ(log.count("map overlay of view"), 0u);
  EXPECT_FALSE(g.app().overlay_allowed());
  EXPECT_EQ(g.app().overlay(0).kind(), OverlayKind::none);
  // No computation at all: the refusal comes before the grid is worked on, not after.
  EXPECT_EQ(g.app().overlay(0).computations(), 0u);
}

TEST(OverlayCycle, ModernCanvasStepsTheKindComputesAndMarksTheMap) {
  Game g(english());
  ASSERT_TRUE(g.started);
  GameApp& app = g.app();
  ASSERT_TRUE(app.overlay_allowed());
  // Starting and laying out the game may have left the mark set; cleared here, it can only come
  // from the step below.
  GameAppAccess::map_dirty(app) = false;
  const testing::LogSetting levels("app=info", log::Level::info);
  const testing::LogCapture log;
  app.cycle_overlay(0);
  EXPECT_EQ(app.overlay(0).kind(), OverlayKind::land_value);
  EXPECT_EQ(app.overlay(0).computations(), 1u);
  EXPECT_TRUE(app.any_overlay_active());
  EXPECT_TRUE(GameAppAccess::map_dirty(app));
  EXPECT_EQ(log.count("map overlay of view 0: land_value"), 1u);
  // Up to date within the same game hour.
  EXPECT_FALSE(app.refresh_overlays());

  // The same kind again changes nothing at all.
  GameAppAccess::map_dirty(app) = false;
  app.set_overlay_kind(OverlayKind::land_value, 0);
  EXPECT_EQ(app.overlay(0).computations(), 1u);
  EXPECT_FALSE(GameAppAccess::map_dirty(app));
  // The capture still holds the line of the first step, so a count of 1 means the repeated kind
  // logged nothing.
  EXPECT_EQ(log.count("map overlay of view 0"), 1u);

  // Another kind is computed at once even within the same game hour: the counter goes from 1 to 2.
  app.set_overlay_kind(OverlayKind::demand, 0);
  EXPECT_EQ(app.overlay(0).kind(), OverlayKind::demand);
  EXPECT_EQ(app.overlay(0).computations(), 2u);
  EXPECT_TRUE(GameAppAccess::map_dirty(app));
}

TEST(OverlayViews, SecondViewCopiesTheFirstViewsGridAndTakesItsOverlayWhenOpened) {
  Game g(english());
  ASSERT_TRUE(g.started);
  GameApp& app = g.app();
  // The second view has to be switched on before the layout runs, as the layout is what gives it
  // its window.
  GameAppAccess::dual(app) = true;
  app.relayout_map_windows();

  app.set_overlay_kind(OverlayKind::population, 0);
  app.set_overlay_kind(OverlayKind::population, 1);
  EXPECT_EQ(app.overlay(0).computations(), 1u);
  // View 1 has a filled grid with a counter of 0, so the grid was taken over from view 0 and not
  // computed a second time.
  EXPECT_EQ(app.overlay(1).computations(), 0u);
  EXPECT_EQ(app.overlay(1).grid().level, app.overlay(0).grid().level);
  EXPECT_EQ(app.overlay(1).grid().kind, OverlayKind::population);

  // A view that opens takes the overlay of the view to its right.
  app.set_overlay_kind(OverlayKind::demand, 0);
  // View 1 still holds population here, so demand can only have come from view 0.
  app.open_view_overlay(1);
  EXPECT_EQ(app.overlay(1).kind(), OverlayKind::demand);
  EXPECT_EQ(app.overlay(1).grid().kind, OverlayKind::demand);
  EXPECT_FALSE(app.refresh_overlay(1));
}

TEST(OverlayWindowContext, ReadsAndSetsTheOverlayOfThePanelsView) {
  Game g(english());
  ASSERT_TRUE(g.started);
  GameApp& app = g.app();
  GameAppAccess::dual(app) = true;
  app.relayout_map_windows();
  WindowContext& ctx = app.window_context();
  // The context looks up the panel's view at each call: the same `ctx` gives material for view 1
  // and none for view 0 further down.
  GameAppAccess::panel_window(app) = 1;
  ctx.set_overlay_kind(OverlayKind::material);
  EXPECT_EQ(ctx.overlay_kind(), OverlayKind::material);
  EXPECT_EQ(app.overlay(1).kind(), OverlayKind::material);
  EXPECT_EQ(app.overlay(0).kind(), OverlayKind::none);
  GameAppAccess::panel_window(app) = 0;
  EXPECT_EQ(ctx.overlay_kind(), OverlayKind::none);
}

TEST(OverlayButton, IconOnTheSavedGroundOrOnColour15BeforeAnyFreshDrawing) {
  Game g(english());
  ASSERT_TRUE(g.started);
  GameApp& app = g.app();
  render::Framebuffer8& fb = GameAppAccess::canvas(app);
  const Rect button = app.overlay_button_rect(0);
  const std::int32_t column = app.panel_geometry(0).column;
  ASSERT_EQ(button.x, column + 26);
  const formats::Palette& palette = g.d.kit().palette;
  const std::uint8_t ramp1 = nearest_palette_entry(palette, render::overlay_colour(OverlayKind::land_value, 1));

  // 42 is neither the frame's 187 nor the blank 15, so a pixel still at 42 was not drawn on.
  fb.fill_rect(button, 42);
  GameAppAccess::overlay_base(app)[0].clear();
  app.set_overlay_kind(OverlayKind::land_value, 0);
  // The frame's corners are (column + 28, 389) and (column + 37, 397), which leaves 8 by 7 pixels
  // for the icon: its first pixel is (column + 29, 390) and its last row, 396, is the ramp.
  EXPECT_EQ(fb.at({column + 28, 389}), 187);  // frame
  EXPECT_EQ(fb.at({column + 37, 397}), 187);
  EXPECT_EQ(fb.at({column + 29, 390}), 15);  // a blank pixel of the icon shows the ground
  EXPECT_EQ(fb.at({column + 29, 396}), ramp1);  // the ramp row
  // The quoted row starts at column + 29, so its second character, a set pixel, is at column + 30.
  EXPECT_EQ(fb.at({column + 30, 391}), 187);    // ".##..#.#"
  EXPECT_EQ(fb.at({column + 26, 385}), 42);     // nothing put back without a saved ground

  // A fresh drawing saves the ground under the button and draws on it.
  fb.fill_rect(button, 42);
  app.draw_overlay_button(true, 0);
  EXPECT_EQ(GameAppAccess::overlay_base(app)[0].size(), 255u);
  EXPECT_EQ(fb.at({column + 29, 390}), 42);
  // Switching the overlay off puts the ground back and draws no icon.
  app.set_overlay_kind(OverlayKind::none, 0);
  // The whole rectangle is compared, since the frame and icon drawn before must be gone as well.
  for (std::int32_t y = button.y; y < button.y + button.h; ++y)
    for (std::int32_t x = button.x; x < button.x + button.w; ++x) ASSERT_EQ(fb.at({x, y}), 42) << x << "," << y;
  // A view that is not present gets no button.
  fb.fill_rect(app.overlay_button_rect(1), 43);
  // The kind is set on the overlay itself, past the app, so that the missing view and not a kind
  // of none is the reason for no button.
  GameAppAccess::overlays(app)[1].set_kind(OverlayKind::demand);
  app.draw_overlay_button(false, 1);
  EXPECT_EQ(fb.at({app.panel_geometry(1).column + 28, 389}), 43);
}

TEST(OverlayCatchment, MagnifiedViewPicksTheStationUnderTheUnmagnifiedPointer) {
  Game g(english());
  ASSERT_TRUE(g.started);
  GameApp& app = g.app();
  sim::transport::Network& net = *g.session().network();
  // With both tables zeroed, the stop written below is the one the pick has to find, not one of
  // the fixture game's.
  std::fill(net.stations.raw().begin(), net.stations.raw().end(), std::uint8_t{0});
  std::fill(net.bus_stops.raw().begin(), net.bus_stops.raw().end(), std::uint8_t{0});
  GameAppAccess::zoom_level(app).magnify = 2;

  const Rect area = app.layout().map_view;
  const render::Magnifier magnifier{area, 2};
  const Point at{area.x + area.w * 3 / 4, area.y + area.h * 3 / 4};
  const std::optional<render::MapViewport> view = app.window_context().map_viewport();
  ASSERT_TRUE(view.has_value());
  const auto source = render::pick_cell(*view, net.map.mh, magnifier.to_source(at), std::nullopt);
  const auto direct = render::pick_cell(*view, net.map.mh, at, std::nullopt);
  ASSERT_TRUE(source.has_value());
  // The fixture's view puts the two points on cells far apart.
  if (direct) {
    // The distance is the larger of the x and y steps: cells (10, 10) and (12, 15) are 5 apart.
    // Were the two cells close, a pick that ignored the magnifier could reach the stop too and the
    // test would prove nothing.
    ASSERT_GT(std::max(std::abs(direct->cell.x - source->cell.x), std::abs(direct->cell.y - source->cell.y)), 2);
  }
  net.bus_stops.set_byte(0, 0, static_cast<std::uint8_t>(source->cell.x));
  net.bus_stops.set_byte(0, 1, static_cast<std::uint8_t>(source->cell.y));

  // The pointer has to be in place first, because setting the catchment kind picks the station
  // under it.
  point_at(app, at);
  app.set_overlay_kind(OverlayKind::catchment, 0);
  const StationRef stop{true, 0};
  EXPECT_EQ(GameAppAccess::overlay_station(app)[0], stop);
  EXPECT_TRUE(app.overlay(0).station_picked());

  // A pointer over a cell with no stop in reach keeps the station.
  point_at(app, {area.x + 2, area.y + 2});
  EXPECT_FALSE(app.refresh_overlay(0));
  EXPECT_EQ(GameAppAccess::overlay_station(app)[0], stop);
}

TEST(OverlayLegendOnScreen, ShownOverTheButtonHiddenOffItAndMarksTheMapOnce) {
  Game g(english());
  ASSERT_TRUE(g.started);
  GameApp& app = g.app();
  app.set_overlay_kind(OverlayKind::land_value, 0);
  point_at(app, button_centre(app, 0));
  GameAppAccess::map_dirty(app) = false;
  app.update_overlay_legend();
  ASSERT_EQ(app.legend_view(), 0);
  const Rect view = app.window_rect(0);
  // The legend ends 4 pixels short of the view's right edge and its bottom is at 402, so with a
  // height of 46 it starts at 356.
  EXPECT_EQ(app.legend_rect(), (Rect{view.x + view.w - 176 - 4, 402 - 46, 176, 46}));
  EXPECT_EQ(app.legend_rect(), app.place_overlay_legend(0, {176, 46}));
  EXPECT_TRUE(GameAppAccess::map_dirty(app));
  GameAppAccess::map_dirty(app) = false;
  app.update_overlay_legend();
  EXPECT_FALSE(GameAppAccess::map_dirty(app));

  // Drawn only where the painted area meets it.
  render::Framebuffer8& fb = GameAppAccess::canvas(app);
  const Rect r = app.legend_rect();
  fb.fill_rect(r, 0);
  // This area ends far above the legend, so the 0 filled in stays; the full canvas below brings
  // the frame's 187 and the ground's 15.
  app.draw_overlay_legend({0, 0, 10, 10});
  EXPECT_EQ(fb.at({r.x, r.y}), 0);
  app.draw_overlay_legend({0, 0, 640, 480});
  EXPECT_EQ(fb.at({r.x, r.y}), 187);
  EXPECT_EQ(fb.at({r.x + 1, r.y + 1}), 15);

  // Same column, but above the button, which starts near 385. Hiding has to mark the map too, or
  // the legend would stay on the canvas.
  point_at(app, {button_centre(app, 0).x, 300});
  app.update_overlay_legend();
  EXPECT_EQ(app.legend_view(), -1);
  EXPECT_EQ(app.legend_rect(), Rect{});
  EXPECT_TRUE(GameAppAccess::map_dirty(app));
  GameAppAccess::map_dirty(app) = false;
  app.update_overlay_legend();
  EXPECT_FALSE(GameAppAccess::map_dirty(app));
}

TEST(OverlayLegendOnScreen, ShownBesideALoneToolButNotWithTheHelpOpen) {
  Game g(english());
  ASSERT_TRUE(g.started);
  GameApp& app = g.app();
  app.set_overlay_kind(OverlayKind::catchment, 0);
  point_at(app, button_centre(app, 0));
  ASSERT_TRUE(app.window_context().open_window("tool_tunnel"));
  // A tool window counts as modal, so an open modal window alone must not hide the legend.
  ASSERT_TRUE(app.modal_open());
  app.update_overlay_legend();
  EXPECT_EQ(app.legend_view(), 0);
  // Catchment without a picked station: two items, no bar.
  EXPECT_EQ(app.legend_rect().h, 46);

  // The pointer has not moved and the tool is still open, so the help is what takes the legend
  // away.
  ASSERT_TRUE(GameAppAccess::help(app).open(*GameAppAccess::desktop(app), app.language()));
  app.update_overlay_legend();
  EXPECT_EQ(app.legend_view(), -1);
}

}  // namespace
}  // namespace vlk::app
