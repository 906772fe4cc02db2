// Saving and loading with one owner: one notice for each write that ran, a load that waits for its
// slot's write belongs to the game it was asked in, and the rows of an open list follow what the
// slots hold once their writes are reported.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>

#include <sys/stat.h>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include <vlk/app/app_fixtures.hpp>
#include <vlk/app/replay/replay_file.hpp>
#include <vlk/app/save_store/slot_folders.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/core/log.hpp>
#include <vlk/testing/as_user.hpp>
#include <vlk/testing/tools.hpp>

#include "game_kit.hpp"
#include "save_kit.hpp"

namespace vlk::app {
namespace {

namespace fs = std::filesystem;
using game_kit::GameDriver;
using namespace save_kit;

constexpr std::uint16_t kLoadList = 161;
constexpr std::uint16_t kFirstRow = 1001;

enum class Kind { quick, autosave, slot };

bool give(GameApp& app, Kind kind) {
  switch (kind) {
    case Kind::quick: return app.quick_save();
    case Kind::autosave: return app.autosave();
    case Kind::slot: break;
  }
  return app.save_slot(3, "DREI");
}

// Every write that ran is told once, and presses merged into one write (given while the writer is
// busy) share that write's one outcome: one notice for a failure, naming an autosave's folder,
// one log line for a landed one, and no line names a folder or sequence that no write used.
TEST(GameAppSaveNotices, OneOutcomePerWriteThatRanWithTheFolderItUsed) {
  struct Case {
    Kind kind;
    bool fails;
    bool merged;
  };
  std::vector<Case> cases;
  for (const Kind kind : {Kind::quick, Kind::autosave, Kind::slot}) {
    for (const bool fails : {false, true}) {
      for (const bool merged : {false, true}) cases.push_back({kind, fails, merged});
    }
  }
  for (const Case& c : cases) {
    const std::string folder = c.kind == Kind::quick ? "QUICK" : c.kind == Kind::autosave ? "AUTO01" : "SAV03";
    SCOPED_TRACE(fmt::format("{} {} {}", folder, c.fails ? "fails" : "lands", c.merged ? "merged" : "alone"));
    const testing::LogSetting levels("app=info", log::Level::info);
    const testing::LogCapture log;
    GameDriver g(game_kit::english());
    ASSERT_TRUE(g.started);
    g.d.frames(3);
    WriterHold hold(g.app(), false);
    if (c.fails) hold.fail(folder);
    {
      // Behind a write of its own, so that the presses after the first take its place.
      WriterGate gate(g.app());
      for (int press = 0; press < (c.merged ? 3 : 1); ++press) {
        ASSERT_TRUE(give(g.app(), c.kind));
        g.d.frame();
      }
    }
    g.app().finish_saves();
    const std::vector<std::string> kinds = hold.kinds();
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), c.kind == Kind::autosave ? "autosave" : "slot"), 1);
    const std::string failed = text(Text::save_failed, Language::en).substr(0, 12);
    EXPECT_EQ(notices_holding(g.app(), failed), c.fails ? 1u : 0u);
    if (c.kind == Kind::autosave) {
      EXPECT_EQ(notices_holding(g.app(), "AUTO01"), c.fails ? 1u : 0u);
      EXPECT_EQ(log.count("into AUTO01 (sequence 1)"), c.fails ? 0u : 1u);
      EXPECT_EQ(log.count("AUTO00"), 0u);
      EXPECT_EQ(log.count("(sequence 0)"), 0u);
    }
    if (c.kind == Kind::quick) {
      EXPECT_EQ(log.count("quick save written"), c.fails ? 0u : 1u);
    }
    EXPECT_EQ(g.app().last_save_landed(), !c.fails);
  }
}

