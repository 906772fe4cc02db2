/*
 * Checks what SystemServices answers and what it passes on to the application: the display
 * countdown, window places, unsaved progress, quitting and language packs. GameAppAccess opens the
 * application's inner state, so a test either sets a field there and asks the service, or calls
 * the service and reads the field back. Tests without a game build a bare AppDriver; those that
 * need a session build a GameDriver and assert that it started before they touch it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <vlk/app/app_fixtures.hpp>
#include <vlk/app/replay/replay_file.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/render/overlay.hpp>

#include "game_kit.hpp"

namespace vlk::app {
namespace {

using game_kit::GameDriver;

TEST(AppSystemServicesDisplay, ConfirmSecondsRoundUpAndAreEmptyWithoutAChange) {
  fixtures::AppDriver d(game_kit::quiet_settings(), {640, 480}, game_kit::with_maps());
  SystemServices& sys = GameAppAccess::system(d.app());
  EXPECT_EQ(sys.display_confirm_seconds(), std::nullopt);
  const struct {
    std::int64_t remaining_us;
    // Microseconds left against the seconds shown: a begun second counts in full, so 1'000'001
    // gives 2, while zero and an overrun of -5 both give 0.
    int seconds;
  } cases[] = {{-5, 0}, {0, 0}, {1, 1}, {1'000'000, 1}, {1'000'001, 2}, {10'000'000, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.remaining_us);
    GameAppAccess::display_confirm(d.app()) = GameApp::DisplayConfirm{DisplaySettings{}, c.remaining_us};
    EXPECT_EQ(sys.display_confirm_seconds(), c.seconds);
  }
  GameAppAccess::display_generation(d.app()) = 42;
  EXPECT_EQ(sys.display_generation(), 42u);
}

TEST(AppSystemServicesMenuPosition, TitleScreenUsesTheClassicScreen) {
  fixtures::AppDriver d(game_kit::quiet_settings(), {800, 600}, game_kit::with_maps());
  d.frame();
  SystemServices& sys = GameAppAccess::system(d.app());
  const render::Point options = GameAppAccess::flow(d.app()).subwindow_position(163);
  // Centred in 640x480 although the window is 800x600: (640 - 200) / 2 = 220 and (480 - 100) / 2 =
  // 190.
  EXPECT_EQ(sys.menu_window_position(0, {200, 100}), (render::Point{220, 190}));
  // The options window at x 136 of the area, its y kept inside the area's 480 rows.
  EXPECT_EQ(sys.menu_window_position(163, {200, 100}), (render::Point{136, std::min(options.y, 380)}));
  // A height of 470 leaves 480 - 470 = 10 rows above the window. The next one, 600 high, would
  // give -120 and stops at 0.
  EXPECT_EQ(sys.menu_window_position(163, {200, 470}), (render::Point{136, std::min(options.y, 10)}));
  EXPECT_EQ(sys.menu_window_position(163, {200, 600}), (render::Point{136, 0}));
  // Another entry's subwindow is pushed up to the area's bottom, never above 0.
  const render::Point speed = GameAppAccess::flow(d.app()).subwindow_position(165);
  // At its own y this window would end at row 510, 30 below the area, so it moves up by exactly
  // those 30.
  EXPECT_EQ(sys.menu_window_position(165, {100, 480 - speed.y + 30}), (render::Point{speed.x, speed.y - 30}));
  EXPECT_EQ(sys.menu_window_position(165, {100, 700}), (render::Point{speed.x, 0}));
}

TEST(AppSystemServicesMenuPosition, MapScreenCentresInTheDialogArea) {
  GameDriver g(game_kit::quiet_settings(), game_kit::with_maps());
  ASSERT_TRUE(g.started);
  const render::Rect area{192, 144, 640, 480};
  GameAppAccess::layout(g.app()).dialog_area = area;
  SystemServices& sys = GameAppAccess::system(g.app());
  // The area's origin counts here: 192 + 220 = 412 and 144 + 190 = 334.
  EXPECT_EQ(sys.menu_window_position(0, {200, 100}),
            (render::Point{area.x + (area.w - 200) / 2, area.y + (area.h - 100) / 2}));
  EXPECT_EQ(sys.menu_window_position(163, {200, 100}).x, area.x + 136);
  EXPECT_LE(sys.menu_window_position(163, {200, 300}).y + 300, area.y + area.h);
}

TEST(AppSystemServicesGame, UnsavedOnlyOnTheMapScreenWithNewTicks) {
  GameDriver g;
  ASSERT_TRUE(g.started);
  SystemServices& sys = GameAppAccess::system(g.app());
  g.session().tick();
  EXPECT_TRUE(sys.game_unsaved());
  // Unsaved means that the tick count differs from the one stored at the last save; making them
  // equal stands in for saving.
  GameAppAccess::saved_ticks(g.app()) = g.session().ticks();
  EXPECT_FALSE(sys.game_unsaved());
  // A new tick makes the counts differ again, so the false below can come just from the title
  // screen.
  g.session().tick();
  GameAppAccess::screen(g.app()) = Screen::title;
  EXPECT_FALSE(sys.game_unsaved());
}

TEST(AppSystemServicesGame, QuitRecordsTheReplayFirst) {
  GameDriver g;
  ASSERT_TRUE(g.started);
  for (int i = 0; i < 3; ++i) g.session().tick();
  const std::filesystem::path replays = g.d.kit().config().dirs.replays_folder();
  GameAppAccess::system(g.app()).request_quit();
  // The replay of the game up to now was written before the program ends.
  std::vector<std::filesystem::path> written;
  if (std::filesystem::is_directory(replays)) {
    for (const auto& e : std::filesystem::directory_iterator(replays)) written.push_back(e.path());
  }
  // An assertion, because written[0] is read next. One file also shows that quitting did not
  // record the game twice.
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(read_replay(written[0]).ticks, g.session().ticks());
  EXPECT_TRUE(GameAppAccess::flow(g.app()).quit_requested());
  // The flow holds the request at once; the application's own flag is checked after a frame has
  // run.
  g.d.frame();
  EXPECT_TRUE(g.app().quit_requested());
}

TEST(AppSystemServicesGame, ForwardsToTheApplication) {
  GameDriver g;
  ASSERT_TRUE(g.started);
  GameApp& app = g.app();
  SystemServices& sys = GameAppAccess::system(app);
  // Addresses are compared, not values: the service must hand out the application's own object, so
  // that a change made through it is not lost in a copy.
  EXPECT_EQ(&sys.settings(), &GameAppAccess::settings(app));
  EXPECT_EQ(&sys.ui_state(), &GameAppAccess::system_state(app));
  sys.set_speed(12);
  EXPECT_EQ(app.settings().speed, 12);
  sys.open_info_tool(3);
  EXPECT_EQ(GameAppAccess::pending_info_tool(app), 3);
  // The change reaches the application: the colour-blind overlay colours go in force.
  GameAppAccess::settings(app).extras.colour_blind = true;
  sys.settings_changed();
  EXPECT_TRUE(render::overlay_colour_blind());
  sys.return_to_main_menu();
  EXPECT_TRUE(GameAppAccess::return_to_title(app));
}

TEST(AppSystemServicesLanguagePacks, ListTheUserLanguageFolder) {
  fixtures::AppDriver d(game_kit::quiet_settings(), {640, 480}, game_kit::with_maps());
  const std::filesystem::path folder = d.kit().config().dirs.languages;
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "fr.txt") << "pack.name = Francais\nok = OUI\n";
  const std::vector<LanguagePackInfo> packs = GameAppAccess::system(d.app()).language_packs();
  ASSERT_EQ(packs.size(), 1u);
  // The code is the file name without its extension, and the name is the pack.name entry in
  // capitals.
  EXPECT_EQ(packs[0].code, "fr");
  EXPECT_EQ(packs[0].name, "FRANCAIS");
}

}  // namespace
}  // namespace vlk::app
