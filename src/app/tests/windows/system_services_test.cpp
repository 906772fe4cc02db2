/*
 * Checks where menu windows are placed and what SystemServices does when an operation is not
 * overridden. The placement test feeds a table of codes, sizes and areas to menu_window_position.
 * Two tests use FakeServices, which keeps a settings record and counts change reports, so a
 * default such as apply_display shows its effect in that record. The last test pins the starting
 * values of SystemUiState.
 */
#include <vlk/app/windows/system_services.hpp>

#include <vector>

#include <gtest/gtest.h>

#include "test_context.hpp"

namespace vlk::app {
namespace {

using render::Point;
using render::Rect;
using render::Size;

TEST(SystemServices, MenuWindowPositionTable) {
  struct Case {
    const char* name;
    std::uint16_t code;
    Size size;
    Rect area;
    Point subwindow;
    Point at;
  };
  const Rect dialog{16, 32, 600, 400};  // bottom 432
  // Centring gives x = 16 + (600 - 200) / 2 = 216 in the dialog; a negative y becomes 0 while a
  // negative x stays. Options take the subwindow's y unless the window would pass the area's
  // bottom: 350 + 200 > 432 gives 432 - 200 = 232.
  const std::vector<Case> cases{
      {"centred on the title screen", 0, {200, 100}, kClassicScreen, {5, 5}, {220, 190}},
      {"centred, odd remainders truncate", 0, {201, 101}, kClassicScreen, {0, 0}, {219, 189}},
      {"taller than the area", 0, {200, 600}, kClassicScreen, {0, 0}, {220, 0}},
      {"wider than the area keeps its x", 0, {700, 100}, kClassicScreen, {0, 0}, {-30, 190}},
      {"centred in the dialog area", 0, {200, 100}, dialog, {0, 0}, {216, 182}},
      {"options at area x + 136", 163, {300, 200}, dialog, {50, 100}, {152, 100}},
      {"options kept above the bottom", 163, {300, 200}, dialog, {50, 350}, {152, 232}},
      {"options never above 0", 163, {300, 500}, dialog, {50, 350}, {152, 0}},
      {"subwindow place", 165, {100, 50}, kClassicScreen, {400, 300}, {400, 300}},
      {"subwindow moved up", 165, {100, 100}, kClassicScreen, {400, 400}, {400, 380}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(menu_window_position(c.code, c.size, c.area, c.subwindow), c.at) << c.name;
  }
}

TEST(SystemServices, Defaults) {
  test::FakeServices services;
  const std::vector<Size> choices = services.resolutions({false, DisplayFormat::r16_9, {}});
  EXPECT_EQ(choices, resolution_choices(window_sizes({0, 0}), DisplayFormat::r16_9));
  // An empty list would let the loop below pass without checking a single size.
  ASSERT_FALSE(choices.empty());
  for (const Size s : choices) EXPECT_TRUE(fits_format(s, DisplayFormat::r16_9)) << s.w << "x" << s.h;
  EXPECT_EQ(services.resolutions({true, DisplayFormat::r4_3, {}}).front(), (Size{2048, 1536}));

  services.settings_record.speed = 40;
  const Settings untouched = services.settings_record;
  services.apply_display({true, DisplayFormat::r21_9, {2560, 1080}});
  EXPECT_EQ(services.changes, 1);
  EXPECT_TRUE(services.settings_record.fullscreen);
  EXPECT_EQ(services.settings_record.display_format, DisplayFormat::r21_9);
  EXPECT_EQ(services.settings_record.resolution, (Size{2560, 1080}));
  // Putting the three display fields back must give the earlier record, so a change to speed or
  // another setting would show here.
  Settings rest = services.settings_record;
  rest.fullscreen = untouched.fullscreen;
  rest.display_format = untouched.display_format;
  rest.resolution = untouched.resolution;
  EXPECT_EQ(rest, untouched);

  services.open_info_tool(3);
  services.open_keybindings();
  services.return_to_main_menu();
  services.confirm_display(true);
  // The count is still the one from apply_display: confirm_display(true) and the calls before it
  // report no change to the settings.
  EXPECT_EQ(services.changes, 1);
  EXPECT_TRUE(services.language_packs().empty());
  EXPECT_FALSE(services.game_unsaved());
  EXPECT_FALSE(services.display_confirm_seconds().has_value());
  EXPECT_EQ(services.display_generation(), 0U);
}

TEST(SystemServices, DefaultApplyDisplayFullHdWidescreen) {
  // A services class overriding only the operations without a default.
  test::FakeServices services;
  const Settings untouched = services.settings_record;
  services.apply_display({true, DisplayFormat::r16_9, {1920, 1080}});
  EXPECT_EQ(services.changes, 1);
  Settings expected = untouched;
  expected.fullscreen = true;
  expected.display_format = DisplayFormat::r16_9;
  expected.resolution = {1920, 1080};
  EXPECT_EQ(services.settings_record, expected);
}

TEST(SystemServices, UiStateStartsAsTheApplicationDoes) {
  const SystemUiState state;
  // The values are on, set, year, month and day.
  EXPECT_EQ(state.pause, (PauseProgram{false, false, 1, 4, 1}));
  EXPECT_EQ(state.music_mode, 1);
  EXPECT_TRUE(state.grid);
}

}  // namespace
}  // namespace vlk::app