// With every autosave folder refusing its writes, each folder's failure is told once, with its
// name, however many autosaves follow.
TEST(GameAppSaveNotices, AutosaveFoldersThatAllFailAreEachToldOnceWithTheirName) {
  const testing::LogSetting levels("app=info", log::Level::info);
  const testing::LogCapture log;
  GameDriver g(game_kit::english());
  ASSERT_TRUE(g.started);
  WriterHold hold(g.app(), false);
  for (const char* folder : {"AUTO01", "AUTO02", "AUTO03"}) hold.fail(folder);
  // No frame runs: the notices stay queued, to be counted.
  for (int n = 0; n < 5; ++n) EXPECT_FALSE(game_kit::landed(g.app(), g.app().autosave()));
  const std::string failed = text(Text::save_failed, Language::en).substr(0, 12);
  EXPECT_EQ(notices_holding(g.app(), failed), 3u);
  for (const char* folder : {"AUTO01", "AUTO02", "AUTO03"}) {
    EXPECT_EQ(notices_holding(g.app(), folder), 1u) << folder;
  }
  EXPECT_EQ(log.count("AUTO00"), 0u);
}

// A load the player confirmed ends with the game it was asked in: a later load, the title, a new
// game or a replay before the next frame leaves the game the player chose since.
TEST(GameAppConfirmedLoad, EndsWithTheGameItWasAskedIn) {
  enum class Then { later_load, title, new_game, replay };
  for (const Then then : {Then::later_load, Then::title, Then::new_game, Then::replay}) {
    SCOPED_TRACE(static_cast<int>(then));
    const testing::LogSetting levels("app=info", log::Level::info);
    const testing::LogCapture log;
    GameDriver g;
    ASSERT_TRUE(g.started);
    ASSERT_TRUE(game_kit::landed(g.app(), g.app().save_slot(2, "ZWEI")));
    g.d.frames(3);
    ASSERT_TRUE(game_kit::landed(g.app(), g.app().save_slot(3, "DREI")));
    const std::vector<ReplayInfo> replays = list_replays(dirs_of(g).replays_folder());
    ASSERT_FALSE(replays.empty());
    g.d.frames(3);
    GameAppAccess::confirm_load(g.app(), SlotId{SlotKind::player, 3});
    switch (then) {
      case Then::later_load: ASSERT_TRUE(g.app().load_slot(2)); break;
      case Then::title:
        g.app().end_to_main_menu();
        ASSERT_TRUE(frames_until(g, [&] { return GameAppAccess::screen(g.app()) == Screen::title; }));
        break;
      case Then::new_game: ASSERT_TRUE(g.app().new_game(0)); break;
      case Then::replay: ASSERT_TRUE(g.app().open_replay(replays.front().folder)); break;
    }
    EXPECT_FALSE(GameAppAccess::load_due(g.app()));
    const GameSession* chosen = g.app().session();
    const Screen screen = GameAppAccess::screen(g.app());
    g.d.frames(5);
    EXPECT_EQ(g.app().session(), chosen) << "the old game's load replaced the game chosen since";
    EXPECT_EQ(GameAppAccess::screen(g.app()), screen);
    EXPECT_EQ(log.count("load: the confirmed load of quick save ends"), 1u);
  }
}

