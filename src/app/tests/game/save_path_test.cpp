// The player's saving path through the application as the program shell drives it: a named save
// from the System menu's save list, the quick-save and quick-load keys, and loading the named
// save again from the title screen's load list.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/app/app_fixtures.hpp>
#include <vlk/app/save_store/slot_folders.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

#include "game_kit.hpp"
#include "save_kit.hpp"

namespace vlk::app {
namespace {

namespace fs = std::filesystem;
using game_kit::GameDriver;
using save_kit::list_point;
using save_kit::window_point;

constexpr std::uint16_t kSystemButton = 136;
constexpr std::uint16_t kLoadList = 161;
constexpr std::uint16_t kSaveList = 162;
constexpr std::uint16_t kFirstRow = 1001;
constexpr std::uint16_t kYesButton = 1000;
constexpr std::uint16_t kNoButton = 1001;

// The canvas point in the middle of the open System menu's item.
std::optional<render::Point> menu_point(GameApp& app, std::uint16_t code) {
  const ui::TitleFlow& flow = GameAppAccess::flow(app);
  for (std::int32_t y = 0; y < 480; ++y) {
    for (std::int32_t x = flow.menu_x; x < flow.menu_x + 200; ++x) {
      if (flow.menu_item_at({x, y}) == code) return render::Point{x + 3, y + 3};
    }
  }
  return std::nullopt;
}

// Every file of the folder with its bytes, by name.
std::map<std::string, std::vector<std::uint8_t>> folder_files(const fs::path& folder) {
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    files[entry.path().filename().string()] = testing::read_file(entry.path());
  }
  return files;
}

void click(GameDriver& g, std::optional<render::Point> at) {
  ASSERT_TRUE(at.has_value());
  g.d.click(static_cast<float>(at->x), static_cast<float>(at->y));
  g.d.frames(3);
}

void key(GameDriver& g, ui::KeyInput k) {
  g.d.key(k);
  g.d.frame();
}

// Runs frames until the game's day has changed `days` times.
void play_days(GameDriver& g, int days) {
  for (int changes = 0, frames = 0; changes < days && frames < 5000; ++frames) {
    const std::uint16_t day = g.session().state().day;
    g.d.frame();
    if (g.session().state().day != day) ++changes;
  }
}

TEST(PlayerSavePath, NamedSaveQuickSaveQuickLoadAndLoadFromTheList) {
  Settings settings = game_kit::quiet_settings();
  settings.speed = 80;
  GameDriver g(settings);
  ASSERT_TRUE(g.started);
  const UserDirs dirs = g.d.kit().config().dirs;
  const ui::TitleFlow& flow = GameAppAccess::flow(g.app());

  play_days(g, 2);
  // The System button, the save item, the third row, the name, Return.
  g.d.press(kSystemButton);
  g.d.frame();
  ASSERT_TRUE(flow.menu_open());
  click(g, menu_point(g.app(), kSaveList));
  ASSERT_EQ(flow.list_item(), kSaveList);
  click(g, list_point(g.app(), kFirstRow + 2));
  ASSERT_EQ(g.app().window_name(), "text_input");
  for (const char c : std::string("MEIN SPIEL")) key(g, {ui::Key::character, static_cast<std::uint8_t>(c)});
  key(g, {ui::Key::enter});
  EXPECT_FALSE(GameAppAccess::game_windows(g.app()).contains("text_input"));
  // The writer's outcome comes in a later frame; the checks wait for it.
  g.app().finish_saves();
  const std::optional<SlotMeta> named = read_slot_meta(dirs.slot_folder(3));
  ASSERT_TRUE(named.has_value());
  EXPECT_EQ(named->label, "MEIN SPIEL");
  const SlotInfo saved = read_slot_info(dirs.slot_folder(3));
  ASSERT_TRUE(saved.used);
  EXPECT_FALSE(g.app().game_unsaved());

  // The quick-save key.
  play_days(g, 1);
  key(g, {ui::Key::function, 5});
  g.app().finish_saves();
  EXPECT_TRUE(read_slot_info(dirs.quick_folder()).used);
  EXPECT_EQ(g.app().quick_note(), "SCHNELL GESPEICHERT");
  const SlotInfo quick = read_slot_info(dirs.quick_folder());

  // More days, then the quick-load key asks, and yes loads the quick save in the next frame.
  play_days(g, 2);
  const std::uint64_t running = g.session().id();
  key(g, {ui::Key::function, 9});
  ASSERT_EQ(g.app().window_name(), "question");
  key(g, {ui::Key::character, 'y'});
  EXPECT_EQ(g.session().id(), running);
  g.d.frame();
  ASSERT_NE(g.session().id(), running);
  EXPECT_EQ(g.session().state().day, quick.day);
  EXPECT_EQ(g.session().state().month, quick.month);
  EXPECT_EQ(g.app().quick_note(), "SCHNELL GELADEN");

  // To the title screen; the load list shows the used slots only, SAV03 in its first row.
  g.app().end_to_main_menu();
  g.d.frames(3);
  ASSERT_EQ(g.app().screen(), Screen::title);
  click(g, menu_point(g.app(), kLoadList));
  ASSERT_EQ(flow.list_item(), kLoadList);
  EXPECT_EQ(GameAppAccess::slot_lists(g.app()).slots(kLoadList), (std::vector<SlotId>{{SlotKind::player, 3}}));
  click(g, list_point(g.app(), kFirstRow));
  ASSERT_EQ(g.app().screen(), Screen::map);
  ASSERT_NE(g.app().session(), nullptr);
  // The saved date (a loaded game goes on from the next hour; the frames after the click ran on).
  const sim::GameState& st = g.session().state();
  EXPECT_EQ((std::array<std::uint16_t, 3>{st.year, st.month, st.day}),
            (std::array<std::uint16_t, 3>{saved.year, saved.month, saved.day}));
  EXPECT_EQ(st.hour, saved.hour + 1);
  EXPECT_NE((std::array<std::uint16_t, 2>{st.month, st.day}), (std::array<std::uint16_t, 2>{quick.month, quick.day}));
}

// The game kit's window table with the quit window (13) as the game's has it: its ENDE button
// (hit 1000) over the top of the window.
const formats::T6Fmt& quit_fmt() {
  static const formats::T6Fmt fmt = [] {
    ui::fixtures::FmtText t;
    t.pad_to(13);
    t.window(13, 192, 64).record('B', {8, 6, 176, 30}, "ENDE");
    t.pad_to(100);
    return t.read();
  }();
  return fmt;
}

// ENDE of the quit window (System menu, BEENDEN) quits without asking; in Modern the unsaved game
// goes into the next autosave first, logged with its slot, while Classic keeps only what the DOS
// game keeps (no autosave at all).
// A save from the save list closes the list when it is handed to the writer; its outcome, which
// comes later, leaves alone the System menu that the player has opened since.
TEST(PlayerSavePath, MenuOpenedWhileASaveIsWrittenStaysOpenWhenTheSaveIsReported) {
  GameDriver g;
  ASSERT_TRUE(g.started);
  const ui::TitleFlow& flow = GameAppAccess::flow(g.app());
  std::promise<void> gate;
  GameAppAccess::writes(g.app()).submit(
      [held = gate.get_future().share()] {
        held.wait();
        return WriteResult{true, {}};
      },
      {});
  g.d.press(kSystemButton);
  g.d.frame();
  ASSERT_TRUE(flow.menu_open());
  click(g, menu_point(g.app(), kSaveList));
  ASSERT_EQ(flow.list_item(), kSaveList);
  click(g, list_point(g.app(), kFirstRow + 1));
  ASSERT_EQ(g.app().window_name(), "text_input");
  key(g, {ui::Key::enter});
  EXPECT_EQ(flow.state(), ui::TitleFlow::State::closed);
  EXPECT_EQ(g.app().saves_pending(), 2u);
  g.d.press(kSystemButton);
  g.d.frame();
  ASSERT_TRUE(flow.menu_open());
  gate.set_value();
  g.app().finish_saves();
  g.d.frame();
  EXPECT_TRUE(flow.menu_open());
  EXPECT_EQ(g.app().last_save_landed(), true);
}

TEST(PlayerSavePath, QuitWindowEndeKeepsAnUnsavedModernGameInTheNextAutosave) {
  constexpr std::uint16_t kQuitItem = 167;
  constexpr std::uint16_t kEnde = 1000;
  const auto with_quit_window = [](AppResources& r, AppConfig& c) {
    game_kit::with_maps()(r, c);
    r.ui.fmt = &quit_fmt();
  };
  for (const bool classic : {false, true}) {
    SCOPED_TRACE(classic ? "Classic" : "Modern");
    GameDriver g(game_kit::quiet_settings(classic), with_quit_window);
    ASSERT_TRUE(g.started);
    const UserDirs dirs = g.d.kit().config().dirs;
    play_days(g, 2);
    ASSERT_TRUE(g.app().game_unsaved());
    const testing::LogSetting levels("app=info", log::Level::info);
    const testing::LogCapture log;
    g.d.press(kSystemButton);
    g.d.frame();
    ASSERT_TRUE(GameAppAccess::flow(g.app()).menu_open());
    click(g, menu_point(g.app(), kQuitItem));
    ASSERT_EQ(g.app().window_name(), "quit");
    EXPECT_FALSE(fs::exists(dirs.autosave_folder(1)));
    g.d.frames_for(ui::Desktop::kEarlyPressUs);
    click(g, window_point(g.app(), "quit", kEnde));
    EXPECT_TRUE(g.app().quit_requested());
    EXPECT_EQ(fs::exists(dirs.autosave_folder(1) / "AV.DAT"), !classic);
    EXPECT_EQ(log.count(" into AUTO01 (sequence 1)"), classic ? 0u : 1u);
    if (!classic) {
      const SlotInfo kept = read_slot_info(dirs.autosave_folder(1));
      ASSERT_TRUE(kept.used);
      EXPECT_EQ(kept.day, g.session().state().day);
    }
  }
}

// The save list's row box under the canvas point; 0 when none.
std::uint16_t list_row_at(GameApp& app, render::Point at) {
  const ui::TitleFlow& flow = GameAppAccess::flow(app);
  const render::Point rel{at.x - flow.list_position().x, at.y - flow.list_position().y};
  for (const ui::HitEntry& e : flow.list_window().hits) {
    if (e.kind == 0) break;
    if (e.id >= kFirstRow && rel.x >= e.x1 && rel.x <= e.x2 && rel.y >= e.y1 && rel.y <= e.y2) {
      return static_cast<std::uint16_t>(e.id);
    }
  }
  return 0;
}

// The question over the save list before a damaged slot is written over takes the input alone:
// the list under it reacts to nothing, so that a no (by its button or its letter) followed by
// Return leaves every slot as it was, the used slot in the list under the no button too; a yes
// (by its button, Return or its letter) and Return in the name box write over the damaged slot.
TEST(PlayerSavePath, DamagedSlotQuestionOverTheSaveListTakesTheInput) {
  struct Case {
    std::string_view answer;
    bool yes;
  };
  const Case cases[] = {{"click on NEIN", false}, {"N", false},       {"click on JA", true},
                        {"Return", true},         {"J", true}};
  GameDriver g(game_kit::quiet_settings());
  ASSERT_TRUE(g.started);
  const UserDirs dirs = g.d.kit().config().dirs;
  const ui::TitleFlow& flow = GameAppAccess::flow(g.app());
  const WindowManager& windows = GameAppAccess::game_windows(g.app());
  ASSERT_TRUE(game_kit::landed(g.app(), g.app().save_slot(3, "DREI")));
  const auto damage_third = [&] {
    fs::remove_all(dirs.slot_folder(3) / "AV.DAT");
    fs::create_directory(dirs.slot_folder(3) / "AV.DAT");
    ASSERT_TRUE(read_slot_info(dirs.slot_folder(3)).damaged);
  };
  // The System button, the save item, the third row: the question opens over the list.
  const auto ask = [&] {
    g.d.press(kSystemButton);
    g.d.frame();
    ASSERT_TRUE(flow.menu_open());
    click(g, menu_point(g.app(), kSaveList));
    ASSERT_EQ(flow.list_item(), kSaveList);
    click(g, list_point(g.app(), kFirstRow + 2));
    ASSERT_EQ(g.app().window_name(), "question");
  };
  const auto close_all = [&] {
    for (int i = 0; i < 4 && (flow.state() != ui::TitleFlow::State::closed || windows.modal_open()); ++i) {
      key(g, {ui::Key::escape});
    }
    ASSERT_EQ(flow.state(), ui::TitleFlow::State::closed);
    ASSERT_FALSE(windows.modal_open());
  };

  // The slot whose row lies under the no button holds a save.
  damage_third();
  ask();
  const std::optional<render::Point> no = window_point(g.app(), "question", kNoButton);
  ASSERT_TRUE(no.has_value());
  const std::uint16_t row_under_no = list_row_at(g.app(), *no);
  ASSERT_NE(row_under_no, 0);
  const unsigned under = row_under_no - kFirstRow + 1;
  ASSERT_NE(under, 3U);
  close_all();
  ASSERT_TRUE(game_kit::landed(g.app(), g.app().save_slot(under, "UNTER")));
  const std::map<std::string, std::vector<std::uint8_t>> kept = folder_files(dirs.slot_folder(under));

  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    damage_third();
    ask();
    // A click once the question has stood for a quarter second; a key at once.
    if (c.answer == "click on NEIN") {
      g.d.frames_for(ui::Desktop::kEarlyPressUs);
      click(g, window_point(g.app(), "question", kNoButton));
    } else if (c.answer == "click on JA") {
      g.d.frames_for(ui::Desktop::kEarlyPressUs);
      click(g, window_point(g.app(), "question", kYesButton));
    } else if (c.answer == "Return") {
      key(g, {ui::Key::enter});
    } else {
      key(g, {ui::Key::character, static_cast<std::uint8_t>(c.answer[0])});
    }
    g.d.frames(2);
    EXPECT_FALSE(windows.contains("question"));
    EXPECT_EQ(windows.contains("text_input"), c.yes);
    // Return: the name box after a yes takes it and saves; after a no it is a click on the list
    // at the pointer, which at most opens the name box of the row there.
    key(g, {ui::Key::enter});
    g.d.frames(2);
    g.app().finish_saves();
    if (c.yes) {
      EXPECT_FALSE(windows.contains("text_input"));
    }

    EXPECT_EQ(folder_files(dirs.slot_folder(under)), kept);
    const SlotInfo third = read_slot_info(dirs.slot_folder(3));
    EXPECT_EQ(third.damaged, !c.yes);
    EXPECT_EQ(third.used, c.yes);
    if (c.yes) {
      const std::optional<SlotMeta> meta = read_slot_meta(dirs.slot_folder(3));
      ASSERT_TRUE(meta.has_value());
      EXPECT_EQ(meta->label, "DREI");
    }
    close_all();
    EXPECT_EQ(folder_files(dirs.slot_folder(under)), kept);
  }
}

}  // namespace
}  // namespace vlk::app
