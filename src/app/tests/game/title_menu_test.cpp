/*
 * Works the System menu, its map and save lists and the entry to the map screen, by real clicks
 * and by passing item codes straight to the handler. Codes from 160 on are menu rows, 1000 is a
 * list's drive box and 1001 on are its visible rows. Helpers find a click point by asking the open
 * menu or list for its hit areas, so a missing point means that the item takes no click. Setting
 * the return flag and running one frame takes a running game back to the title screen, where the
 * menu is already open; on the map it has to be opened.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include <vlk/app/app_fixtures.hpp>
#include <vlk/app/replay/replay_file.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/ui/system_menu.hpp>

#include "game_kit.hpp"

namespace vlk::app {
namespace {

using fixtures::AppDriver;
using game_kit::GameDriver;
using State = ui::TitleFlow::State;

ui::TitleFlow& flow(GameApp& app) { return GameAppAccess::flow(app); }
// Needs an application that already has its desktop, since the result is dereferenced at once.
ui::Desktop& desk(GameApp& app) { return *GameAppAccess::desktop(app); }

// The canvas point of a System menu item of the open menu.
std::optional<render::Point> menu_point(GameApp& app, std::uint16_t code) {
  // Asks the menu's own hit test point by point, over 160 columns from its left edge. The first
  // hit is the item's top left corner, and 2 pixels are added each way to land inside it.
  const ui::TitleFlow& f = flow(app);
  for (std::int32_t y = 0; y < 480; ++y) {
    for (std::int32_t x = f.menu_x; x < f.menu_x + 160; ++x) {
      if (f.menu_item_at({x, y}) == code) return render::Point{x + 2, y + 2};
    }
  }
  return std::nullopt;
}

// The canvas point in the middle of a box (drive box 1000, rows 1001 on) of the open list window.
std::optional<render::Point> list_point(GameApp& app, std::uint16_t id) {
  const ui::TitleFlow& f = flow(app);
  // Hit boxes are relative to the list window, so its position is added: a box from 10 to 30 in a
  // list at x 100 gives 120. Entries of kind 0 are passed over.
  for (const ui::HitEntry& e : f.list_window().hits) {
    if (e.kind != 0 && e.id == id) {
      return render::Point{f.list_position().x + (e.x1 + e.x2) / 2, f.list_position().y + (e.y1 + e.y2) / 2};
    }
  }
  return std::nullopt;
}

void click(AppDriver& d, render::Point p) {
  d.click(static_cast<float>(p.x), static_cast<float>(p.y));
  // The application gets two frames to act on the click before the caller looks at the result.
  d.frames(2);
}

// The rows of the composed menu, top to bottom.
std::vector<std::uint16_t> menu_rows(GameApp& app) {
  // Built from the same extras and hidden items as the open menu, but it lists drawn rows,
  // including those that take no click.
  return ui::system_menu_order(flow(app).extras, flow(app).hidden_items);
}

// The folder is derived from the name, so a test can tell from a session's origin which map was
// started.
MapEntry named_map(std::string name, std::string edition = {}) {
  MapEntry m = game_kit::memory_map(name);
  m.folder = "maps/" + name;
  m.edition = std::move(edition);
  return m;
}

TEST(TitleFlowLists, GeometryFollowsCanvasAndItemAndEachOpeningStartsAtTheFirstViewAndDrive) {
  struct Case {
    bool classic;
    std::uint16_t item;
    std::size_t max_rows;
    bool shrink;
    std::int32_t widen;
  };
  // Classic lists have 10 rows and a fixed shape. Otherwise there are 30 rows; the load list (161)
  // may shrink and is 160 wider, while the save list (162) is just wider.
  const std::vector<Case> cases{
      {true, 160, 10, false, 0},   {true, 161, 10, false, 0},  {true, 162, 10, false, 0},
      {false, 160, 30, false, 0},  {false, 161, 30, true, 160}, {false, 162, 30, false, 160},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("classic {} item {}", c.classic, c.item));
    // On the map screen, where the menu offers all three lists.
    const render::Size canvas = c.classic ? render::Size{640, 480} : render::Size{1024, 768};
    GameDriver g(game_kit::quiet_settings(c.classic),
                 game_kit::with_maps({named_map("A", "DE"), named_map("B", "EN")}));
    ASSERT_TRUE(g.started);
    AppDriver& d = g.d;
    d.set_canvas_size(canvas);
    d.frame();
    // View and drive are moved off their first values, so that the checks below show what opening
    // a list resets.
    GameAppAccess::slot_lists(d.app()).set_view(SlotLists::View::quick);
    GameAppAccess::drive(d.app()) = 1;
    d.app().press(c.item);
    const ui::TitleFlow& f = flow(d.app());
    ASSERT_EQ(f.list_item(), c.item);
    EXPECT_EQ(f.list_max_rows, c.max_rows);
    EXPECT_EQ(f.list_shrink, c.shrink);
    EXPECT_EQ(f.list_widen, c.widen);
    // The list is anchored to the canvas: on 1024 by 768 its bottom is 736 and its right edge
    // 1016, on 640 by 480 they are 448 and 632.
    EXPECT_EQ(f.list_bottom, canvas.h - 32);
    EXPECT_EQ(f.list_right, canvas.w - 8);
    EXPECT_EQ(GameAppAccess::slot_lists(d.app()).view(), SlotLists::View::players);
    // Opening the new-game list goes back to the first drive; the other two lists leave that
    // choice alone.
    EXPECT_EQ(GameAppAccess::drive(d.app()), c.item == 160 ? 0u : 1u);
  }
}

TEST(TitleFlowVoice, StartClearsTheAbortOnlyWithEffectsAudibleAndStopAlwaysSetsIt) {
  for (const int volume : {0, 50}) {
    SCOPED_TRACE(volume);
    Settings s;
    s.effects_volume = volume;
    AppDriver d(s);
    d.frame();
    ui::VoiceHooks& voice = flow(d.app()).voice;
    // Stopping first puts the abort in a known state, so the check after the start shows whether
    // the start cleared it.
    voice.stop();
    EXPECT_TRUE(GameAppAccess::voice_aborted(d.app()));
    voice.start("VOICE.VOC");
    // At volume 0 the abort stays set after a start, so the voice does not play.
    EXPECT_EQ(GameAppAccess::voice_aborted(d.app()), volume == 0);
  }
}

TEST(SystemMenu, RowsFollowScreenCanvasAndReplays) {
  // Expected rows from top to bottom. The title menu leaves out 162, 164 and 166, which need a
  // game, and adds 168 to 172. Row 176 comes in above 172 when a replay exists, and the map menu
  // has none of 171, 172 and 176.
  const std::vector<std::uint16_t> dos{160, 161, 162, 163, 164, 165, 166, 167};
  const std::vector<std::uint16_t> title{160, 161, 163, 168, 169, 170, 171, 165, 172, 167};
  const std::vector<std::uint16_t> title_replays{160, 161, 163, 168, 169, 170, 171, 165, 176, 172, 167};
  const std::vector<std::uint16_t> map{160, 161, 162, 163, 168, 169, 170, 164, 165, 166, 167};
  struct Case {
    bool classic;
    bool on_map;
    bool replays;
    const std::vector<std::uint16_t>* rows;
  };
  const std::vector<Case> cases{
      {true, false, true, &dos},  {true, true, false, &dos},          {false, false, false, &title},
      {false, false, true, &title_replays}, {false, true, true, &map},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("classic {} map {} replays {}", c.classic, c.on_map, c.replays));
    GameDriver g(game_kit::quiet_settings(c.classic), [&](AppResources& r, AppConfig& cfg) {
      // The driver takes one setup callable, so the map setup is called from inside it before the
      // replay is added.
      game_kit::with_maps()(r, cfg);
      if (c.replays) {
        const std::filesystem::path folder = cfg.dirs.replays_folder() / "20260101-FIXTURE";
        std::filesystem::create_directories(folder);
        // For the row to appear, a replay file with an empty object is enough.
        std::ofstream(folder / std::string(kReplayFileName)) << "{}";
      }
    });
    if (!c.on_map) {
      GameAppAccess::return_to_title(g.app()) = true;
      g.d.frame();
      ASSERT_EQ(g.app().screen(), Screen::title);
    }
    ASSERT_EQ(g.app().screen(), c.on_map ? Screen::map : Screen::title);
    EXPECT_EQ(menu_rows(g.app()), *c.rows);
    // The opened menu takes clicks on exactly these rows; without a game the save, information
    // and pause items stay drawn but take no click.
    if (c.on_map) flow(g.app()).open_menu(desk(g.app()));
    ASSERT_TRUE(flow(g.app()).menu_open());
    for (std::uint16_t code = 160; code <= 176; ++code) {
      const bool listed = std::find(c.rows->begin(), c.rows->end(), code) != c.rows->end();
      const bool needs_game = code == 162 || code == 164 || code == 166;
      // The second condition matters for Classic on the title screen, whose menu draws 162, 164
      // and 166 without a game.
      EXPECT_EQ(menu_point(g.app(), code).has_value(), listed && (c.on_map || !needs_game)) << code;
    }
  }
}

TEST(SystemMenu, OwnRowsInTheLanguageInForceAndThePictureInTheEditionsLanguage) {
  // The language in force and the edition's language are set apart on purpose, here English over
  // German and below the reverse, so that a mix-up of the two fails.
  AppDriver d(Settings{}, {640, 480}, [](AppResources&, AppConfig& c) { c.edition_language = Language::de; });
  GameAppAccess::settings(d.app()).language = Language::en;
  d.frame();
  const ui::TitleFlow& f = flow(d.app());
  EXPECT_TRUE(f.german_picture);
  std::vector<std::string> labels;
  for (const ui::MenuItem& m : f.extras) labels.push_back(m.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"PATCHES", "GAMEPLAY TWEAKS", "MODS", "MAP EDITOR", "CLASSIC"}));

  Settings german;
  german.language = Language::de;
  german.extras.one_click_messages = true;
  AppDriver en(german, {640, 480}, [](AppResources&, AppConfig& c) { c.edition_language = Language::en; });
  en.frame();
  EXPECT_FALSE(flow(en.app()).german_picture);
  EXPECT_TRUE(flow(en.app()).message_one_click);
  // The size is asserted first because the lines below index the rows.
  ASSERT_EQ(flow(en.app()).extras.size(), 5u);
  EXPECT_EQ(flow(en.app()).extras[1].label, "SPIELREGELN");
  EXPECT_EQ(flow(en.app()).extras[4].label, "KLASSISCH");
}

TEST(SystemMenu, ClassicIgnoresTheProgramsOwnCodesWithALogLine) {
  GameDriver g(game_kit::quiet_settings(true));
  ASSERT_TRUE(g.started);
  GameAppAccess::return_to_title(g.app()) = true;
  g.d.frame();
  ASSERT_EQ(flow(g.app()).state(), State::menu);
  const testing::LogSetting levels("app=debug", log::Level::debug);
  const testing::LogCapture log;
  for (std::uint16_t code = 168; code <= 176; ++code) {
    // Classic has no such rows to click, so the codes go straight to the handler. 168 is logged as
    // 0xa8.
    GameAppAccess::on_menu_item(g.app(), code);
    EXPECT_EQ(log.count(fmt::format("menu event {:#x} ignored: the Classic System menu has no remake rows", code)), 1u);
  }
  // A code outside the remake rows gets the plain line, without the reason about Classic.
  GameAppAccess::on_menu_item(g.app(), 0x1f4);
  EXPECT_EQ(log.count("menu event 0x1f4 ignored"), 1u);
  EXPECT_FALSE(g.app().quit_requested());
  EXPECT_FALSE(g.app().editor_requested());
  EXPECT_FALSE(g.app().classic_restart_requested());
  EXPECT_EQ(flow(g.app()).state(), State::menu);
}

TEST(SystemMenu, EditorAndClassicRestartLeaveOnlyFromTheTitleScreen) {
  for (const std::uint16_t code : std::initializer_list<std::uint16_t>{171, 172}) {
    SCOPED_TRACE(code);
    GameDriver g;
    ASSERT_TRUE(g.started);
    // The map menu has no such row to click, so the code is passed in directly and must have no
    // effect.
    GameAppAccess::on_menu_item(g.app(), code);
    EXPECT_FALSE(g.app().quit_requested()) << "the map screen has no such row";

    GameAppAccess::return_to_title(g.app()) = true;
    g.d.frame();
    ASSERT_EQ(g.app().screen(), Screen::title);
    const std::optional<render::Point> row = menu_point(g.app(), code);
    ASSERT_TRUE(row.has_value());
    click(g.d, *row);
    // Both rows leave by way of a quit request; the two flags below tell the caller what to start
    // next, and just one of them may be set.
    EXPECT_TRUE(g.app().quit_requested());
    EXPECT_EQ(g.app().editor_requested(), code == 171);
    EXPECT_EQ(g.app().classic_restart_requested(), code == 172);
  }
}

TEST(SystemMenu, LoadListDriveBoxCyclesPlayersAutosavesAndQuickSave) {
  for (const Language lang : {Language::de, Language::en}) {
    SCOPED_TRACE(static_cast<int>(lang));
    Settings s;
    s.language = lang;
    AppDriver d(s, {640, 480}, game_kit::with_maps());
    d.frame();
    d.app().press(161);
    d.frame();
    ASSERT_EQ(flow(d.app()).list_item(), 161);
    // Looked up once and clicked three times, so the box must stay in place while the list behind
    // it changes.
    const std::optional<render::Point> box = list_point(d.app(), 1000);
    ASSERT_TRUE(box.has_value());
    std::string drives(1, d.app().list_drive(161));
    for (int i = 0; i < 3; ++i) {
      click(d, *box);
      drives += d.app().list_drive(161);
    }
    // The start and three clicks give four letters: C, A, the quick save's letter, and C again.
    // The quick save is S in German and Q in English.
    EXPECT_EQ(drives, lang == Language::de ? "CASC" : "CAQC");
    EXPECT_EQ(flow(d.app()).list_item(), 161);
  }
}

TEST(SystemMenu, NewGameDriveBoxCyclesTheDrivesFromTheTopOrStaysWithOneDrive) {
  std::vector<MapEntry> maps;
  // Twelve maps on one drive are two more than the 10 rows of a Classic list, so it can scroll by
  // 2. The thirteenth map provides the second drive.
  for (int i = 0; i < 12; ++i) maps.push_back(named_map(fmt::format("D{:02}", i), "DE"));
  maps.push_back(named_map("C00", "EN"));
  AppDriver d(game_kit::quiet_settings(true), {640, 480}, game_kit::with_maps(maps));
  d.frame();
  d.app().press(160);
  ASSERT_TRUE(flow(d.app()).scroll_list(desk(d.app()), 2));
  ASSERT_EQ(flow(d.app()).list_top(), 2u);
  GameAppAccess::on_menu_item(d.app(), 1000);
  EXPECT_EQ(GameAppAccess::drive(d.app()), 1u);
  EXPECT_EQ(d.app().list_drive(160), 'C');
  // The new drive has a single map, so a scroll position kept from the old one would point past
  // its end.
  EXPECT_EQ(flow(d.app()).list_top(), 0u);
  // Two drives, so the second click wraps round to the first.
  GameAppAccess::on_menu_item(d.app(), 1000);
  EXPECT_EQ(d.app().list_drive(160), 'D');

  AppDriver one(game_kit::quiet_settings(), {640, 480}, game_kit::with_maps());
  one.frame();
  one.app().press(160);
  const testing::LogSetting levels("app=debug", log::Level::debug);
  const testing::LogCapture log;
  GameAppAccess::on_menu_item(one.app(), 1000);
  EXPECT_EQ(GameAppAccess::drive(one.app()), 0u);
  EXPECT_EQ(log.count("drive box clicked: only one drive"), 1u);
}

TEST(SystemMenu, RowCodeWhileScrolledPicksTheRowAtThatPlaceBelowTheFirstVisibleRow) {
  std::vector<MapEntry> maps;
  for (int i = 0; i < 12; ++i) maps.push_back(named_map(fmt::format("M{:02}", i)));
  AppDriver d(game_kit::quiet_settings(true), {640, 480}, game_kit::with_maps(maps));
  d.frame();
  d.app().press(160);
  // With the list scrolled by 2, row codes and map indexes no longer match, which is what this
  // test is about.
  ASSERT_TRUE(flow(d.app()).scroll_list(desk(d.app()), 2));
  // Codes below the drive box and past the visible rows pick nothing.
  GameAppAccess::on_menu_item(d.app(), 163);
  // With 10 visible rows this is 1011, one past the last row code, 1010.
  GameAppAccess::on_menu_item(d.app(), static_cast<std::uint16_t>(1001 + flow(d.app()).list_visible_rows()));
  EXPECT_EQ(d.app().session(), nullptr);
  EXPECT_TRUE(GameAppAccess::game_windows(d.app()).empty());
  // 1002 is the second visible row: 1002 - 1001 + 2 gives map index 3, hence M03.
  GameAppAccess::on_menu_item(d.app(), 1002);
  ASSERT_NE(d.app().session(), nullptr);
  EXPECT_EQ(d.app().session()->replay_origin().origin, "maps/M03");
  EXPECT_EQ(d.app().screen(), Screen::map);
}

TEST(SystemMenu, ClassicLoadListRowLoadsThatSlot) {
  AppDriver d(game_kit::quiet_settings(true), {640, 480}, game_kit::with_maps());
  const std::unique_ptr<GameSession> saved = session_kit::new_game();
  // The slot is written before the list is opened, so the list can find it.
  ASSERT_TRUE(saved->save(d.kit().config().dirs.slot_folder(3)).ok());
  d.frame();
  d.app().press(161);
  ASSERT_EQ(flow(d.app()).list_item(), 161);
  GameAppAccess::on_menu_item(d.app(), 1000);  // the Classic load list has one drive
  EXPECT_EQ(d.app().list_drive(161), 'C');
  ASSERT_EQ(flow(d.app()).list_item(), 161);
  EXPECT_EQ(d.app().session(), nullptr);
  // Row 1003 stands for slot 3, the only slot written here.
  GameAppAccess::on_menu_item(d.app(), 1003);
  ASSERT_NE(d.app().session(), nullptr);
  EXPECT_EQ(d.app().screen(), Screen::map);
  EXPECT_EQ(d.app().session()->ticks(), saved->ticks());
}

TEST(SystemMenu, RulesAndReplayRowsCloseTheMenuAndAskForTheTitleMenuBack) {
  struct Case {
    std::uint16_t code;
    bool on_map;
    bool closes;
    bool menu_return;
  };
  // The menu is asked back just where a row opened something from the title screen. On the map 169
  // and 173 close the menu without that, and a code the current menu does not have (176 on the
  // map, 174 on the title) leaves it open.
  const std::vector<Case> cases{
      {168, false, true, true}, {169, true, true, false}, {176, false, true, true},
      {176, true, false, false}, {173, true, true, false}, {174, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("code {} map {}", c.code, c.on_map));
    GameDriver g;
    ASSERT_TRUE(g.started);
    if (!c.on_map) {
      GameAppAccess::return_to_title(g.app()) = true;
      g.d.frame();
    } else {
      flow(g.app()).open_menu(desk(g.app()));
    }
    ASSERT_TRUE(flow(g.app()).menu_open());
    GameAppAccess::on_menu_item(g.app(), c.code);
    EXPECT_EQ(flow(g.app()).state() == State::closed, c.closes);
    EXPECT_EQ(GameAppAccess::menu_return(g.app()), c.menu_return);
  }
}

TEST(EnterMapScreen, KeepsEachWindowsStepStartsTheThirdViewAtLevel15AndLeavesNothingOfTheEarlierGame) {
  GameDriver g;
  ASSERT_TRUE(g.started);
  GameApp& app = g.app();
  auto& views = GameAppAccess::views(app);
  // Every value set from here to the new game differs from what entering the map screen should
  // give, except the three steps, which must survive.
  views[0].step = 7;
  views[1].step = 9;
  views[2].step = 5;
  views[2].level = 3;
  views[2].zoom = 2;
  GameAppAccess::notices(app).push_back(Notice{});
  GameAppAccess::mod_dialogs(app).push_back(scripting::UiDialog{});
  GameAppAccess::quick_note(app) = "NOTE";
  GameAppAccess::view_cut(app) = 40;
  GameAppAccess::palette_override(app) = PaletteChoice{"PLT2.COL", 1};
  // Starts a second game over the running one; the reference to the views is still used
  // afterwards, so they are changed in place.
  ASSERT_TRUE(app.new_game(0));
  EXPECT_EQ(views[0].step, 7);
  EXPECT_EQ(views[1].step, 9);
  EXPECT_EQ(views[2].step, 5);
  EXPECT_EQ(views[2].level, 15);
  EXPECT_EQ(views[2].zoom, 1);
  // The first view takes its zoom from the new session's map windows, while the third has fixed
  // starting values.
  EXPECT_EQ(views[0].zoom, app.session()->map_windows().views[0].zoom);
  EXPECT_TRUE(GameAppAccess::notices(app).empty());
  EXPECT_TRUE(GameAppAccess::mod_dialogs(app).empty());
  EXPECT_FALSE(GameAppAccess::quick_note(app).has_value());
  EXPECT_EQ(GameAppAccess::view_cut(app), 0);
  EXPECT_FALSE(GameAppAccess::palette_override(app).has_value());
  EXPECT_TRUE(GameAppAccess::game_windows(app).empty());
  // The menu over the map has the map screen's rows.
  EXPECT_EQ(GameAppAccess::flow(app).hidden_items, 0);
  EXPECT_TRUE(GameAppAccess::flow(app).has_game);
}

// Goes the whole way a player does, with clicks alone: title menu, new-game list, first row, map
// screen.
TEST(PathOne, TitleMenuNewGameListRowThenTheMapScreenTicks) {
  AppDriver d(game_kit::quiet_settings(), {640, 480}, game_kit::with_maps());
  d.frame();
  ASSERT_EQ(d.app().screen(), Screen::title);
  const std::optional<render::Point> item = menu_point(d.app(), 160);
  ASSERT_TRUE(item.has_value());
  click(d, *item);
  ASSERT_EQ(flow(d.app()).list_item(), 160);
  const std::optional<render::Point> row = list_point(d.app(), 1001);
  ASSERT_TRUE(row.has_value());
  click(d, *row);
  ASSERT_EQ(d.app().screen(), Screen::map);
  ASSERT_NE(d.app().session(), nullptr);
  const std::uint64_t start = d.app().session()->ticks();
  d.frames(120);
  // Speed 0 gives about 88 ticks in 120 frames (442 in 600), so more than 100 also shows that the
  // game runs faster than the slowest speed.
  EXPECT_GT(d.app().session()->ticks(), start + 100);
  EXPECT_EQ(d.app().screen(), Screen::map);
  EXPECT_FALSE(d.app().modal_open());
}

}  // namespace
}  // namespace vlk::app