// An autosave row loaded while an autosave is written: the load waits in place, and when that
// autosave took the folder the row showed, the player is asked first; another folder loads as it
// was.
TEST(GameAppSaveWriter, AutosaveRowLoadedWhileAnAutosaveIsWrittenAsksWhenItTookThatFolder) {
  for (const std::uint32_t row_folder : {1u, 2u}) {
    SCOPED_TRACE(row_folder);
    const testing::LogSetting levels("app=info", log::Level::info);
    const testing::LogCapture log;
    GameDriver g(game_kit::english());
    ASSERT_TRUE(g.started);
    ASSERT_TRUE(fill_autosave_folders(g));
    g.d.frames(2);
    // The next autosave replaces the oldest, AUTO01.
    WriterHold hold(g.app());
    ASSERT_TRUE(g.app().autosave());
    ASSERT_TRUE(hold.wait_held());
    const GameSession* running = &g.session();
    SaveLoad& saves = GameAppAccess::saves(g.app());
    const SlotId row{SlotKind::autosave, row_folder};
    g.app().set_saving_shown([&] { return hold.release(), true; });
    const SaveLoad::Load load = saves.load(row, fmt::format("autosave AUTO{:02}", row_folder));
    if (row_folder == 1) {
      ASSERT_EQ(load, SaveLoad::Load::asking);
      EXPECT_EQ(g.app().window_name(), "question");
      EXPECT_EQ(&g.session(), running);
      EXPECT_EQ(log.count("'AN AUTOSAVE HAS TAKEN THIS SLOT MEANWHILE. / LOAD THIS SAVE?'"), 1u);
      g.d.key({ui::Key::character, 'y'});
      ASSERT_TRUE(frames_until(g, [&] { return &g.session() != running; })) << "the yes did not load";
    } else {
      EXPECT_EQ(load, SaveLoad::Load::loaded);
      EXPECT_NE(&g.session(), running);
    }
    EXPECT_EQ(log.count("question shown"), row_folder == 1 ? 1u : 0u);
  }
}

// After a failed save into a slot the open load list shows what the slot holds, the older save,
// once the write is reported; a click on the row loads that save at once, as shown.
TEST(GameAppSlotLists, OpenListShowsWhatTheSlotHoldsOnceItsWriteIsReported) {
  const testing::LogSetting levels("app=info", log::Level::info);
  const testing::LogCapture log;
  GameDriver g;
  ASSERT_TRUE(g.started);
  const std::unique_ptr<WriterHold> held = newer_save_held(g, true);
  ASSERT_NE(held, nullptr);
  WriterHold& hold = *held;
  g.app().press(kLoadList);
  ASSERT_EQ(GameAppAccess::flow(g.app()).list_item(), kLoadList);
  ASSERT_EQ(g.app().list_rows(kLoadList).size(), 1u);
  EXPECT_TRUE(g.app().list_rows(kLoadList)[0].starts_with("NEU\v"));
  hold.release();
  g.app().finish_saves();
  // The failure's notice stands over the list until it is clicked away.
  ui::TitleFlow& flow = GameAppAccess::flow(g.app());
  if (!flow.message_open()) g.d.frame();
  ASSERT_TRUE(flow.message_open());
  g.d.key({ui::Key::enter, 0});
  ASSERT_TRUE(frames_until(g, [&] { return flow.state() == ui::TitleFlow::State::list_window; }));
  ASSERT_EQ(flow.list_item(), kLoadList);
  ASSERT_EQ(g.app().list_rows(kLoadList).size(), 1u);
  EXPECT_TRUE(g.app().list_rows(kLoadList)[0].starts_with("ALT\v")) << g.app().list_rows(kLoadList)[0];
  const GameSession* running = &g.session();
  GameAppAccess::menu_code(g.app(), kFirstRow);
  EXPECT_NE(&g.session(), running);
  EXPECT_EQ(log.count("question shown"), 0u);
}

// A recording written whole again after a failed one says so: the player, told that the game is
// not recorded, learns that it is again.
TEST(GameAppRecording, WrittenAgainAfterAFailureSaysSo) {
  const testing::LogSetting levels("app=info", log::Level::info);
  const testing::LogCapture log;
  GameDriver g(game_kit::english());
  ASSERT_TRUE(g.started);
  g.d.frames(3);
  WriterHold hold(g.app(), false);
  hold.fail_next("recording");
  ASSERT_TRUE(game_kit::landed(g.app(), g.app().quick_save()));
  EXPECT_EQ(log.count("shown: this game is not being recorded"), 1u);
  EXPECT_EQ(log.count("shown: this game is being recorded again"), 0u);
  g.d.frames(3);
  ASSERT_TRUE(game_kit::landed(g.app(), g.app().quick_save()));
  EXPECT_EQ(log.count("shown: this game is being recorded again"), 1u);
  EXPECT_EQ(g.app().quick_note(), to_small_text(text(Text::replay_recorded_again, Language::en)));
}

