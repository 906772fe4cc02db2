#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include <vlk/content/fixtures.hpp>
#include <vlk/render/satellite.hpp>
#include <vlk/sim/simulation.hpp>
#include <vlk/world/exe_tables.hpp>

#include "game_kit.hpp"

namespace vlk::app {
namespace {

using Settings3 = WindowContext::MapViewSettings;

// The map screen with its views, and a way to point at them.
struct ViewScreen : game_kit::ViewsScreen {
  using ViewsScreen::ViewsScreen;
  // A point in the middle of a window's map.
  render::Point inside(int w) {
    const render::Rect r = app().window_rect(w);
    return {r.x + r.w / 2, r.y + r.h / 2};
  }
  void move_to(render::Point p) {
    g.d.move(static_cast<float>(p.x), static_cast<float>(p.y));
    g.d.frame();
  }
  // The view levels the game was told, in order.
  std::vector<std::int32_t> level_commands() {
    std::vector<std::int32_t> out;
    for (const sim::cmd::Issued& i : g.session().simulation().journal()) {
      if (const auto* c = std::get_if<sim::cmd::SetViewLevel>(&i.command)) out.push_back(c->level);
    }
    return out;
  }
};

constexpr render::Size kWide{1600, 900};

TEST(DualView, OpensOnWindowZerosViewUnturnedAndPicked) {
  ViewScreen s({1024, 768});
  GameApp& app = s.app();
  app.set_view_settings(0, Settings3{2, false, 7});
  render::Camera& camera = GameAppAccess::camera(app);
  camera.cell_x = 30;
  camera.cell_y = 50;
  app.camera_changed(0, false);
  const render::Camera before = camera;
  GameAppAccess::zoom_level(app).magnify = 2;
  s.view(1).rotated = true;
  GameAppAccess::pick(app) = 0;

  app.set_dual(true);
  EXPECT_EQ(app.map_views(), 2);
  EXPECT_EQ(s.view(1).camera, before);
  EXPECT_EQ(s.view(1).zoom, 2);
  EXPECT_EQ(s.view(1).level, 7);
  EXPECT_FALSE(s.view(1).rotated);
  EXPECT_EQ(app.pick_window(), 1);
  EXPECT_EQ(GameAppAccess::zoom_level(app).magnify, 1);

  app.set_dual(false);
  EXPECT_EQ(app.map_views(), 1);
  EXPECT_EQ(app.pick_window(), 0);
}

TEST(ThirdView, ClosingWindowOneMovesWindowTwoIntoItsPlace) {
  ViewScreen s(kWide, 3);
  GameApp& app = s.app();
  ASSERT_EQ(app.map_views(), 3);
  app.set_view_settings(2, Settings3{2, true, 4});
  s.view(2).stage = s.view(2).last_stage = 2;
  s.view(2).step = 7;
  app.relayout_map_windows();
  const MapWindowView second = s.view(2);
  const MapWindowView first = s.view(1);

  app.close_view(1);
  EXPECT_EQ(app.map_views(), 2);
  EXPECT_EQ(s.view(1).zoom, 2);
  EXPECT_TRUE(s.view(1).rotated);
  EXPECT_EQ(s.view(1).level, 4);
  EXPECT_EQ(s.view(1).stage, 2);
  EXPECT_EQ(s.view(1).step, 7);
  EXPECT_EQ(s.view(1).camera, render::clamp_camera(second.camera, app.window_bounds(1)));
  EXPECT_NE(s.view(1), first);

  // With two views, closing a view ends the dual view.
  app.close_view(1);
  EXPECT_EQ(app.map_views(), 1);
}

TEST(ThirdView, ClosingWindowTwoKeepsWindowOne) {
  ViewScreen s(kWide, 3);
  GameApp& app = s.app();
  app.set_view_settings(1, Settings3{2, false, 9});
  const MapWindowView first = s.view(1);
  app.close_view(2);
  EXPECT_EQ(app.map_views(), 2);
  EXPECT_EQ(s.view(1).level, first.level);
  EXPECT_EQ(s.view(1).zoom, first.zoom);
}

TEST(SplitDrag, StartsOnlyOnAFreePartOfWindowOnesModernPanel) {
  struct Case {
    const char* what;
    render::Size canvas;
    int views;
    bool classic;
    std::int32_t dy;  // from the panel's top; 170 lies between the stage column and the pad
    bool starts;
  };
  const std::vector<Case> cases{
      {"free panel part", {1024, 768}, 2, false, 170, true},
      {"stage button", {1024, 768}, 2, false, 50, false},
      {"three views", kWide, 3, false, 170, false},
      {"classic canvas", {640, 480}, 2, true, 170, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ViewScreen s(c.canvas, c.views, c.classic);
    GameApp& app = s.app();
    ASSERT_EQ(app.map_views(), c.views);
    const std::int32_t x = app.panel_geometry(1).x_sat;
    const std::int32_t split = app.split();
    s.g.d.move(static_cast<float>(x + 5), static_cast<float>(c.dy));
    s.g.d.button(ui::Button::left, true);
    s.g.d.frame();
    EXPECT_EQ(GameAppAccess::split_dragging(app), c.starts);
    // A button takes its press (the stage button narrows the panel) and the drag never starts.
    const std::int32_t pressed = app.split();
    s.move_to({x + 5 - 64, c.dy});
    if (c.starts) {
      EXPECT_EQ(pressed, split);
      EXPECT_EQ(app.panel_geometry(1).x_sat, x - 64);
      EXPECT_EQ(app.split(), split - 64);
    } else {
      EXPECT_EQ(app.split(), pressed);
    }
    s.g.d.button(ui::Button::left, false);
    s.g.d.frame();
    EXPECT_FALSE(GameAppAccess::split_dragging(app));
    // After the release the pointer no longer moves the panel.
    const std::int32_t after = app.split();
    s.move_to({x + 5 - 96, c.dy});
    EXPECT_EQ(app.split(), after);
  }
}

TEST(ViewSettings, LevelsAreKeptWithin0To15) {
  struct Case {
    int window;
    int level;
    int stored;
  };
  const std::vector<Case> cases{{0, 20, 15}, {0, -1, 0}, {1, 20, 15}, {1, -1, 0}, {1, 6, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "window " << c.window << " level " << c.level);
    ViewScreen s({1024, 768}, 2);
    s.app().set_view_settings(c.window, Settings3{1, false, c.level});
    EXPECT_EQ(s.view(c.window).level, c.stored);
    EXPECT_EQ(s.app().window_context().map_view_settings(c.window)->level, c.stored);
  }
}

TEST(ViewSettings, GameHearsOnlyLevelChangesBelowThree) {
  struct Case {
    int from;
    int to;
    std::vector<std::int32_t> commands;  // issued by the change from -> to
  };
  const std::vector<Case> cases{{5, 7, {}}, {2, 5, {5}}, {15, 2, {2}}, {1, 2, {2}}, {2, 2, {}}, {4, 15, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.from << " -> " << c.to);
    ViewScreen s({640, 480});
    s.app().set_view_settings(0, Settings3{1, false, c.from});
    const std::size_t before = s.level_commands().size();
    s.app().set_view_settings(0, Settings3{1, false, c.to});
    const std::vector<std::int32_t> all = s.level_commands();
    EXPECT_EQ(std::vector<std::int32_t>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), c.commands);
  }
}

TEST(ViewSettings, DualViewReportsWindowOnesLevel) {
  ViewScreen s({1024, 768}, 2);
  GameApp& app = s.app();
  app.set_view_settings(0, Settings3{1, false, 1});
  EXPECT_TRUE(s.level_commands().empty());
  app.set_view_settings(1, Settings3{1, false, 1});
  EXPECT_EQ(s.level_commands(), std::vector<std::int32_t>{1});
}

TEST(PickView, FollowsThePointerExceptDuringFastForwardAndOverTheBottomBar) {
  ViewScreen s({1024, 768}, 2);
  GameApp& app = s.app();
  ASSERT_EQ(app.pick_window(), 1);
  s.move_to(s.inside(0));
  EXPECT_EQ(app.pick_window(), 0);
  EXPECT_EQ(app.window_context().map_viewport(), app.window_viewport(0));

  app.start_fast_forward();
  ASSERT_TRUE(app.fast_forward());
  s.move_to(s.inside(1));
  EXPECT_EQ(app.pick_window(), 0);
  app.end_fast_forward();

  const render::Rect bar = app.layout().bottom_row;
  s.move_to({app.window_rect(1).x + 10, bar.y + bar.h / 2});
  EXPECT_EQ(app.pick_window(), 0);

  s.move_to(s.inside(1));
  EXPECT_EQ(app.pick_window(), 1);
  EXPECT_EQ(app.window_context().map_viewport(), app.window_viewport(1));
}

TEST(PickView, ClassicDualViewAlwaysPicksWindowOne) {
  ViewScreen s({640, 480}, 2, true);
  GameApp& app = s.app();
  s.move_to(s.inside(0));
  EXPECT_EQ(app.pick_window(), 1);
}

TEST(ViewState, SaveStoresTwoViewsDualAndSplit) {
  ViewScreen s({640, 480}, 2, true);
  GameApp& app = s.app();
  ASSERT_TRUE(app.panel_event(208));
  app.set_view_settings(1, Settings3{2, false, 5});
  ASSERT_TRUE(game_kit::landed(app, app.save_slot(1, "views")));
  const GameSession::MapWindows stored = s.g.session().map_windows();
  EXPECT_TRUE(stored.dual);
  EXPECT_EQ(stored.split, 384);
  EXPECT_EQ(stored.views[0].camera, GameAppAccess::camera(app));
  EXPECT_EQ(stored.views[1], s.view(1));
  EXPECT_EQ(stored.views[1].level, 5);
}

TEST(ViewCut, WindowThatCutsTheMapViewShortensItUntilItCloses) {
  ViewScreen s({640, 480}, 2, true);
  GameApp& app = s.app();
  const std::int32_t full = app.layout().map_view.h;
  const render::Camera camera = GameAppAccess::camera(app);
  GameAppAccess::map_dirty(app) = false;
  ASSERT_TRUE(app.open_game_window("sales_bar"));
  const std::int32_t cut = GameAppAccess::game_windows(app).map_view_cut();
  ASSERT_GT(cut, 0);
  EXPECT_EQ(GameAppAccess::view_cut(app), cut);
  EXPECT_EQ(app.layout().map_view.h, full - cut);
  EXPECT_EQ(app.window_rect(1).h, full - cut);
  // The shorter view kept its cameras: the map is not painted again, only the markers move.
  ASSERT_EQ(GameAppAccess::camera(app), camera);
  EXPECT_FALSE(GameAppAccess::map_dirty(app));
  GameAppAccess::game_windows(app).close_all(app.window_context());
  EXPECT_EQ(GameAppAccess::view_cut(app), 0);
  EXPECT_EQ(app.layout().map_view.h, full);
  EXPECT_EQ(app.window_rect(1).h, full);
  // The longer view is painted down over what the window left bare.
  EXPECT_TRUE(GameAppAccess::map_dirty(app));
}

// With the player's scroll options all off, as the Classic-style default has them, the overview's
// frame still follows the camera after arrow keys and a wheel zoom.
TEST(SatelliteMarker, FollowsTheCameraAfterArrowKeysAndAWheelZoom) {
  ViewScreen s({1280, 800});
  GameApp& app = s.app();
  ASSERT_FALSE(GameAppAccess::scroller(app).options().smooth);
  const SatelliteView& sat = GameAppAccess::sats(app)[0];
  ASSERT_TRUE(sat.drawn());
  ASSERT_TRUE(sat.marker().has_value());
  const render::SatelliteRect before = *sat.marker();
  ASSERT_TRUE(app.arrow_scroll(render::ScrollDir::right, true, false));
  s.g.d.frame();
  ASSERT_TRUE(sat.marker().has_value());
  EXPECT_GT(sat.marker()->x0, before.x0);
  const render::SatelliteRect scrolled = *sat.marker();
  // Zoomed out: the frame covers twice the map.
  app.wheel(0, -1, false, {400, 300});
  s.g.d.frame();
  ASSERT_EQ(s.view(0).zoom, 2);
  ASSERT_TRUE(sat.marker().has_value());
  EXPECT_GT(sat.marker()->x1 - sat.marker()->x0, scrolled.x1 - scrolled.x0);
}

TEST(SatelliteHover, FollowsThePointerInTheOverviewAndLeavesWithIt) {
  ViewScreen s({1024, 768});
  GameApp& app = s.app();
  const SatelliteView& sat = GameAppAccess::sats(app)[0];
  ASSERT_TRUE(sat.drawn());
  const render::SatelliteGeometry& g = sat.geometry();
  s.move_to({(g.x1 + g.x2) / 2, (g.y1 + g.y2) / 2});
  EXPECT_TRUE(sat.hover_rect().has_value());
  EXPECT_FALSE(sat.hover_in_bar());
  s.move_to(s.inside(0));
  EXPECT_FALSE(sat.hover_rect().has_value());
}

TEST(SatelliteBar, DragFollowsThePointerUntilTheButtonIsReleased) {
  // A thumb narrower than the bar, so that the bar scrolls.
  world::GameTables narrow_thumb = session_kit::tables();
  narrow_thumb.satellite.thumb_left = {1, 1, 1};
  narrow_thumb.satellite.thumb_right = {2, 2, 2};
  ViewScreen s({1024, 768}, 1, false, &narrow_thumb);
  GameApp& app = s.app();
  // The smallest overview shows the fewest columns: its bar scrolls.
  s.view(0).stage = s.view(0).last_stage = 1;
  GameAppAccess::draw_full_map_screen(app);
  const SatelliteView& sat = GameAppAccess::sats(app)[0];
  ASSERT_TRUE(sat.drawn());
  const render::SatelliteGeometry g = sat.geometry();
  const std::int32_t y = (g.bar_y1 + g.bar_y2) / 2;
  s.g.d.move(static_cast<float>(g.x1 + 1), static_cast<float>(y));
  s.g.d.button(ui::Button::left, true);
  s.g.d.frame();
  EXPECT_EQ(GameAppAccess::bar_drag(app), 0);
  // The column of the bar that scrolls furthest.
  const world::SatelliteTables& tables = narrow_thumb.satellite;
  std::int32_t far = g.x1;
  for (std::int32_t x = g.x1; x <= g.x2; ++x) {
    if (render::satellite_scroll_at(g, tables, x) > render::satellite_scroll_at(g, tables, far)) far = x;
  }
  const int wanted = render::satellite_scroll_at(g, tables, far);
  ASSERT_GT(wanted, s.view(0).sat_scroll) << "bar " << g.x1 << ".." << g.x2;
  s.move_to({far, y});
  EXPECT_EQ(s.view(0).sat_scroll, wanted);
  s.g.d.button(ui::Button::left, false);
  s.g.d.frame();
  EXPECT_EQ(GameAppAccess::bar_drag(app), -1);
  const int released = s.view(0).sat_scroll;
  s.move_to({g.x1 + 1, y});
  EXPECT_EQ(s.view(0).sat_scroll, released);
}

// The fixture game's tables with the overview's tables of the synthetic edition's program file.
world::GameTables with_synthetic_overview() {
  const world::fixtures::SyntheticExe exe = content::fixtures::synthetic_exe();
  const formats::KnownExe known = exe.known();
  world::GameTables t = session_kit::tables();
  t.satellite = world::read_exe_tables(exe.bytes, "T.EXE", std::span(&known, 1)).satellite;
  return t;
}

// The overview of the synthetic edition, in Classic and in Modern (as a first start on a 1920x1080
// monitor shows it): with the main view in the map's right half its frame lies right of the box;
// a click on the bar's right end scrolls the overview to the map's last columns, the thumb
// standing at the bar's end, the box showing column 127 and the frame inside it; a click at the
// box's right end then moves the view as far right as it goes, its frame still in the box.
TEST(SatelliteBar, RightEndShowsTheLastColumnAndTheViewsFrameOfTheSyntheticEdition) {
  const world::GameTables tables = with_synthetic_overview();
  for (const auto& [classic, canvas] :
       {std::pair{true, render::Size{640, 480}}, std::pair{false, render::Size{960, 540}}}) {
    SCOPED_TRACE(classic ? "Classic" : "Modern");
    ViewScreen s(canvas, 1, classic, &tables);
    GameApp& app = s.app();
    const SatelliteView& sat = GameAppAccess::sats(app)[0];
    ASSERT_TRUE(sat.drawn());
    const render::SatelliteGeometry g = sat.geometry();
    ASSERT_LT(g.columns, 128);
    ASSERT_EQ(s.view(0).sat_scroll, 0);
    render::Camera& camera = GameAppAccess::camera(app);
    camera.cell_x = 100;
    camera.cell_y = 40;
    app.camera_changed(0, false);
    s.g.d.frame();
    ASSERT_TRUE(sat.marker().has_value());
    EXPECT_GT(sat.marker()->x0, g.x2) << "the frame of a view in the right half is in the box before the bar moves";

    const std::int32_t bar_y = (g.bar_y1 + g.bar_y2) / 2;
    s.move_to({g.x2, bar_y});
    s.g.d.button(ui::Button::left, true);
    s.g.d.frame();
    s.g.d.button(ui::Button::left, false);
    s.g.d.frame();
    const int scroll = s.view(0).sat_scroll;
    EXPECT_GE(scroll + g.columns - 1, 127) << "scroll " << scroll << ", " << g.columns << " columns";
    const render::Framebuffer8& fb = GameAppAccess::canvas(app);
    // The thumb (its edge colour 144) stands at the bar's right end and leaves the bar's left end
    // in the bar's colour (15).
    EXPECT_EQ(fb.at({g.x2, g.bar_y1}), 144);
    EXPECT_EQ(fb.at({g.x1, g.bar_y1}), 15);

    // The box as drawn for this scroll value, the frame of the main view XORed into it.
    const render::SatelliteMap overview(tables.satellite);
    const world::MapData map = app.session()->map_data();
    render::Framebuffer8 drawn({fb.width(), fb.height()}, 0);
    overview.draw_rows(drawn, map, g, scroll, 6, 127);
    ASSERT_TRUE(sat.marker().has_value());
    const render::SatelliteRect frame = *sat.marker();
    EXPECT_GE(frame.x0, g.x1);
    EXPECT_LE(frame.x1, g.x2);
    const std::int32_t y = (frame.y0 + frame.y1) / 2;
    EXPECT_EQ(fb.at({frame.x0, y}), drawn.at({frame.x0, y}) ^ 15) << "no frame at its left edge";
    EXPECT_EQ(fb.at({frame.x1, y}), drawn.at({frame.x1, y}) ^ 15) << "no frame at its right edge";
    // Column 127 in its overview colour, two pixels on an even map row, below the frame.
    const int row = frame.y1 - g.y1 + 6 + 2 + ((frame.y1 - g.y1 + 6 + 2) & 1);
    ASSERT_LT(row, 127);
    const std::int32_t x127 = g.x1 + 2 * (127 - scroll);
    const std::int32_t row_y = g.y1 + row - 6;
    ASSERT_LT(x127 + 1, g.x2);
    EXPECT_EQ(fb.at({x127, row_y}), overview.cell_colour(map, 127, row));
    EXPECT_EQ(fb.at({x127 + 1, row_y}), overview.cell_colour(map, 127, row));
    EXPECT_EQ(fb.at({x127, row_y}), drawn.at({x127, row_y}));

    // A click at the box's right end puts the view at the map's right edge, its frame in the box.
    s.move_to({g.x2, (g.y1 + g.y2) / 2});
    s.g.d.button(ui::Button::left, true);
    s.g.d.frame();
    s.g.d.button(ui::Button::left, false);
    s.g.d.frame();
    EXPECT_EQ(camera.cell_x, app.bounds().max.x);
    ASSERT_TRUE(sat.marker().has_value());
    EXPECT_GE(sat.marker()->x0, g.x1);
    EXPECT_LE(sat.marker()->x1, g.x2);
  }
}

}  // namespace
}  // namespace vlk::app
