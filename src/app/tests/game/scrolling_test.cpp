/*
 * Feeds wheel turns, arrow keys, pointer drags and view texts to a running app and checks what
 * they do to camera, zoom, level and settings. Apart from the title menu test, the tests start
 * from the Game fixture; input goes in through GameApp's own calls, while GameAppAccess presets
 * and reads its inner state. Window 0's camera is read through GameAppAccess::camera, window 1's
 * through views[1].camera. Tests that loop over cases build a new app for each one, so zoom,
 * camera and hit tables do not carry over.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <vlk/app/app_fixtures.hpp>
#include <vlk/app/windows/level_peek.hpp>
#include <vlk/ui/hit.hpp>

#include "game_kit.hpp"

namespace vlk::app {
namespace {

using fixtures::AppDriver;
using game_kit::GameDriver;
using render::Point;
using render::Rect;
using render::ScrollDir;

Point centre(const Rect& r) { return {r.x + r.w / 2, r.y + r.h / 2}; }

// A game on the drawn map screen (which lays out the map windows and builds the hit tables), its
// camera in the middle of the map so that it can move every way.
struct Game : GameDriver {
  // The frame has to be drawn before anything else: the layout that map_centre() reads and the hit
  // tables that the wheel tests change come from it.
  explicit Game(const Settings& s = game_kit::quiet_settings()) : GameDriver(s) {
    d.frame();
    GameApp& a = app();
    render::Camera& cam = GameAppAccess::camera(a);
    const render::CameraBounds b = a.bounds();
    cam = render::Camera{(b.min.x + b.max.x) / 2, (b.min.y + b.max.y) / 2, {0, 0}};
  }
  Point map_centre() { return centre(app().layout().map_view); }
  // Two map views, window 1 showing what window 0 shows.
  void make_dual() {
    GameApp& a = app();
    // The flag is set before the relayout at the end, since the tests then ask map_window_rect for
    // the rectangles of both windows. Window 1 gets its own copies of camera, zoom and level, so a
    // later change to one view shows up as a difference between the two.
    GameAppAccess::dual(a) = true;
    auto& views = GameAppAccess::views(a);
    views[1].camera = GameAppAccess::camera(a);
    views[1].zoom = views[0].zoom;
    views[1].level = views[0].level;
    a.relayout_map_windows();
  }
};

// A hit table with one box of `id` over `r`.
ui::HitTable box_table(std::int32_t id, Rect r) {
  // make_box is given the last pixel inside the box, not the first one past it, hence the - 1. A
  // rectangle at x - 5 that is 11 wide covers x - 5 to x + 5, with the pointer at x in its middle.
  return {ui::make_box(1, id, r.x, r.y, r.x + r.w - 1, r.y + r.h - 1, 0), ui::HitEntry{}};
}

// Fractions of a notch are collected in zoom_rest, and a step is taken once they reach a whole
// notch. Three turns of 0.3 give 0.9 and do nothing; the fourth gives 1.2, which is one step with
// 0.2 left over.
TEST(MapWheelZoom, TouchpadStepsAddUpToWholeNotchesEachWay) {
  Game g;
  ASSERT_TRUE(g.started);
  GameApp& app = g.app();
  const Point at = g.map_centre();
  for (int i = 0; i < 3; ++i) app.wheel(0, 0.3f, false, at);
  EXPECT_EQ(app.map_magnify(), 1);
  app.wheel(0, 0.3f, false, at);
  EXPECT_EQ(app.map_magnify(), 2);
  EXPECT_EQ(app.map_zoom(), 1);
  EXPECT_NEAR(GameAppAccess::zoom_rest(app), 0.2f, 1e-4f);
  // Turning back does not clear the rest: 0.2 - 0.3 - 0.6 = -0.7, still short of a notch, so the
  // magnification stays at 2. Had the rest been dropped at the change of direction, it would be
  // -0.9 here.
  app.wheel(0, -0.3f, false, at);
  app.wheel(0, -0.6f, false, at);
  EXPECT_EQ(app.map_magnify(), 2);
  EXPECT_NEAR(GameAppAccess::zoom_rest(app), -0.7f, 1e-4f);
  // Down the ladder: normal, then half size, and no further.
  for (int i = 0; i < 3; ++i) app.wheel(0, -1, false, at);
  EXPECT_EQ(app.map_zoom(), 2);
  EXPECT_EQ(app.map_magnify(), 1);
}

// The map pixel under the pointer is the camera's pixel plus the pointer's distance from the
// view's corner divided by the magnification. Before the notch that is before.x + 96, afterwards
// after.x + 48; the two are equal only if the camera moves by 48, and likewise by 32 downwards.
TEST(MapWheelZoom, ZoomKeepsTheMapPointUnderThePointer) {
  // Smooth scrolling keeps the camera pixel-exact rather than snapped to whole cells.
  Settings s = game_kit::quiet_settings();
  s.extras.smooth_scrolling = true;
  Game g(s);
  ASSERT_TRUE(g.started);
  GameApp& app = g.app();
  const Rect& view = app.layout().map_view;
  const Point at{view.x + 96, view.y + 64};
  const Point before = GameAppAccess::camera(app).pixel();
  app.wheel(0, 1, false, at);
  ASSERT_EQ(app.map_magnify(), 2);
  // Magnified twice, the pointer's 96 x 64 pixels from the view's corner cover 48 x 32 map pixels.
  const Point after = GameAppAccess::camera(app).pixel();
  EXPECT_EQ(after.x, before.x + 48);
  EXPECT_EQ(after.y, before.y + 32);
  EXPECT_TRUE(GameAppAccess::map_dirty(app));
}

TEST(MapWheelZoom, WheelZoomsOnlyOverTheMapClickArea) {
  struct Case {
    const char* where;
    // With nullopt the hit tables stay as the frame built them, so the result depends on the place
    // alone.
    std::optional<std::int32_t> box;  // a box of this id over the pointer
    bool zooms;
  };
  const Case cases[] = {
      {"map", std::nullopt, true},
      {"map", 160, true},
      {"map", 66, false},
      {"panel", std::nullopt, false},
      {"bottom row", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.where) + " " + std::to_string(c.box.value_or(0)));
    Game g;
    ASSERT_TRUE(g.started);
    GameApp& app = g.app();
    const ui::MapScreenLayout& l = app.layout();
    Point at = g.map_centre();
    if (std::string(c.where) == "panel") at = {l.satellite_x + 20, l.map_view.y + 200};
    if (std::string(c.where) == "bottom row") at = centre(l.bottom_row);
    if (c.box) {
      // The box goes in front of the tables the frame built. Box 160 still lets the wheel zoom,
      // while box 66 keeps the zoom from happening although the pointer is over the map.
      std::vector<ui::HitTable>& hits = GameAppAccess::map_hits(app);
      hits.insert(hits.begin(), box_table(*c.box, {at.x - 5, at.y - 5, 11, 11}));
    }
    app.wheel(0, 1, false, at);
    EXPECT_EQ(app.map_magnify(), c.zooms ? 2 : 1);
  }
}

// Window 1 is the left one and window 0 the right one. With two views the way in ends at normal
// size: window 1 goes from zoom 2 to 1, and a second notch neither magnifies it nor passes on to
// window 0.
TEST(MapWheelZoom, DualViewZoomsOnlyTheViewUnderThePointerAndNeverPastNormal) {
  Game g;
  ASSERT_TRUE(g.started);
  g.make_dual();
  GameApp& app = g.app();
  auto& views = GameAppAccess::views(app);
  views[1].zoom = 2;
  const Point left = centre(app.map_window_rect(1));
  const Point right = centre(app.map_window_rect(0));
  app.wheel(0, 1, false, left);
  EXPECT_EQ(views[1].zoom, 1);
  app.wheel(0, 1, false, left);
  EXPECT_EQ(views[1].zoom, 1);
  EXPECT_EQ(views[0].zoom, 1);
  EXPECT_EQ(app.map_magnify(), 1);
  app.wheel(0, -1, false, right);
  EXPECT_EQ(views[0].zoom, 2);
  // map_zoom() reports window 0's zoom, so it follows the notch over the right window while window
  // 1 stays at 1.
  EXPECT_EQ(app.map_zoom(), 2);
  EXPECT_EQ(views[1].zoom, 1);
}

// In zoom mode this same notch would bring the map to half size, zoom 2. An unchanged zoom
// together with a moved camera shows that the notch went to scrolling.
TEST(MapWheelZoom, ClassicCanvasAndScrollModeScrollInstead) {
  for (const bool classic : {true, false}) {
    SCOPED_TRACE(classic);
    Settings s = game_kit::quiet_settings(classic);
    s.extras.wheel = WheelMode::scroll;
    Game g(s);
    ASSERT_TRUE(g.started);
    GameApp& app = g.app();
    const render::Camera before = GameAppAccess::camera(app);
    app.wheel(0, -1, false, g.map_centre());
    EXPECT_EQ(app.map_magnify(), 1);
    EXPECT_EQ(app.map_zoom(), 1);
    // The scroll wheel mode gives the wheel to the scroller, in both canvases.
    EXPECT_NE(GameAppAccess::camera(app), before);
  }
}

// Magnification survives only in the modern canvas with the wheel in zoom mode; otherwise it falls
// back to 1. There it is cut to max_magnify: a limit of 2 turns 3 into 2, a limit of 0 still
// leaves 1, and a limit of 9 leaves 3 as it is.
TEST(MapScrollOptions, MagnificationFollowsCanvasWheelModeAndLimit) {
  struct Case {
    bool classic;
    WheelMode wheel;
    std::int32_t max_magnify;
    std::int32_t magnify;  // before the settings are applied
    std::int32_t expected;
  };
  const Case cases[] = {
      {false, WheelMode::zoom, 3, 3, 3}, {false, WheelMode::zoom, 2, 3, 2}, {false, WheelMode::zoom, 0, 3, 1},
      {false, WheelMode::zoom, 9, 3, 3}, {false, WheelMode::scroll, 3, 3, 1}, {true, WheelMode::zoom, 3, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.classic << " " << int(c.wheel) << " " << c.max_magnify);
    Game g(game_kit::quiet_settings(c.classic));
    ASSERT_TRUE(g.started);
    GameApp& app = g.app();
    // The magnification is set before the settings change, so that a drop can come only from
    // apply_scroll_options, which has to bring a zoom already in use within the new limits.
    app.set_zoom_level({1, c.magnify}, {0, 0});
    Settings& s = GameAppAccess::settings(app);
    s.extras.wheel = c.wheel;
    s.extras.max_magnify = c.max_magnify;
    s.extras.drag_scrolling = true;
    // The scroller's step is taken from window 0's view, whereas wheel and drag come from the
    // settings.
    GameAppAccess::views(app)[0].step = 7;
    GameAppAccess::apply_scroll_options(app);
    EXPECT_EQ(app.map_magnify(), c.expected);
    const ui::ScrollOptions& o = GameAppAccess::scroller(app).options();
    EXPECT_EQ(o.wheel, c.wheel == WheelMode::scroll);
    EXPECT_EQ(o.step, 7);
    EXPECT_TRUE(o.drag);
  }
}

// Trace in the modern canvas: 74 + 2 = 76; two half notches add up to one, giving 78; three
// notches would give 84 but stop at 80; one notch back gives 78, so what went past the limit is
// not kept. In the classic canvas the speed stays at 74 and no settings file appears.
TEST(MapWheelTitleMenu, SpeedEntryAddsTwoPerNotchUpToEightyAndSaves) {
  for (const bool classic : {false, true}) {
    SCOPED_TRACE(classic);
    Settings s = game_kit::quiet_settings(classic);
    s.speed = 74;
    // Without persist_settings no settings file is written, and stored_speed would find nothing in
    // either canvas.
    AppDriver d(s, {640, 480}, [](AppResources&, AppConfig& c) { c.persist_settings = true; });
    d.frame();
    GameApp& app = d.app();
    // Each change of the speed is handed to the writer, which writes it into the settings file.
    const std::filesystem::path file = d.kit().config().dirs.config_file();
    // finish_saves() has to come before the read, because the writer may still be holding the
    // newest speed. An empty result means that there is no settings file, which is what the
    // classic canvas must give.
    const auto stored_speed = [&file, &app]() -> std::optional<int> {
      app.finish_saves();
      bool found = false;
      const Settings stored = load_settings(file, found);
      return found ? std::optional<int>(stored.speed) : std::nullopt;
    };
    const ui::TitleFlow& flow = GameAppAccess::flow(app);
    // Looks for the menu entry by asking the title flow pixel by pixel, row by row, so the test
    // does not depend on where the entry is drawn. The first hit lies on the entry's upper edge;
    // two pixels right and down lead inside it.
    std::optional<Point> entry;
    for (std::int32_t y = 0; y < 480 && !entry; ++y) {
      for (std::int32_t x = 0; x < 640 && !entry; ++x) {
        if (flow.menu_item_at({x, y}) == 165) entry = Point{x + 2, y + 2};
      }
    }
    ASSERT_TRUE(entry);
    app.wheel(0, 1, false, *entry);
    EXPECT_EQ(stored_speed(), classic ? std::nullopt : std::optional<int>(76));
    app.wheel(0, 0.5f, false, *entry);
    EXPECT_EQ(app.settings().speed, classic ? 74 : 76);
    app.wheel(0, 0.5f, false, *entry);
    EXPECT_EQ(app.settings().speed, classic ? 74 : 78);
    app.wheel(0, 3, false, *entry);
    EXPECT_EQ(app.settings().speed, classic ? 74 : 80);
    app.wheel(0, -1, false, *entry);
    EXPECT_EQ(app.settings().speed, classic ? 74 : 78);
    EXPECT_EQ(stored_speed(), classic ? std::nullopt : std::optional<int>(78));
    // Off the entry the wheel leaves the speed alone.
    app.wheel(0, 1, false, {2, 2});
    EXPECT_EQ(app.settings().speed, classic ? 74 : 78);
  }
}

// With Alt held, notches change the level instead of the zoom, one level per notch. Window 1 goes
// from 15 to 14 and window 0 keeps 15; then 20 notches down over window 0 would give -5 and are
// held at 0.
TEST(MapWheelLevel, AltWheelSetsTheLevelOfTheViewUnderThePointerAndShowsThePeek) {
  Game g;
  ASSERT_TRUE(g.started);
  g.make_dual();
  GameApp& app = g.app();
  auto& views = GameAppAccess::views(app);
  const Point left = centre(app.map_window_rect(1));
  const Point right = centre(app.map_window_rect(0));
  app.set_alt_held(true);
  app.wheel(0, -1, false, left);
  EXPECT_EQ(views[1].level, 14);
  EXPECT_EQ(views[0].level, 15);
  EXPECT_NE(app.level_peek_at(), (Point{0, 0}));
  // The panel window follows the view whose level was changed last.
  EXPECT_EQ(GameAppAccess::panel_window(app), 1);
  EXPECT_EQ(GameAppAccess::level_peek(app)->level(), 14);
  // Over window 0 the peek moves to that window; steps stop at level 0.
  app.wheel(0, -20, false, right);
  EXPECT_EQ(views[0].level, 0);
  EXPECT_EQ(views[1].level, 14);
  EXPECT_EQ(GameAppAccess::panel_window(app), 0);
  EXPECT_EQ(GameAppAccess::level_peek(app)->level(), 0);
  // The zoom never moved.
  EXPECT_EQ(views[0].zoom, 1);
  EXPECT_EQ(app.map_magnify(), 1);
  // Letting go of Alt takes the peek away, and its position goes back to {0, 0}, the value that
  // stands for no peek.
  app.set_alt_held(false);
  EXPECT_EQ(GameAppAccess::level_peek(app), nullptr);
  EXPECT_EQ(app.level_peek_at(), (Point{0, 0}));
}

TEST(MapWheelLevel, AltWheelInTheClassicCanvasScrollsNoLevel) {
  Game g(game_kit::quiet_settings(true));
  ASSERT_TRUE(g.started);
  GameApp& app = g.app();
  app.set_alt_held(true);
  app.wheel(0, -1, false, g.map_centre());
  EXPECT_EQ(GameAppAccess::views(app)[0].level, 15);
  EXPECT_EQ(GameAppAccess::level_peek(app), nullptr);
}

TEST(MapArrowScroll, ArrowsScrollOnlyWhenTheModernMapTakesKeys) {
  // Without smooth scrolling a press and its repeats move the camera at once and leave no
  // direction held. With it, the press only holds the direction in the scroller, and a repeat is
  // taken but neither moves nor holds anything. In the classic canvas or with the help open, the
  // key is not taken.
  struct Case {
    bool classic;
    bool smooth;
    bool help_open;
    bool down;
    bool repeat;
    bool taken;
    bool moves;  // the camera at once
    bool held;   // the direction held in the scroller afterwards
  };
  const Case cases[] = {
      {true, false, false, true, false, false, false, false},
      {true, true, false, true, false, false, false, false},
      {false, false, false, true, false, true, true, false},
      {false, false, false, true, true, true, true, false},
      {false, false, false, false, false, true, false, false},
      {false, true, false, true, false, true, false, true},
      {false, true, false, true, true, true, false, false},
      {false, false, true, true, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.classic << c.smooth << c.help_open << c.down << c.repeat);
    Settings s = game_kit::quiet_settings(c.classic);
    s.extras.smooth_scrolling = c.smooth;
    Game g(s);
    ASSERT_TRUE(g.started);
    GameApp& app = g.app();
    if (c.help_open) {
      // Opens the help through its key code; the assertion makes sure that the refusal checked
      // below really happens with the help open.
      app.press(499);
      ASSERT_TRUE(GameAppAccess::help(app).is_open());
    }
    const render::Camera before = GameAppAccess::camera(app);
    EXPECT_EQ(app.arrow_scroll(ScrollDir::down, c.down, c.repeat), c.taken);
    EXPECT_EQ(GameAppAccess::camera(app) != before, c.moves);
    const Point held = GameAppAccess::scroller(app).held_direction();
    EXPECT_EQ(held != (Point{0, 0}), c.held);
  }
}

// The directions run in opposite pairs, each step starting where the last one ended, so the camera
// stays near the middle of the map and no limit swallows a step.
TEST(MapArrowScroll, ArrowPressMovesTheCameraOneStepTheWayOfTheArrow) {
  Game g;
  ASSERT_TRUE(g.started);
  GameApp& app = g.app();
  for (const ScrollDir dir : {ScrollDir::up, ScrollDir::down, ScrollDir::left, ScrollDir::right}) {
    const Point before = GameAppAccess::camera(app).pixel();
    ASSERT_TRUE(app.arrow_scroll(dir, true, false));
    const Point after = GameAppAccess::camera(app).pixel();
    switch (dir) {
      case ScrollDir::up: EXPECT_LT(after.y, before.y); break;
      case ScrollDir::down: EXPECT_GT(after.y, before.y); break;
      case ScrollDir::left: EXPECT_LT(after.x, before.x); break;
      default: EXPECT_GT(after.x, before.x); break;
    }
  }
}

// A release has to pass even with the help open: if it were held back too, the direction would
// stay held after the key is up, and the map would go on scrolling once the help is closed.
TEST(MapScrollKeys, PressWaitsWhileTheHelpIsOpenReleaseAlwaysPasses) {
  Settings s = game_kit::quiet_settings();
  s.extras.smooth_scrolling = true;
  Game g(s);
  ASSERT_TRUE(g.started);
  GameApp& app = g.app();
  const ui::MapScroller& scroller = GameAppAccess::scroller(app);
  app.scroll_key_held(ScrollDir::right, true);
  EXPECT_EQ(scroller.held_direction(), (Point{1, 0}));
  app.press(499);
  ASSERT_TRUE(GameAppAccess::help(app).is_open());
  app.scroll_key_held(ScrollDir::down, true);
  app.scroll_key_held(ScrollDir::right, false);
  // {0, 0} proves two things: the down press was refused, or this would be {0, 1}, and the release
  // of right went through, or it would be {1, 0}.
  EXPECT_EQ(scroller.held_direction(), (Point{0, 0}));
  app.scroll_key_held(ScrollDir::up, true);
  app.release_scroll_keys();
  EXPECT_EQ(scroller.held_direction(), (Point{0, 0}));
}

// The map follows the pointer, so the camera moves the opposite way, pixel for pixel at normal
// zoom: 64 to the left with the pointer adds 64 to the camera's x. The view is chosen where the
// drag begins, and the other window's camera stays put.
TEST(MapDrag, DragMovesTheViewUnderItsStartUntilItEnds) {
  Settings s = game_kit::quiet_settings();
  s.extras.drag_scrolling = true;
  Game g(s);
  ASSERT_TRUE(g.started);
  g.make_dual();
  GameApp& app = g.app();
  auto& views = GameAppAccess::views(app);
  const Point left = centre(app.map_window_rect(1));
  const render::Camera main_before = GameAppAccess::camera(app);
  const render::Camera left_before = views[1].camera;
  app.drag_begin(left);
  app.drag_move({left.x - 64, left.y - 16});
  EXPECT_EQ(views[1].camera.pixel().x, left_before.pixel().x + 64);
  EXPECT_EQ(views[1].camera.pixel().y, left_before.pixel().y + 16);
  EXPECT_EQ(GameAppAccess::camera(app), main_before);
  app.drag_end();
  const render::Camera ended = views[1].camera;
  // After drag_end a further move has no drag to belong to, so the camera must keep its last
  // place.
  app.drag_move({left.x - 200, left.y});
  EXPECT_EQ(views[1].camera, ended);

  const Point right = centre(app.map_window_rect(0));
  app.drag_begin(right);
  app.drag_move({right.x + 32, right.y});
  // main_before still holds as the starting point, because the drag in window 1 left the main
  // camera alone.
  EXPECT_EQ(GameAppAccess::camera(app).pixel().x, main_before.pixel().x - 32);
}

// The same calls as in the drag test, but without switching drag_scrolling on; there, these 64
// pixels moved the camera by 64.
TEST(MapDrag, WithoutDragScrollingNothingMoves) {
  Game g;
  ASSERT_TRUE(g.started);
  GameApp& app = g.app();
  const render::Camera before = GameAppAccess::camera(app);
  app.drag_begin(g.map_centre());
  app.drag_move({g.map_centre().x - 64, g.map_centre().y});
  EXPECT_EQ(GameAppAccess::camera(app), before);
}

// The text reads x,y, then optionally zoom, level and dual. An empty or unknown zoom means normal
// size without a complaint in the log, a level left out keeps the view's own, and level 40 is held
// at 15.
TEST(ShotView, TextsSetCameraZoomLevelAndViews) {
  struct Case {
    const char* text;
    ui::MapZoom zoom;
    int level;
    bool dual;
  };
  // The views start at level 9 with the normal zoom; the fixture map is small, so the rows stay
  // low enough for the half size too.
  const Case cases[] = {
      {"10,4", {1, 1}, 9, false},       {"10,4,half,3", {2, 1}, 3, false}, {"10,4,,40", {1, 1}, 15, false},
      {"10,4,2x", {1, 2}, 9, false},    {"10,4,3x,9", {1, 3}, 9, false},   {"10,4,big", {1, 1}, 9, false},
      {"10,4,half,1,dual", {2, 1}, 1, true}, {"-3,4", {1, 1}, 9, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Game g;
    ASSERT_TRUE(g.started);
    GameApp& app = g.app();
    // A new game starts at level 15, which is also the highest level; starting from 9 tells a
    // level left alone from one that was set or limited.
    GameAppAccess::views(app)[0].level = 9;
    const testing::LogCapture log;
    app.shot_view(c.text);
    EXPECT_EQ(log.count("--view"), 0u);
    EXPECT_EQ(app.map_zoom(), c.zoom.zoom);
    EXPECT_EQ(app.map_magnify(), c.zoom.magnify);
    EXPECT_EQ(GameAppAccess::views(app)[0].level, c.level);
    EXPECT_EQ(app.map_views(), c.dual ? 2 : 1);
    // A cell left of the map is held at the camera's limit.
    const std::int32_t x = std::string(c.text).starts_with("-3") ? app.bounds().min.x : 10;
    EXPECT_EQ(GameAppAccess::camera(app), (render::Camera{x, 4, {0, 0}}));
    if (c.dual) {
      EXPECT_EQ(GameAppAccess::views(app)[1].camera, (render::Camera{10, 4, {0, 0}}));
      // The only dual row asks for half size, so 2 shows that window 1 takes over the zoom along
      // with the camera.
      EXPECT_EQ(GameAppAccess::views(app)[1].zoom, 2);
    }
    EXPECT_TRUE(GameAppAccess::full_redraw(app));
  }
}

// A bad text is refused as a whole: in the rows with a bad level the position and "half" are
// readable, yet neither is applied. An empty level is an error, although an empty zoom is not.
TEST(ShotView, MalformedTextsAreLoggedAndChangeNothing) {
  struct Case {
    const char* text;
    const char* line;
  };
  // 4294967306 is 2^32 + 10, which cut to 32 bits would pass for cell 10; it has to be refused,
  // not wrapped. A leading plus sign is refused as well.
  const Case cases[] = {
      {"10", "--view expects x,y[,zoom[,level]], got '10'"},
      {"a,b", "--view expects x,y[,zoom[,level]], got 'a,b'"},
      {"10,+20", "--view expects x,y[,zoom[,level]], got '10,+20'"},
      {"4294967306,20", "--view expects x,y[,zoom[,level]], got '4294967306,20'"},
      {"", "--view expects x,y[,zoom[,level]], got ''"},
      {"10,20,half,x", "--view: bad level 'x'"},
      {"10,20,half,", "--view: bad level ''"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Game g;
    ASSERT_TRUE(g.started);
    GameApp& app = g.app();
    const render::Camera before = GameAppAccess::camera(app);
    // Cleared first, since the flag may still be set from starting the game; only then does the
    // last check show that shot_view asked for no redraw.
    GameAppAccess::full_redraw_flag(app) = false;
    const testing::LogCapture log;
    app.shot_view(c.text);
    EXPECT_EQ(log.count(c.line), 1u);
    EXPECT_EQ(GameAppAccess::camera(app), before);
    EXPECT_EQ(app.map_zoom(), 1);
    EXPECT_EQ(GameAppAccess::views(app)[0].level, 15);
    EXPECT_FALSE(GameAppAccess::full_redraw(app));
  }
}

}  // namespace
}  // namespace vlk::app