// The end's wait for the writer shows the player that the game is still saving, and hands the
// frame to the shell while it waits, so that the window is not frozen.
TEST(GameAppSaveWriter, EndWaitShowsThatTheGameIsSaving) {
  const testing::LogSetting levels("app=debug", log::Level::debug);
  const testing::LogCapture log;
  GameDriver g(game_kit::english());
  ASSERT_TRUE(g.started);
  g.d.frames(3);
  WriterHold hold(g.app());
  int shown = 0;
  g.app().set_saving_shown([&] {
    ++shown;
    if (shown == 3) hold.release();
    return true;
  });
  ASSERT_TRUE(g.app().quick_save());
  ASSERT_TRUE(hold.wait_held());
  g.app().finish_saves();
  EXPECT_GE(shown, 3);
  EXPECT_EQ(g.app().saves_pending(), 0u);
  EXPECT_EQ(log.count("shown: the game is still saving"), 1u);
  EXPECT_EQ(log.count("quick save written"), 1u);
  // The note said so while the writer wrote; the landed quick save's note follows it.
  EXPECT_EQ(log.count("wait note shown: 'STILL SAVING ...'"), 1u);
}

// A folder the autosaves pass over is named once a game: again after a new game, never at every
// autosave.
TEST(GameAppSaveNotices, FolderPassedOverIsNamedOnceAGame) {
  const testing::LogSetting levels("app=info", log::Level::info);
  const testing::LogCapture log;
  GameDriver g;
  ASSERT_TRUE(g.started);
  const UserDirs dirs = dirs_of(g);
  fs::create_directories(dirs.saves);
  testing::write_file(dirs.saves / "AUTO02", std::vector<std::uint8_t>{'x'});
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(game_kit::landed(g.app(), g.app().autosave()));
  EXPECT_EQ(log.count("AUTO02 is a"), 1u);
  ASSERT_TRUE(g.app().new_game(0));
  g.d.frames(2);
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(game_kit::landed(g.app(), g.app().autosave()));
  EXPECT_EQ(log.count("AUTO02 is a"), 2u);
}

// A saves folder that this user may not search, as a player meets it (CI runs as root, so the
// part runs as an ordinary user): the load and save lists show its slots as damaged with the
// reason, the damage check asks before writing, nothing throws out of a frame, and the end's
// rescue autosave is still tried, its failure told.
TEST(GameAppSlotLists, UnsearchableSavesFolderGivesDamagedRowsAndTheGameGoesOn) {
  GameDriver g(game_kit::english());
  ASSERT_TRUE(g.started);
  ASSERT_TRUE(game_kit::landed(g.app(), g.app().save_slot(1, "EINS")));
  g.d.frames(3);
  const UserDirs dirs = dirs_of(g);
  testing::give_to_ordinary_user(dirs.root);
  testing::as_ordinary_user([&] {
    const testing::LogSetting levels("app=info", log::Level::info);
    const testing::LogCapture log;
    ASSERT_EQ(::chmod(dirs.saves.c_str(), 0), 0);
    try {
      g.app().press(kLoadList);
      g.d.frames(2);
      const std::vector<std::string> rows = g.app().list_rows(kLoadList);
      ASSERT_FALSE(rows.empty());
      EXPECT_NE(rows[0].find(text(Text::slot_damaged, Language::en)), std::string::npos) << rows[0];
      GameAppAccess::saves(g.app()).read_rows_afresh();
      g.app().save_into(1);
      EXPECT_EQ(log.count("save: slot 1 is damaged; asking before writing over it"), 1u);
      g.d.frames(3);
      g.app().end_run(true);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "thrown out of the game: " << e.what();
    }
    EXPECT_EQ(log.count("the program ends with an unsaved game: it goes into the next autosave"), 1u);
    EXPECT_EQ(g.app().last_save_landed(), false);
    ::chmod(dirs.saves.c_str(), 0700);
  });
}

