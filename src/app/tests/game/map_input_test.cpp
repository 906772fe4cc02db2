#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include <vlk/app/app_fixtures.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/app/windows/text_input.hpp>
#include <vlk/texts/keymap.hpp>
#include <vlk/ui/hit.hpp>

#include "../audio_fixtures.hpp"
#include "game_kit.hpp"

namespace vlk::app {
namespace {

using game_kit::GameDriver;

// A map-screen table with the first tool button (0x100) at (100, 100)..(130, 130).
ui::HitTable tool_button_table() {
  ui::HitTable t;
  ui::HitEntry e;
  e.kind = 1;
  e.id = 256;
  e.x1 = 100;
  e.y1 = 100;
  e.x2 = 130;
  e.y2 = 130;
  t.push_back(e);
  t.push_back(ui::HitEntry{});
  return t;
}

// The screen is drawn first (which builds its tables); the button comes before them.
struct ToolDriver : GameDriver {
  ToolDriver() {
    d.frame();
    std::vector<ui::HitTable>& hits = GameAppAccess::map_hits(app());
    hits.insert(hits.begin(), tool_button_table());
  }
  bool tool_open() { return GameAppAccess::game_windows(app()).contains("tool_rail"); }
};

TEST(GameAppToolButton, OpensOnReleaseOverItself) {
  ToolDriver g;
  ASSERT_TRUE(g.started);
  const testing::LogSetting levels("app=trace", log::Level::trace);
  const testing::LogCapture log;
  g.d.move(110, 110);
  g.d.button(ui::Button::left, true);
  g.d.frame();
  EXPECT_EQ(GameAppAccess::armed_tool(g.app()), 256);
  EXPECT_FALSE(g.tool_open());
  g.d.button(ui::Button::left, false);
  g.d.frame();
  EXPECT_EQ(GameAppAccess::armed_tool(g.app()), 0);
  EXPECT_EQ(log.count("tool cell 0x100 released"), 1u);
  EXPECT_TRUE(g.tool_open());
}

TEST(GameAppToolButton, ReleasedOffItOpensNothing) {
  ToolDriver g;
  ASSERT_TRUE(g.started);
  const testing::LogSetting levels("app=trace", log::Level::trace);
  const testing::LogCapture log;
  g.d.move(110, 110);
  g.d.button(ui::Button::left, true);
  g.d.frame();
  g.d.move(300, 300);
  g.d.button(ui::Button::left, false);
  g.d.frame();
  EXPECT_EQ(GameAppAccess::armed_tool(g.app()), 0);
  EXPECT_EQ(log.count("tool cell 0x100: released off the cell, nothing opened"), 1u);
  EXPECT_FALSE(g.tool_open());
}

TEST(GameAppToolButton, ReleaseWithAnotherCodeHandlesThatCode) {
  ToolDriver g;
  ASSERT_TRUE(g.started);
  const testing::LogSetting levels("app=trace", log::Level::trace);
  const testing::LogCapture log;
  g.d.move(110, 110);
  g.d.button(ui::Button::left, true);
  g.d.frame();
  // The release poll also carries a typed key: that code is handled instead of the tool.
  g.d.move(300, 300);
  g.d.button(ui::Button::left, false);
  g.d.key({ui::Key::character, 'x'});
  g.d.frame();
  EXPECT_FALSE(g.tool_open());
  EXPECT_EQ(log.count("map screen event 0x78 ignored"), 1u);
}

TEST(GameAppToolButton, PressAndReleaseInOnePollOpensAtOnce) {
  ToolDriver g;
  ASSERT_TRUE(g.started);
  g.d.click(110, 110);
  g.d.frame();
  EXPECT_TRUE(g.tool_open());
  EXPECT_EQ(GameAppAccess::armed_tool(g.app()), 0);
}

TEST(GameAppMapInput, AtMostEightPollsAFrame) {
  GameDriver g;
  ASSERT_TRUE(g.started);
  const testing::LogSetting levels("app=trace", log::Level::trace);
  const testing::LogCapture log;
  for (int i = 0; i < 11; ++i) g.d.key({ui::Key::character, 'x'});
  g.d.frame();
  EXPECT_EQ(log.count("map screen event 0x78 ignored"), 8u);
  g.d.frame();
  EXPECT_EQ(log.count("map screen event 0x78 ignored"), 11u);
}

TEST(GameAppDispatch, LeftPanelCodesFollowTheQuickMenuSwitch) {
  for (const bool quick : {false, true}) {
    SCOPED_TRACE(quick);
    Settings settings = game_kit::quiet_settings();
    settings.quick_menu = quick;
    GameDriver g(settings);
    ASSERT_TRUE(g.started);
    GameAppAccess::lower_project(g.app()) = false;
    const testing::LogSetting levels("app=trace", log::Level::trace);
    const testing::LogCapture log;
    g.app().press(131);
    // The lower panel's alternative is remembered only for the Classic left panel.
    EXPECT_EQ(GameAppAccess::lower_project(g.app()), !quick);
    g.app().press(128);
    EXPECT_EQ(log.count("left panel event 0x80 ignored (Symbolleiste on)"), quick ? 1u : 0u);
    EXPECT_EQ(GameAppAccess::game_windows(g.app()).contains("submenu_trains"), !quick);
  }
  // The key help of Alt+1/2/3 says that the keys need the toolbar off.
  const KeyBinding& keys = key_binding(KeyAction::menu_left);
  EXPECT_NE(std::string_view(keys.text_en).find("TOOLBAR OFF"), std::string_view::npos) << keys.text_en;
  EXPECT_NE(std::string_view(keys.text_de).find("OHNE SYMBOLLEISTE"), std::string_view::npos) << keys.text_de;
}

TEST(GameAppDispatch, BottomBarCodesTurnThePageAndOpenTheirWindow) {
  const testing::TempDir tmp;
  const std::filesystem::path clip = tmp.path() / "TURNPAGE.VOC";
  testing::write_file(clip, audio_fixtures::voc_file(std::vector<std::uint8_t>(400, 128)));
  fixtures::AppDriver::Setup setup = [&, maps = game_kit::with_maps()](AppResources& r, AppConfig& c) {
    maps(r, c);
    r.sounds.clips["TURNPAGE.VOC"] = clip;
  };
  GameDriver g(game_kit::quiet_settings(), setup);
  ASSERT_TRUE(g.started);
  const auto plays = [&] {
    std::size_t n = 0;
    for (const auto& call : g.d.kit().sink.calls()) n += call.op == "play" ? 1u : 0u;
    return n;
  };
  const std::size_t before = plays();
  g.app().press(137);
  EXPECT_EQ(plays(), before + 1);
  EXPECT_TRUE(GameAppAccess::game_windows(g.app()).contains("sales_bar"));
  g.app().press(141);  // the stock market: no page sound
  EXPECT_EQ(plays(), before + 1);
}

TEST(GameAppDispatch, MapClickIsLoggedAndGoesToTheMapClickRow) {
  GameDriver g;
  ASSERT_TRUE(g.started);
  // The new game's map screen is shown before the click.
  g.d.frame();
  const testing::LogSetting levels("app=trace", log::Level::trace);
  const testing::LogCapture log;
  GameAppAccess::map_hits(g.app()).push_back([] {
    ui::HitTable t;
    ui::HitEntry e;
    e.kind = 1;
    e.id = 160;
    e.x1 = 32;
    e.y1 = 16;
    e.x2 = 479;
    e.y2 = 447;
    t.push_back(e);
    t.push_back(ui::HitEntry{});
    return t;
  }());
  g.d.click(200, 150);
  g.d.frame();
  EXPECT_EQ(log.count("map click at 200,150"), 1u);
  // The row of the map click is the station window; without a station under the click it closes
  // at once.
  EXPECT_EQ(log.count("window 'station_window' closed at once"), 1u);
}

TEST(GameAppKeys, TypedCharacterNeverOpensHelpWhileTextInputIsOnTop) {
  GameDriver g;
  ASSERT_TRUE(g.started);
  request_text_input(TextInputRequest{{100, 100}, "", 20, nullptr});
  ASSERT_TRUE(g.app().window_context().open_window("text_input"));
  g.app().key({ui::Key::character, 'h'});
  EXPECT_FALSE(GameAppAccess::help(g.app()).is_open());
  g.app().key({ui::Key::f1});
  EXPECT_TRUE(GameAppAccess::help(g.app()).is_open());
}

// Typed text reaches the name window as the game's letters, the sharp s included; a character
// without one (the euro sign) is left out with a word in the log and on the window.
TEST(GameAppKeys, TypedSharpSGoesIntoANameAndTheEuroSignIsSaidToBeLeftOut) {
  GameDriver g;
  ASSERT_TRUE(g.started);
  std::string accepted;
  request_text_input(TextInputRequest{{100, 100}, "", 20, [&](const std::string& text) { accepted = text; }});
  ASSERT_TRUE(g.app().window_context().open_window("text_input"));
  const testing::LogCapture log;
  g.app().typed_text("Stra\u00dfe \u00e4\u20ac");
  g.d.key({ui::Key::enter});
  g.d.frames(2);
  EXPECT_EQ(accepted, "STRA\x69" "E \x66");
  EXPECT_EQ(log.count("text input: '\u20ac' left out"), 1U);
  EXPECT_EQ(log.count("text input accepted: 'STRA\u00dfE \u00c4'"), 1U);
}

TEST(GameAppKeys, TypedCharacterBoundToHelpOpensItWithoutTextInput) {
  GameDriver g;
  ASSERT_TRUE(g.started);
  g.app().key({ui::Key::character, 'h'});
  EXPECT_TRUE(GameAppAccess::help(g.app()).is_open());
}

TEST(GameAppPress, TitleAndMapScreenTables) {
  // On the title screen 160 to 162 open the lists; other codes of the map screen are ignored.
  game_kit::GameDriver g;
  ASSERT_TRUE(g.started);
  {
    fixtures::AppDriver title(game_kit::quiet_settings(), {640, 480}, game_kit::with_maps());
    title.frame();
    title.app().press(137);
    EXPECT_FALSE(GameAppAccess::game_windows(title.app()).contains("sales_bar"));
    title.app().press(161);
    EXPECT_EQ(GameAppAccess::flow(title.app()).list_item(), 161);
  }
  // On the map screen 160 to 162 open the System menu over the map first, then the list.
  g.app().press(161);
  EXPECT_TRUE(GameAppAccess::flow(g.app()).menu_open());
  EXPECT_EQ(GameAppAccess::flow(g.app()).list_item(), 161);
  // While anything modal is open other codes are ignored.
  g.app().press(137);
  EXPECT_FALSE(GameAppAccess::game_windows(g.app()).contains("sales_bar"));
}

}  // namespace
}  // namespace vlk::app
