/*
 * Presses event codes into a running GameApp and checks which of its windows is open afterwards,
 * on the Modern and the Classic canvas, with and without a game. GameDriver starts a game and
 * carries the frame driver as its member d, while a plain AppDriver stays on the title screen;
 * GameAppAccess, here A, reaches the windows, camera and settings behind the app. Refusals are
 * read from captured log lines, so the exact wording of those lines is part of what is tested. A
 * press takes effect at once, but after a typed key or a canvas change a frame runs before the
 * result is read.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <vlk/app/app_fixtures.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/texts/keymap.hpp>

#include "game_kit.hpp"

namespace vlk::app {
namespace {

using game_kit::GameDriver;
using A = GameAppAccess;

// The extra windows' event codes, as the shell's --press hands them over.
constexpr std::uint16_t kHelp = 499;
constexpr std::uint16_t kKeys = 500;
constexpr std::uint16_t kLog = 501;
// A kind's code is 503 plus its enumerator value, so a kind of value 2 is pressed as 505.
// Renumbering InsightKind therefore moves the codes that these tests press.
std::uint16_t insight_code(InsightKind kind) { return static_cast<std::uint16_t>(503 + static_cast<int>(kind)); }

TEST(HelpLogInsightKeyWindows, ClassicCanvasRefusesEveryOpenerWithItsReason) {
  // Lowers the level for the app's log to debug while the test runs, so that refusals logged at
  // that level count too.
  const testing::LogSetting levels("app=debug", log::Level::debug);
  GameDriver g(game_kit::quiet_settings(true));
  ASSERT_TRUE(g.started);
  GameApp& app = g.app();
  struct Case {
    const char* line;
    std::uint16_t code;
  };
  const std::vector<Case> cases = {
      {"help not opened (classic true, video false, picture show false)", kHelp},
      {"message log not opened (game true, classic true, video false, picture show false)", kLog},
      {"keybindings not opened (classic true, video false, picture show false)", kKeys},
      {"insight window 1 not opened (classic true, map screen true, game true)", insight_code(InsightKind::stations)},
  };
  // Each refusal names the state that led to it. The game is running in all four cases, so the
  // Classic canvas is what turns the openers down.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // A new capture for each case keeps the count at the lines of this one press.
    const testing::LogCapture log;
    app.press(c.code);
    EXPECT_EQ(log.count(c.line), 1u);
    EXPECT_FALSE(app.modal_open());
  }
  // The information key is the DOS game's letter in the Classic canvas; asked directly, the
  // INFORMATION menu refuses and says why.
  g.d.key({ui::Key::character, 'i'});
  g.d.frame();
  EXPECT_NE(app.window_name(), "info");
  const testing::LogCapture log;
  EXPECT_FALSE(A::open_info_menu(app));
  EXPECT_EQ(log.count("INFORMATION menu not opened (classic true, map screen true, game true, modal false)"), 1u);
  EXPECT_NE(app.window_name(), "info");
  // Tool 0 opens the message log on the Modern canvas, so the false result here comes from the
  // canvas and not from the tool number.
  EXPECT_FALSE(A::open_info_tool(app, 0));
}

// The three windows each replace an open help window instead of lying on top of it. Every case
// starts its own game, so no window is left over from the case before.
TEST(HelpLogInsightKeyWindows, LogAndKeyWindowsCloseTheHelp) {
  struct Case {
    const char* name;
    std::uint16_t code;
    // The windows are reached through different accessors, so each case brings its own check for
    // being open.
    std::function<bool(GameApp&)> is_open;
  };
  const std::vector<Case> cases = {
      {"message log", kLog, [](GameApp& a) { return A::log_window(a).is_open(); }},
      {"key bindings", kKeys, [](GameApp& a) { return A::keybind(a).is_open(); }},
      {"insight", insight_code(InsightKind::history), [](GameApp& a) { return A::insight(a).is_open(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameDriver g;
    ASSERT_TRUE(g.started);
    GameApp& app = g.app();
    app.press(kHelp);
    ASSERT_TRUE(A::help(app).is_open());
    app.press(kHelp);  // already open: stays open
    ASSERT_TRUE(A::help(app).is_open());
    app.press(c.code);
    EXPECT_TRUE(c.is_open(app));
    EXPECT_FALSE(A::help(app).is_open());
    EXPECT_EQ(A::armed_tool(app), 0);
  }
}

// Both kinds are shown by the one insight window: the second press leaves it open and changes its
// kind, so there are never two lists to close.
TEST(HelpLogInsightKeyWindows, SecondInsightKindReplacesTheFirst) {
  GameDriver g;
  ASSERT_TRUE(g.started);
  GameApp& app = g.app();
  app.press(insight_code(InsightKind::vehicles));
  ASSERT_TRUE(A::insight(app).is_open());
  EXPECT_EQ(A::insight(app).kind(), InsightKind::vehicles);
  app.press(insight_code(InsightKind::stations));
  EXPECT_TRUE(A::insight(app).is_open());
  EXPECT_EQ(A::insight(app).kind(), InsightKind::stations);
}

TEST(HelpLogInsightKeyWindows, InformationToolsOpenTheirWindowAndWarnOnAnUnknownOne) {
  struct Case {
    int tool;
    bool opens;
    // For tool 4 this asks for any modal window at all. Comparing the answer with opens then works
    // for both outcomes: a known tool has its window open, the unknown one has nothing open.
    std::function<bool(GameApp&)> is_open;
  };
  const std::vector<Case> cases = {
      {0, true, [](GameApp& a) { return A::log_window(a).is_open(); }},
      {1, true, [](GameApp& a) { return A::insight(a).is_open() && A::insight(a).kind() == InsightKind::vehicles; }},
      {2, true, [](GameApp& a) { return A::insight(a).is_open() && A::insight(a).kind() == InsightKind::stations; }},
      {3, true, [](GameApp& a) { return A::insight(a).is_open() && A::insight(a).kind() == InsightKind::history; }},
      {4, false, [](GameApp& a) { return a.modal_open(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    GameDriver g;
    ASSERT_TRUE(g.started);
    const testing::LogCapture log;
    EXPECT_EQ(A::open_info_tool(g.app(), c.tool), c.opens);
    EXPECT_EQ(c.is_open(g.app()), c.opens);
    // The text names tool 4 literally, so the other tools expect a count of 0, which also shows
    // that a known tool does not warn.
    EXPECT_EQ(log.count("INFORMATION: unknown tool 4"), c.tool == 4 ? 1u : 0u);
  }
}

TEST(HelpLogInsightKeyWindows, LogJumpCentresOnlyOnTheMapScreen) {
  GameDriver g;
  ASSERT_TRUE(g.started);
  GameApp& app = g.app();
  // Held by value, because the jump changes the camera that the accessor reaches. The site lies 20
  // cells away on both axes so that centring on it has to move the view.
  const render::Camera before = A::camera(app);
  A::jump_to_site(app, LogSite{before.cell_x + 20, before.cell_y + 20, 1});
  EXPECT_NE(A::camera(app).cell_x, before.cell_x);

  // A second app without a game stays on the title screen, where the same jump must leave both
  // camera coordinates as they were.
  fixtures::AppDriver d(game_kit::quiet_settings(), {640, 480}, game_kit::with_maps());
  d.frame();
  ASSERT_EQ(d.app().screen(), Screen::title);
  const render::Camera title = A::camera(d.app());
  A::jump_to_site(d.app(), LogSite{40, 40, 1});
  EXPECT_EQ(A::camera(d.app()).cell_x, title.cell_x);
  EXPECT_EQ(A::camera(d.app()).cell_y, title.cell_y);
}

TEST(HelpLogInsightKeyWindows, ClassicCanvasIgnoresTheStoredKeyBindingsAndModernBringsThemBack) {
  Settings s = game_kit::quiet_settings();
  s.key_overrides = {{"message_log", "k"}};
  fixtures::AppDriver d(s, {640, 480}, game_kit::with_maps());
  d.frame();
  // key_overridden takes only the action and no app, so the bindings it reads live outside the app
  // object. They follow the settings only when apply_key_overrides runs, which is why each change
  // of the canvas setting below is followed by that call.
  EXPECT_TRUE(key_overridden(KeyAction::message_log));
  A::settings(d.app()).extras.classic_canvas = true;
  A::apply_key_overrides(d.app());
  EXPECT_FALSE(key_overridden(KeyAction::message_log));
  EXPECT_EQ(A::settings(d.app()).key_overrides.size(), 1u);  // kept for the Modern canvas
  A::settings(d.app()).extras.classic_canvas = false;
  A::apply_key_overrides(d.app());
  EXPECT_TRUE(key_overridden(KeyAction::message_log));
}

TEST(HelpLogInsightKeyWindows, HelpAndKeysOpenOnTheTitleScreenTheLogDoesNot) {
  fixtures::AppDriver d(game_kit::quiet_settings(), {640, 480}, game_kit::with_maps());
  d.frame();
  GameApp& app = d.app();
  // The title flow is closed first, so that the presses meet the title screen without its menu.
  A::flow(app).close(*A::desktop(app));
  // The log and the insight lists need a game to report on and stay shut here, while the help and
  // the key bindings do not depend on one.
  app.press(kLog);
  EXPECT_FALSE(A::log_window(app).is_open());
  app.press(insight_code(InsightKind::vehicles));
  EXPECT_FALSE(A::insight(app).is_open());
  app.press(kHelp);
  EXPECT_TRUE(A::help(app).is_open());
  app.press(kKeys);
  EXPECT_TRUE(A::keybind(app).is_open());
  EXPECT_FALSE(A::help(app).is_open());
}

// A canvas change keeps the open list window: it opens again on the new canvas, centred there,
// at the line it showed, with the insight's sort order.
TEST(HelpLogInsightKeyWindows, CanvasChangeOpensTheOpenListWindowAgainOnTheNewCanvas) {
  const struct {
    const char* name;
    std::uint16_t code;
    // The lambdas below spell out their reference return type. Without it the type would be
    // deduced as a value, and the test would not hold the app's own window.
    std::function<ProgramWindow&(GameApp&)> window;
  } cases[] = {
      {"help", kHelp, [](GameApp& a) -> ProgramWindow& { return A::help(a); }},
      {"message log", kLog, [](GameApp& a) -> ProgramWindow& { return A::log_window(a); }},
      {"key bindings", kKeys, [](GameApp& a) -> ProgramWindow& { return A::keybind(a); }},
      {"vehicle list", insight_code(InsightKind::vehicles), [](GameApp& a) -> ProgramWindow& { return A::insight(a); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameDriver g;
    ASSERT_TRUE(g.started);
    g.d.set_canvas_size({1600, 1000});
    g.d.frame();
    g.app().press(c.code);
    g.d.frame();
    // This reference is kept across the canvas change, so the checks after it also show that the
    // same window object is opened again.
    ProgramWindow& window = c.window(g.app());
    ASSERT_TRUE(window.is_open());
    if (c.code == insight_code(InsightKind::vehicles)) A::insight(g.app()).sort_by(0);  // descending now
    // Scrolling may stop early in a short list, so the line reached is read back instead of being
    // taken as 3.
    window.scroll(*A::desktop(g.app()), 3);
    const std::size_t top = window.top();
    // Two sizes arrive before the next frame, and only the last one, 1200 by 800, may decide the
    // window's place.
    g.app().set_canvas({1400, 900});
    g.d.set_canvas_size({1200, 800});
    g.d.frame();
    ASSERT_TRUE(window.is_open());
    const render::Rect r = window.rect();
    // Centred by integer halving: a window 601 wide would stand at (1200 - 601) / 2 = 299.
    EXPECT_EQ(r.x, (1200 - r.w) / 2);
    EXPECT_LE(r.y + r.h, 800);
    EXPECT_EQ(window.top(), std::min(top, window.max_top()));
    if (c.code == insight_code(InsightKind::vehicles)) {
      EXPECT_TRUE(A::insight(g.app()).sort_descending());
    }
    // It works on: the key that closes it closes it.
    g.d.key({ui::Key::escape});
    g.d.frame();
    EXPECT_FALSE(window.is_open());
  }
}

// The timer pause's banner stays up over a canvas change, drawn on the new canvas as a banner
// opened there is: the same pixels in its box.
TEST(HelpLogInsightKeyWindows, CanvasChangeKeepsThePauseBannerDrawn) {
  // The last window in the manager is the topmost one. With no window, or one that has drawn
  // nothing, the result is an empty rectangle, which the assertion on the fresh banner rejects.
  const auto banner_box = [](GameApp& app) {
    const WindowManager& windows = A::game_windows(app);
    const GameWindow* top = windows.size() > 0 ? windows.window_at(windows.size() - 1) : nullptr;
    const std::vector<render::Rect> rects = top != nullptr ? top->drawn_rects() : std::vector<render::Rect>{};
    return rects.empty() ? render::Rect{} : rects.front();
  };
  // Copies the box row by row as palette indices. The cursor is hidden first, since its pixels
  // would otherwise be compared along with the banner.
  const auto pixels = [](GameApp& app, render::Rect r) {
    A::desktop(app)->hide_cursor();
    const render::Framebuffer8& fb = A::desktop(app)->canvas().framebuffer();
    std::vector<std::uint8_t> out;
    for (std::int32_t y = r.y; y < r.y + r.h; ++y) {
      for (std::int32_t x = r.x; x < r.x + r.w; ++x) out.push_back(fb.at({x, y}));
    }
    return out;
  };
  GameDriver resized;
  ASSERT_TRUE(resized.started);
  resized.d.set_canvas_size({1600, 1000});
  resized.d.frame();
  ASSERT_TRUE(resized.app().open_game_window("pause_banner"));
  resized.d.frame();
  // Two changes before the map screen's next update, as a window dragged to its size gives.
  resized.app().set_canvas({1400, 900});
  resized.d.set_canvas_size({1200, 800});
  resized.d.frame();
  resized.d.frame();
  ASSERT_EQ(resized.app().window_name(), "pause_banner");

  // The reference is a second game that had the final size before its banner opened, so it never
  // went through a canvas change.
  GameDriver fresh;
  ASSERT_TRUE(fresh.started);
  fresh.d.set_canvas_size({1200, 800});
  fresh.d.frame();
  ASSERT_TRUE(fresh.app().open_game_window("pause_banner"));
  fresh.d.frame();
  const render::Rect box = banner_box(fresh.app());
  ASSERT_FALSE(box.empty());
  // The boxes have to agree first: both pixel reads use the fresh banner's box, which only covers
  // the resized banner if that stands in the same place.
  EXPECT_EQ(banner_box(resized.app()), box);
  EXPECT_EQ(pixels(resized.app(), box), pixels(fresh.app(), box));
}

}  // namespace
}  // namespace vlk::app