// A load of a slot in flight, by each way the player or a run asks for it, waits for that write in
// place and then loads what the slot holds; when the write fails, the player is told and asked
// before the older save, and a load nobody can answer (--load here; a game script's load step in
// GameScriptRunner's tests) is refused naming the failure. The window is presented while it waits.
TEST(GameAppLoadInFlight, WaitsInPlaceThenLoadsOrAsksOrIsRefused) {
  enum class Way { list, quick_load, command_line };
  for (const Way way : {Way::list, Way::quick_load, Way::command_line}) {
    for (const bool fails : {false, true}) {
      const char* way_name = way == Way::list ? "the list" : way == Way::quick_load ? "F9" : "--load";
      SCOPED_TRACE(fmt::format("{}, the write {}", way_name, fails ? "fails" : "lands"));
      const testing::LogSetting levels("app=info", log::Level::info);
      const testing::LogCapture log;
      GameDriver g(game_kit::english());
      ASSERT_TRUE(g.started);
      const bool quick = way == Way::quick_load;
      ASSERT_TRUE(game_kit::landed(g.app(), quick ? g.app().quick_save() : g.app().save_slot(3, "ALT")));
      g.d.frames(3);
      WriterHold hold(g.app());
      if (fails) hold.fail(quick ? "QUICK" : "SAV03");
      ASSERT_TRUE(quick ? g.app().quick_save() : g.app().save_slot(3, "NEU"));
      ASSERT_TRUE(hold.wait_held());
      const GameSession* running = &g.session();
      int steps = 0;
      g.app().set_saving_shown([&] {
        ++steps;
        EXPECT_EQ(&g.session(), running) << "the game was replaced before its slot's write was done";
        hold.release();
        return true;
      });
      std::string failure;
      bool asked_for = false;
      switch (way) {
        case Way::list:
          g.app().press(kLoadList);
          ASSERT_EQ(g.app().list_rows(kLoadList).size(), 1u);
          GameAppAccess::menu_code(g.app(), kFirstRow);
          asked_for = true;
          break;
        case Way::quick_load: asked_for = g.app().quick_load(); break;
        case Way::command_line: asked_for = g.app().load_slot(3, &failure, SaveLoad::Answer::nobody); break;
      }
      EXPECT_GE(steps, 1) << "the wait did not keep the window answering";
      const bool player = way == Way::list || way == Way::quick_load;
      if (!fails) {
        EXPECT_TRUE(asked_for) << failure;
        EXPECT_NE(&g.session(), running) << "the load was not carried out";
        continue;
      }
      EXPECT_EQ(&g.session(), running) << "the older save replaced the game without a question";
      if (player) {
        EXPECT_EQ(g.app().window_name(), "question");
        // The failure is told first, over the question.
        ASSERT_TRUE(frames_until(g, [&] { return GameAppAccess::flow(g.app()).message_open(); }));
        const std::string said = quick ? "LOAD THE QUICK SAVE? / THE LAST ONE FAILED: THIS IS THE OLDER ONE."
                                       : "THE SAVE INTO THIS SLOT FAILED: IT HOLDS THE OLDER SAVE. / LOAD THIS SAVE?";
        EXPECT_EQ(log.count("'" + said), 1u);
      } else {
        EXPECT_FALSE(asked_for);
        EXPECT_NE(failure.find("the save into slot 3 failed (the test's disk refuses SAV03), so it holds the older save"),
                  std::string::npos)
            << failure;
        EXPECT_EQ(log.count("question shown"), 0u);
      }
    }
  }
}

