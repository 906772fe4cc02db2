/*
 * Follows windows from the request to open them to what comes after they close. Windows drawn by
 * the program are described by a ModalWindow and opened with open_window, game windows are opened
 * by their registered name with open_game_window. When a window closes, window_closed looks at
 * requests noted earlier in the app and goes on to one of them: an Extras entry, the support
 * bundle, the mods page, a rules page or the title menu. Most tests set these requests directly
 * through GameAppAccess and then check which window is open and which requests are left.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/app/app_fixtures.hpp>
#include <vlk/app/mods_page.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/app/windows/level_peek.hpp>

#include "game_kit.hpp"
#include "mod_game_kit.hpp"

namespace vlk::app {
namespace {

using game_kit::GameDriver;

// Fixed id and rectangle let the refresh test tell kept values from new ones. All buttons share
// one rectangle, which is enough because the tests address them by id.
ModalWindow note(std::string name, std::string caption, std::vector<std::int32_t> buttons) {
  ModalWindow w;
  w.name = std::move(name);
  w.save_id = 2001;
  w.rect = {100, 100, 240, 120};
  w.caption = std::move(caption);
  for (const std::int32_t id : buttons) w.buttons.push_back(WindowButton{id, {10, 80, 60, 20}, "OK"});
  return w;
}

// Relies on names() and window_at() having the same order. The window still belongs to the
// manager, so the pointer is good only while it stays open.
const GameWindow* named(const WindowManager& open, std::string_view name) {
  const std::vector<std::string_view> names = open.names();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return open.window_at(i);
  }
  return nullptr;
}

// What a closing window hands over to: the flags set before the close, and the follow-ups and
// title menu that come of it: the Extras entry that runs (without a game it is dropped with a
// warning), the program-drawn window that opens and the title menu.
struct CloseCase {
  const char* name;
  bool desktop;
  bool mods_page;
  int extras;
  bool support;
  bool support_return;
  bool rules;
  bool extras_ran;
  std::string_view window;
  bool menu_opens;
  bool rules_open;
};

TEST(GameAppWindowClosed, FollowsUpInItsOrder) {
  // The rows give the order of precedence, since each one drops the request that won in the row
  // before: Extras entry, support bundle, return to the mods page, rules, title menu. In the first
  // row all are set and only the Extras entry runs. Without a desktop no window and no menu opens.
  const std::vector<CloseCase> cases = {
      {"mods page, then the Extras entry", true, true, 5, true, true, true, true, "", false, false},
      {"support bundle", true, false, 0, true, true, true, false, "support_bundle", false, false},
      {"support return", true, false, 0, false, true, true, false, "mods", false, false},
      {"scheduled rules", true, false, 0, false, false, true, false, "rules", false, true},
      {"menu return", true, false, 0, false, false, false, false, "", true, false},
      {"no desktop: support goes on", false, true, 0, true, false, false, false, "", false, false},
      {"no desktop: support return with rules ends", false, false, 0, false, true, true, false, "", false, false},
  };
  for (const CloseCase& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::AppDriver d(game_kit::quiet_settings(), {640, 480}, game_kit::with_maps());
    if (c.desktop) d.frame();
    GameApp& app = d.app();
    if (c.desktop) {
      // The first frame opens the title menu; left open, it would make the menu check below true
      // from the start.
      GameAppAccess::flow(app).close(*GameAppAccess::desktop(app));
      ASSERT_FALSE(GameAppAccess::flow(app).menu_open());
    }
    if (c.mods_page) GameAppAccess::mods_page(app) = std::make_unique<ModsPage>(nullptr, ModChoices{}, Language::de, false);
    GameAppAccess::pending_extras(app) = c.extras;
    GameAppAccess::pending_support(app) = c.support;
    GameAppAccess::support_return(app) = c.support_return;
    // Only notes the request; the page itself is opened by window_closed.
    if (c.rules) app.open_legacy_window(LegacyWindow::rules_tweaks);
    // Set in every case and after the legacy request, which can clear it, as the information
    // window does. It has to be used up only where the menu opens and kept everywhere else.
    GameAppAccess::menu_return(app) = true;
    const testing::LogSetting levels("mods=warn", log::Level::warn);
    const testing::LogCapture log;

    GameAppAccess::window_closed(app);

    EXPECT_EQ(log.count("Extras entry " + std::to_string(c.extras) + " chosen without a ui context"),
              c.extras_ran ? 1u : 0u);
    EXPECT_EQ(app.window_name(), c.window);
    // A mods page from before the close is given up; one exists afterwards only if the mods window
    // was opened again.
    EXPECT_EQ(GameAppAccess::mods_page(app) != nullptr, c.window == "mods");
    EXPECT_EQ(GameAppAccess::pending_extras(app), 0);
    EXPECT_EQ(GameAppAccess::flow(app).menu_open(), c.menu_opens);
    EXPECT_EQ(GameAppAccess::menu_return(app), !c.menu_opens);
    EXPECT_EQ(app.window_name() == "rules", c.rules_open);
    if (c.rules_open) {
      EXPECT_EQ(GameAppAccess::rules_page(app)->mode(), RuleMode::tweaks);
    }
  }
}

// Both requests share one place, so the later one replaces the earlier. The first window_closed
// takes it, and the second finds nothing left to open.
TEST(GameAppWindowClosed, SecondRulesRequestWinsAndIsTakenOnce) {
  GameDriver g;
  ASSERT_TRUE(g.started);
  const testing::LogCapture log;
  g.app().open_legacy_window(LegacyWindow::rules_fixes);
  g.app().open_legacy_window(LegacyWindow::rules_tweaks);
  GameAppAccess::window_closed(g.app());
  GameAppAccess::window_closed(g.app());
  EXPECT_EQ(log.count("gameplay tweaks page, running game"), 1u);
  EXPECT_EQ(log.count("bug fixes page"), 0u);
  EXPECT_EQ(g.app().window_name(), "rules");
  EXPECT_EQ(GameAppAccess::pending(g.app()), GameApp::Pending::none);
}

TEST(GameAppOpenWindow, CloseRunsTheWindowsOwnCallbackThenTheFollowUps) {
  GameDriver g;
  ASSERT_TRUE(g.started);
  GameApp& app = g.app();
  std::vector<std::string> order;
  ModalWindow w = note("note", "HINWEIS", {1000});
  // Notes whether the title menu was already open when the callback ran, so the recorded word
  // tells the order of the two steps.
  w.on_closed = [&] { order.emplace_back(GameAppAccess::flow(app).menu_open() ? "menu first" : "own"); };
  GameAppAccess::menu_return(app) = true;
  app.open_window(std::move(w));
  ASSERT_TRUE(GameAppAccess::windows(app).is_open());
  EXPECT_EQ(app.window_name(), "note");
  // Closed through the window manager and not by calling window_closed, so this also checks that
  // open_window joins the window's own callback with the follow-ups.
  GameAppAccess::windows(app).close(*GameAppAccess::desktop(app));
  EXPECT_EQ(order, std::vector<std::string>{"own"});
  EXPECT_TRUE(GameAppAccess::flow(app).menu_open());
  EXPECT_FALSE(GameAppAccess::menu_return(app));
}

TEST(GameAppRefreshWindow, KeepsNameRectangleAndCallbacks) {
  GameDriver g;
  ASSERT_TRUE(g.started);
  GameApp& app = g.app();
  // Without an open window nothing happens.
  app.refresh_window(note("other", "NEU", {1001}));
  EXPECT_FALSE(GameAppAccess::windows(app).is_open());

  int clicks = 0;
  ModalWindow w = note("mods", "ALT", {1000});
  w.on_click = [&](std::int32_t) {
    ++clicks;
    return WindowAction::keep;
  };
  app.open_window(std::move(w));
  // Name, id and rectangle all differ from those of the open window, so each check below can tell
  // whether the old value was kept.
  ModalWindow fresh = note("other", "NEU", {1001, 1002});
  fresh.save_id = 77;
  fresh.rect = {0, 0, 10, 10};
  fresh.layout = std::make_shared<const formats::T6Fmt>(game_kit::game_fmt());
  // Passes a copy, since the layout of the fresh window is compared afterwards.
  app.refresh_window(fresh);
  const ModalWindow& open = GameAppAccess::windows(app).window();
  EXPECT_EQ(open.name, "mods");
  EXPECT_EQ(open.save_id, 2001);
  EXPECT_EQ(open.rect, (render::Rect{100, 100, 240, 120}));
  EXPECT_EQ(open.caption, "NEU");
  ASSERT_EQ(open.buttons.size(), 2u);
  EXPECT_EQ(open.buttons[1].id, 1002);
  EXPECT_EQ(open.layout, fresh.layout);
  ASSERT_TRUE(open.on_click);
  (void)open.on_click(1001);
  EXPECT_EQ(clicks, 1);
  // Neither description set this callback; open_window filled it in. If the refresh lost it,
  // closing the window would no longer lead to the follow-ups.
  ASSERT_TRUE(open.on_closed);
}

TEST(GameAppOpenGameWindow, ModernKeepsOneLeftSubmenuClassicKeepsAll) {
  for (const bool classic : {false, true}) {
    SCOPED_TRACE(classic);
    const Settings settings = game_kit::quiet_settings(classic);
    GameDriver g(settings);
    ASSERT_TRUE(g.started);
    GameApp& app = g.app();
    WindowManager& open = GameAppAccess::game_windows(app);
    ASSERT_TRUE(app.open_game_window("submenu_trains"));
    const GameWindow* trains = named(open, "submenu_trains");
    ASSERT_NE(trains, nullptr);
    // The same submenu again is not closed first: the open window stays the same object.
    ASSERT_TRUE(app.open_game_window("submenu_trains"));
    // Compares addresses, because a window closed and opened again under the same name would pass
    // a check by name.
    EXPECT_EQ(named(open, "submenu_trains"), trains);
    ASSERT_TRUE(app.open_game_window("submenu_build"));
    // Opening a second submenu closes the first in Modern only, so the expected value is the
    // classic flag itself.
    EXPECT_EQ(open.contains("submenu_trains"), classic);
    EXPECT_TRUE(open.contains("submenu_build"));
  }
}

TEST(GameAppOpenGameWindow, UnregisteredNameLogsAndTellsNoMod) {
  const testing::TempDir mods;
  // The mod answers each opened window with a message, so a notice in the queue shows that it was
  // told.
  game_kit::write_ui_mod(mods.path(), "watch", "vlk.on('ui.window_opened', function(ev) vlk.ui.message('seen', ev.name) end)",
                         R"({"seen": "OPENED %1"})");
  GameDriver g(game_kit::quiet_settings(), game_kit::with_mods(mods.path()));
  ASSERT_TRUE(g.started);
  GameApp& app = g.app();
  const testing::LogSetting levels("app=info", log::Level::info);
  const testing::LogCapture log;
  EXPECT_FALSE(app.open_game_window("no_such_window"));
  EXPECT_EQ(log.count("window 'no_such_window' is not registered"), 1u);
  EXPECT_TRUE(GameAppAccess::notices(app).empty());
  // A registered window that opens is told to the mods, whose answers are queued at once.
  EXPECT_TRUE(app.open_game_window("speed"));
  ASSERT_EQ(GameAppAccess::notices(app).size(), 1u);
  // The window name "speed" takes the place of %1 in the mod's text and comes out in capitals.
  EXPECT_EQ(GameAppAccess::notices(app).front().message->lines, std::vector<std::string>{"OPENED SPEED"});
}

TEST(GameAppOpenGameWindow, HidesTheLevelPeekAndNeedsADesktop) {
  GameDriver g;
  ASSERT_TRUE(g.started);
  GameApp& app = g.app();
  // A reference to the app's own pointer, so the check after opening sees that the app has given
  // the peek up.
  auto& peek = GameAppAccess::level_peek(app);
  peek = std::make_unique<LevelPeek>();
  (void)peek->open(app.window_context());
  ASSERT_TRUE(app.open_game_window("speed"));
  EXPECT_EQ(peek, nullptr);

  // Has run no frame and so has no desktop; the same name opened above, which leaves that as the
  // only reason to fail.
  fixtures::AppDriver bare(game_kit::quiet_settings(), {640, 480}, game_kit::with_maps());
  EXPECT_FALSE(bare.app().open_game_window("speed"));
}

TEST(GameAppOpenLegacyWindow, InformationClosesTheTitleFlowAndTheMenuReturn) {
  fixtures::AppDriver d(game_kit::quiet_settings(), {640, 480}, game_kit::with_maps());
  d.frame();
  GameApp& app = d.app();
  ASSERT_TRUE(GameAppAccess::flow(app).menu_open());
  // Left set, this would bring the title menu back when a window closes, so opening the
  // information has to clear it.
  GameAppAccess::menu_return(app) = true;
  app.open_legacy_window(LegacyWindow::info);
  EXPECT_FALSE(GameAppAccess::flow(app).menu_open());
  EXPECT_FALSE(GameAppAccess::menu_return(app));
}

}  // namespace
}  // namespace vlk::app
