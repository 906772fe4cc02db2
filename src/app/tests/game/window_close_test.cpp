// The window manager's close button takes the quit path: in the Modern canvas a running game is
// asked about first, the replay is recorded as on quitting, and the Classic canvas quits at once.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include <vlk/app/app_fixtures.hpp>
#include <vlk/app/session/game_session.hpp>

#include "../replay/replay_kit.hpp"
#include "game_kit.hpp"

namespace vlk::app {
namespace {

namespace fs = std::filesystem;
using game_kit::GameDriver;

bool has_replay(GameDriver& g) {
  const fs::path folder = g.d.kit().config().dirs.replays_folder();
  return fs::is_directory(folder) && !fs::is_empty(folder);
}

TEST(WindowClose, ModernGameAsksWithTheQuitWindowAndASecondCloseQuitsWithTheReplay) {
  GameDriver g;
  ASSERT_TRUE(g.started);
  g.d.frame();
  replay_kit::play(g.session(), 50);
  g.app().request_close();
  EXPECT_FALSE(g.app().quit_requested());
  EXPECT_EQ(g.app().window_name(), "quit");
  EXPECT_FALSE(has_replay(g));
  g.d.frame();
  EXPECT_FALSE(g.app().quit_requested());
  g.app().request_close();
  EXPECT_TRUE(g.app().quit_requested());
  EXPECT_TRUE(has_replay(g));
}

TEST(WindowClose, ClassicCanvasAndTitleScreenQuitAtOnce) {
  {
    GameDriver g(game_kit::quiet_settings(true));
    ASSERT_TRUE(g.started);
    g.d.frame();
    g.app().request_close();
    EXPECT_TRUE(g.app().quit_requested());
  }
  {
    fixtures::AppDriver d(game_kit::quiet_settings(), {640, 480}, game_kit::with_maps());
    d.frame();
    d.app().request_close();
    EXPECT_TRUE(d.app().quit_requested());
  }
}

// The quit window opens over whatever window is open and, lying on top, alone takes the input:
// Escape closes it and leaves the window under it open.
TEST(WindowClose, QuitWindowOverAnotherWindowTakesTheInput) {
  for (const std::string_view under : {"help", "save list", "rules window"}) {
    SCOPED_TRACE(under);
    GameDriver g;
    ASSERT_TRUE(g.started);
    g.d.frame();
    if (under == "help") {
      g.d.key({ui::Key::f1});
    } else if (under == "save list") {
      g.d.press(162);
    } else {
      g.d.press(498);
    }
    g.d.frame();
    const auto under_open = [&] {
      if (under == "help") return GameAppAccess::help(g.app()).is_open();
      if (under == "save list") return GameAppAccess::flow(g.app()).list_item() == 162;
      return GameAppAccess::windows(g.app()).is_open();
    };
    ASSERT_TRUE(under_open());
    g.app().request_close();
    ASSERT_TRUE(GameAppAccess::game_windows(g.app()).contains("quit"));
    EXPECT_EQ(g.app().window_name(), "quit");
    g.d.key({ui::Key::escape});
    g.d.frames(2);
    EXPECT_FALSE(GameAppAccess::game_windows(g.app()).contains("quit"));
    EXPECT_TRUE(under_open());
    EXPECT_FALSE(g.app().quit_requested());
  }
}

// The close button opens the quit window while the shell hands in the frame's input: a click of
// the same frame on the window's main-menu strip, made before the close request or after it, was
// made before the window was shown and does nothing. A click once the window has stood for a
// quarter second ends the game to the main menu.
TEST(WindowClose, QuitWindowTakesNoClickMadeBeforeItWasShown) {
  constexpr std::uint16_t kMainMenu = 1001;
  for (const bool click_first : {true, false}) {
    SCOPED_TRACE(click_first ? "click before the close request" : "click after the close request");
    GameDriver g;
    ASSERT_TRUE(g.started);
    g.d.frame();
    // Where the strip lies: the window opened once and closed again.
    g.app().request_close();
    const std::optional<render::Point> strip = game_kit::window_point(g.app(), "quit", kMainMenu);
    ASSERT_TRUE(strip.has_value());
    g.d.key({ui::Key::escape});
    g.d.frames(2);
    ASSERT_FALSE(GameAppAccess::game_windows(g.app()).contains("quit"));
    // The game counts as saved, so that the strip's click ends it without asking once more.
    GameAppAccess::saved_ticks(g.app()) = g.session().ticks();

    ui::InputRouter& input = g.app().input();
    const auto click = [&] {
      input.mouse_move(*strip);
      input.mouse_button(ui::Button::left, true);
      input.mouse_button(ui::Button::left, false);
    };
    if (click_first) click();
    g.app().request_close();
    if (!click_first) click();
    g.d.frames(2);
    EXPECT_EQ(g.app().window_name(), "quit");
    EXPECT_EQ(g.app().screen(), Screen::map);

    // A click once the window has stood for a quarter second.
    g.d.frames_for(ui::Desktop::kEarlyPressUs);
    click();
    g.d.frames(2);
    EXPECT_FALSE(GameAppAccess::game_windows(g.app()).contains("quit"));
    EXPECT_EQ(g.app().screen(), Screen::title);
    EXPECT_FALSE(g.app().quit_requested());
  }
}

}  // namespace
}  // namespace vlk::app