// The open load list after a failed save and a no to the older save shows what the slot holds,
// the older save, not the failed save's name and time.
TEST(GameAppSlotLists, OpenListAfterAFailedSaveAndANoShowsTheOlderSave) {
  GameDriver g(game_kit::english());
  ASSERT_TRUE(g.started);
  const std::unique_ptr<WriterHold> held = newer_save_held(g, true);
  ASSERT_NE(held, nullptr);
  WriterHold& hold = *held;
  g.app().press(kLoadList);
  ui::TitleFlow& flow = GameAppAccess::flow(g.app());
  ASSERT_EQ(flow.list_item(), kLoadList);
  ASSERT_TRUE(g.app().list_rows(kLoadList)[0].starts_with("NEU\v"));
  g.app().set_saving_shown([&] { return hold.release(), true; });
  GameAppAccess::menu_code(g.app(), kFirstRow);
  ASSERT_EQ(g.app().window_name(), "question");
  // The failure's box, then the no.
  ASSERT_TRUE(frames_until(g, [&] { return flow.message_open(); }));
  g.d.key({ui::Key::enter, 0});
  ASSERT_TRUE(frames_until(g, [&] { return !flow.message_open(); }));
  g.d.frames(2);
  g.d.key({ui::Key::character, 'n'});
  ASSERT_TRUE(frames_until(g, [&] { return g.app().window_name() != "question"; }));
  g.d.frames(2);
  ASSERT_EQ(flow.list_item(), kLoadList);
  // The rows the list shows, not only those it would read now.
  ASSERT_EQ(flow.list_entries().size(), 1u);
  EXPECT_TRUE(flow.list_entries()[0].starts_with("ALT\v")) << flow.list_entries()[0];
}

// A load the player confirmed asks again when a newer write of its slot fails between the yes and
// the next frame: the slot no longer holds what the player said yes to.
TEST(GameAppConfirmedLoad, AsksAgainWhenAWriteOfItsSlotFailsBeforeItIsServed) {
  const testing::LogSetting levels("app=info", log::Level::info);
  const testing::LogCapture log;
  GameDriver g(game_kit::english());
  ASSERT_TRUE(g.started);
  ASSERT_TRUE(game_kit::landed(g.app(), g.app().save_slot(3, "ALT")));
  g.d.frames(3);
  GameAppAccess::confirm_load(g.app(), SlotId{SlotKind::player, 3});
  {
    WriterHold hold(g.app(), false);
    hold.fail("SAV03");
    ASSERT_FALSE(game_kit::landed(g.app(), g.app().save_slot(3, "NEU")));
  }
  const GameSession* running = &g.session();
  g.d.frame();
  EXPECT_EQ(&g.session(), running) << "the older save was loaded without a question";
  EXPECT_EQ(g.app().window_name(), "question");
  EXPECT_EQ(log.count("'THE SAVE INTO THIS SLOT FAILED: IT HOLDS THE OLDER SAVE. / LOAD THIS SAVE?'"), 1u);
}

// A file in a slot folder's place is a damaged slot, said as such, not a slot that cannot be read.
TEST(GameAppLoad, FileInTheSlotFoldersPlaceIsADamagedSlot) {
  const testing::LogSetting levels("app=info", log::Level::info);
  const testing::LogCapture log;
  GameDriver g(game_kit::english());
  ASSERT_TRUE(g.started);
  const UserDirs dirs = dirs_of(g);
  fs::create_directories(dirs.saves);
  testing::write_file(dirs.slot_folder(5), std::vector<std::uint8_t>{'x'});
  std::string failure;
  EXPECT_FALSE(g.app().load_slot(5, &failure));
  EXPECT_NE(failure.find("slot 5 is damaged"), std::string::npos) << failure;
  EXPECT_EQ(log.count("cannot be read"), 0u);
  EXPECT_TRUE(has_notice(g.app(), Text::slot_damaged_load));
}

}  // namespace
}  // namespace vlk::app
