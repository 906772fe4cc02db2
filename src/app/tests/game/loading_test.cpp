/*
 * Checks the ways into a game, namely a new game, a numbered slot, a folder and the quick save,
 * and what is left when one of them fails. Saves are written with a session of their own and then
 * loaded through the app under test. A success replaces the session, closes the title flow and
 * leads to the map screen; a failure has to keep the running session and may queue a notice. The
 * tests tell sessions apart by pointer or id, and saved states by their game clock. For messages
 * they compare the lines of the last queued notice with the text resolved separately.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>

#include <vlk/app/app_fixtures.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/sim/simulation.hpp>
#include <vlk/ui/message.hpp>

#include "game_kit.hpp"

namespace vlk::app {
namespace {

namespace fs = std::filesystem;
using fixtures::AppDriver;
using fixtures::AppKit;
using game_kit::GameDriver;

// The lines of the message box that shows the own text `id` in German.
std::vector<std::string> own_text_lines(AppDriver& d, Text id) {
  // Resolves the text as the app's message would be, with the fixture's own dialogue data, so that
  // line breaks match too. A text that does not resolve gives no lines.
  const auto m = ui::resolve_message({1033, 0, text(id, Language::de)}, d.kit().dial, d.kit().pname, true, {});
  return m ? m->lines : std::vector<std::string>{};
}

std::vector<std::string> last_notice_lines(GameApp& app) {
  const auto& notices = GameAppAccess::notices(app);
  // An empty queue and a last notice without a message both count as no lines.
  if (notices.empty() || !notices.back().message) return {};
  return notices.back().message->lines;
}

// Saves the fixture game after `ticks` ticks with the given rules into the folder; the saved
// game's state.
sim::GameState saved_game(const fs::path& folder, const sim::RuleOptions& rules = {}, std::uint64_t ticks = 0) {
  session_kit::Start start;
  start.rules = rules;
  auto s = session_kit::new_game(start);
  // Running some ticks moves the clock on, so that the saved game can be told from a fresh one;
  // with 0 ticks the two are alike.
  session_kit::run(*s, ticks);
  // ASSERT_TRUE returns without a value and so cannot be used in a function that returns one; a
  // failed save is recorded and the function goes on.
  EXPECT_TRUE(s->save(folder).ok());
  // Returned by value, because the session ends with this function.
  return s->state();
}

// The game clock of a state, to tell saved games apart.
std::tuple<int, int, int, int, int> clock_of(const sim::GameState& s) {
  return {s.year, s.month, s.day, s.hour, s.sub_tick};
}

TEST(GameAppNewGame, MapIndexOutsideTheMapsIsRefusedWithoutMessage) {
  for (const std::size_t maps : {1u, 3u}) {
    SCOPED_TRACE(maps);
    const testing::LogSetting levels("app=info", log::Level::info);
    const testing::LogCapture log;
    AppDriver d(game_kit::quiet_settings(), {640, 480},
                game_kit::with_maps(std::vector<MapEntry>(maps, game_kit::memory_map())));
    d.frame();
    // The first index past the end: with three maps, 0 to 2 are valid and 3 is refused. The log
    // line prints the number of maps as the end of the range, so it reads 3 outside 0..3.
    EXPECT_FALSE(d.app().new_game(maps));
    EXPECT_EQ(log.count(fmt::format("new game: map index {} outside 0..{}", maps, maps)), 1u);
    EXPECT_EQ(d.app().session(), nullptr);
    EXPECT_EQ(d.app().screen(), Screen::title);
    EXPECT_FALSE(GameAppAccess::flow(d.app()).message_open());
    // A bad index leaves only a log line, unlike a map that fails to start, which also shows a
    // message.
    EXPECT_TRUE(GameAppAccess::notices(d.app()).empty());
  }
}

TEST(GameAppNewGame, StartsOnAMapInMemoryOrInAFolderAndHandsOverToTheMapScreen) {
  const testing::TempDir tmp;
  for (const bool classic : {false, true}) {
    for (const bool in_folder : {false, true}) {
      SCOPED_TRACE(fmt::format("classic {} folder {}", classic, in_folder));
      const Settings settings = game_kit::quiet_settings(classic);
      // The folder name contains the canvas flag, so the Classic and the Modern round do not share
      // a folder.
      const MapEntry map = in_folder ? game_kit::folder_map(tmp.path() / fmt::format("MAP{}", classic))
                                     : game_kit::memory_map();
      AppDriver d(settings, {640, 480}, game_kit::with_maps({map}));
      d.frame();
      ASSERT_EQ(GameAppAccess::flow(d.app()).state(), ui::TitleFlow::State::menu);
      ASSERT_TRUE(d.app().new_game(0));
      GameSession* s = d.app().session();
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(s->scenario(), session_kit::kScenario);
      EXPECT_EQ(d.app().screen(), Screen::map);
      EXPECT_EQ(GameAppAccess::flow(d.app()).state(), ui::TitleFlow::State::closed);
      // The canvas chooses the rules of a new game: modern construction is on for Modern and off
      // for Classic.
      EXPECT_EQ(s->simulation().rules().modern_construction, !classic);
      EXPECT_EQ(s->replay_origin().origin, in_folder ? map.folder.string() : "fixture-mod/maps/FIXTURE");
      // The tick count at the start is noted as saved, so a new game does not count as unsaved
      // until time has passed in it.
      EXPECT_EQ(GameAppAccess::saved_ticks(d.app()), s->ticks());
      EXPECT_FALSE(d.app().game_unsaved());
    }
  }
}

TEST(GameAppNewGame, OnlyTheFirstNewGameOfTheRunCountsAsFirst) {
  GameDriver g;
  ASSERT_TRUE(g.started);
  EXPECT_TRUE(g.session().replay_origin().first_of_run);
  EXPECT_FALSE(GameAppAccess::intro_pending(g.app()));
  // The id is compared and not the pointer, since a new session could be given the address of the
  // one just released.
  const std::uint64_t first = g.session().id();
  ASSERT_TRUE(g.app().new_game(0));
  EXPECT_NE(g.session().id(), first);
  EXPECT_FALSE(g.session().replay_origin().first_of_run);
}

TEST(GameAppNewGame, MapThatCannotStartKeepsTheRunningGameAndShowsLoadFailed) {
  const testing::TempDir tmp;
  // A map whose folder was never created. Its name is written as two literals because a hex escape
  // takes in every hex digit that follows, and the E would become part of it.
  MapEntry broken;
  broken.scenario = 3;
  broken.folder = tmp.path() / "NOMAP";
  // In the game's code page, with ß on the code of i.
  broken.name = "BROKEN STRA\x69" "E";
  GameDriver g(game_kit::quiet_settings(), game_kit::with_maps({game_kit::memory_map(), broken}));
  ASSERT_TRUE(g.started);
  GameSession* running = g.app().session();
  const testing::LogSetting levels("app=info", log::Level::info);
  const testing::LogCapture log;
  EXPECT_FALSE(g.app().new_game(1));
  // The old session must still be in place after the failure, so the new one may only take over
  // once it has started.
  EXPECT_EQ(g.app().session(), running);
  EXPECT_EQ(g.app().screen(), Screen::map);
  // The log is in UTF-8, so the byte 0x69 of the name has to come out there as the letter ß.
  EXPECT_EQ(log.count("new game on map 03 'BROKEN STRA\u00DFE' failed: "), 1u);
  // On the map screen with the System menu closed the message waits in the queue.
  EXPECT_EQ(last_notice_lines(g.app()), own_text_lines(g.d, Text::load_failed));
}

TEST(GameAppLoad, RefusalsKeepTheRunningGame) {
  const testing::TempDir tmp;
  sim::RuleOptions tweaked;
  // One changed tweak is enough for the save to count as using remake rules.
  tweaked.tweak.no_tax = true;
  const fs::path vanilla = tmp.path() / "VANILLA";
  const fs::path remake = tmp.path() / "REMAKE";
  saved_game(vanilla);
  saved_game(remake, tweaked);
  const fs::path damaged = tmp.path() / "DAMAGED";
  {
    auto s = session_kit::new_game();
    // Month 13 can be written but not loaded, so this save gets past the first checks and fails
    // while it is being read.
    s->state().month = 13;
    ASSERT_TRUE(s->save(damaged).ok());
  }
  // A slot whose AV.DAT is a folder is damaged: refused before any reading.
  const fs::path broken = tmp.path() / "BROKEN";
  // Saved normally first, so that the rest of the slot is complete and only AV.DAT is wrong.
  saved_game(broken);
  fs::remove(broken / "AV.DAT");
  fs::create_directory(broken / "AV.DAT");
  struct Case {
    // Each case pairs the message the player sees with the log line; {} in the line stands for the
    // folder.
    const char* name;
    fs::path folder;
    bool classic;
    Text shown;
    const char* line;
  };
  const Case cases[] = {
      {"empty", tmp.path() / "NONE", false, Text::slot_empty, "load: test ({}) is empty"},
      {"remake rules in Classic", remake, true, Text::classic_save_refused,
       "load: test ({}) uses remake rules, mods or extras; refused in Classic"},
      {"unreadable", damaged, false, Text::load_failed, "loading test ({}) failed: "},
      {"damaged", broken, false, Text::slot_damaged_load, "load: test ({}) is damaged: AV.DAT: not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings settings = game_kit::quiet_settings();
    settings.extras.classic_canvas = c.classic;
    GameDriver g(settings);
    ASSERT_TRUE(g.started);
    GameSession* running = g.app().session();
    const testing::LogSetting levels("app=info", log::Level::info);
    const testing::LogCapture log;
    EXPECT_FALSE(g.app().load_from(c.folder, "test"));
    EXPECT_EQ(g.app().session(), running);
    // The format string comes from the table and is not known at compile time, hence fmt::runtime.
    EXPECT_EQ(log.count(fmt::format(fmt::runtime(c.line), c.folder.string())), 1u);
    // No session was built for a refused save: the session logs every load it starts.
    EXPECT_EQ(log.count("loaded '"), 0u);
    EXPECT_EQ(last_notice_lines(g.app()), own_text_lines(g.d, c.shown));
  }
  // The vanilla save loads in Classic.
  const Settings classic = game_kit::quiet_settings(true);
  GameDriver g(classic);
  // This is the counterpart to the refusal above: the canvas alone does not block a load, the
  // rules in the save do.
  EXPECT_TRUE(g.app().load_from(vanilla, "test"));
  EXPECT_FALSE(g.session().simulation().rules().modern_construction);
}

TEST(GameAppLoad, FailureOnTheTitleScreenKeepsTheTitleFlowAndShowsTheMessageInTheNextFrame) {
  AppDriver d(game_kit::quiet_settings(), {640, 480}, game_kit::with_maps());
  d.frame();
  // Nothing was saved in slot 4, so the load fails. No frame has run since, and the notice is
  // still in the queue.
  EXPECT_FALSE(d.app().load_slot(4));
  EXPECT_EQ(d.app().screen(), Screen::title);
  EXPECT_EQ(d.app().session(), nullptr);
  EXPECT_EQ(GameAppAccess::notices(d.app()).size(), 1u);
  // This frame hands the notice to the title flow: its message opens and the queue is empty again,
  // while the flow itself stays open.
  d.frame();
  EXPECT_NE(GameAppAccess::flow(d.app()).state(), ui::TitleFlow::State::closed);
  EXPECT_TRUE(GameAppAccess::flow(d.app()).message_open());
  EXPECT_TRUE(GameAppAccess::notices(d.app()).empty());
}

TEST(GameAppLoad, SlotLoadsHandsOverAndMarksALoadBeforeTheFirstNewGame) {
  const testing::TempDir tmp;
  sim::RuleOptions report_fix;
  report_fix.fix.report_after_load = true;
  struct Case {
    const char* name;
    bool new_game_first;
    bool fix;
    bool marked;
  };
  // Only a load with neither a new game before it nor the report fix in its rules is marked; each
  // of the other cases changes one of the two.
  const Case cases[] = {
      {"first game of the run", false, false, true},
      {"with the report fix", false, true, false},
      {"after a new game", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppDriver d(game_kit::quiet_settings(), {640, 480}, game_kit::with_maps());
    // The save is made with 500 ticks on its clock, which the two clock comparisons below rely on.
    saved_game(d.kit().config().dirs.slot_folder(3), c.fix ? report_fix : sim::RuleOptions{}, 500);
    d.frame();
    if (c.new_game_first) {
      ASSERT_TRUE(d.app().new_game(0));
    }
    const testing::LogSetting levels("app=info", log::Level::info);
    const testing::LogCapture log;
    ASSERT_TRUE(d.app().load_slot(3));
    GameSession& s = *d.app().session();
    // Compared with a separate load of the same folder. The next check, that the clock differs
    // from a fresh game, rules out that both are simply at the start.
    EXPECT_EQ(clock_of(s.state()), clock_of(session_kit::load(d.kit().config().dirs.slot_folder(3))->state()));
    EXPECT_NE(clock_of(s.state()), clock_of(session_kit::new_game()->state()));
    EXPECT_EQ(d.app().screen(), Screen::map);
    EXPECT_EQ(GameAppAccess::flow(d.app()).state(), ui::TitleFlow::State::closed);
    EXPECT_TRUE(s.simulation().rules().modern_construction);
    EXPECT_EQ(s.state().new_game_setup, c.marked);
    EXPECT_EQ(log.count("loaded before the first new game of this run: no annual report on 1 April (DS:0x255A)"),
              c.marked ? 1u : 0u);
    // Loading never uses up the first new game of the run.
    EXPECT_EQ(GameAppAccess::intro_pending(d.app()), !c.new_game_first);
  }
}

// Modern loads any of its 40 slots; the Classic canvas offers ten and refuses the others, even
// one that holds a game it could play.
TEST(GameAppLoad, SlotRangeOfModernAndClassic) {
  struct Case {
    bool classic;
    unsigned slot;
    bool loads;
  };
  // The last slot allowed and the first one refused for each canvas: 40 and 41 for Modern, 10 and
  // 11 for Classic.
  for (const Case& c : {Case{false, 40, true}, Case{false, 41, false}, Case{true, 10, true}, Case{true, 11, false}}) {
    SCOPED_TRACE(fmt::format("classic {} slot {}", c.classic, c.slot));
    AppDriver d(game_kit::quiet_settings(c.classic), {640, 480}, game_kit::with_maps());
    // The slot is filled in the refused cases too, so the refusal can only come from its number
    // and not from an empty folder.
    saved_game(d.kit().config().dirs.slot_folder(c.slot));
    d.frame();
    const testing::LogCapture log;
    EXPECT_EQ(d.app().load_slot(c.slot), c.loads);
    EXPECT_EQ(d.app().session() != nullptr, c.loads);
    EXPECT_EQ(log.count(fmt::format("load: slot {} outside 1..{}", c.slot, c.classic ? 10 : 40)), c.loads ? 0u : 1u);
  }
}

TEST(GameAppQuickLoad, SavedGameLoadsAtOnceUnsavedGameAsksFirst) {
  GameDriver g;
  ASSERT_TRUE(g.started);
  const fs::path quick = g.d.kit().config().dirs.quick_folder();
  // 700 ticks set the quick save's clock apart from the game that is running.
  saved_game(quick, {}, 700);

  // Saved (no tick since the start): loads at once with the note.
  const std::uint64_t first = g.session().id();
  ASSERT_TRUE(g.app().quick_load());
  EXPECT_NE(g.session().id(), first);
  EXPECT_EQ(clock_of(g.session().state()), clock_of(session_kit::load(quick)->state()));
  EXPECT_NE(clock_of(g.session().state()), clock_of(session_kit::new_game()->state()));
  EXPECT_EQ(g.app().quick_note(), to_small_text(text(Text::quick_loaded_note, g.app().language())));

  // No comes first: it leaves the game running and unsaved, so the second round can ask again and
  // answer yes.
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes);
    g.d.frames(3);  // ticks run: the game is unsaved now
    ASSERT_TRUE(g.app().game_unsaved());
    const std::uint64_t before = g.session().id();
    // True here means only that the request was taken up. The id is unchanged and the question is
    // open.
    EXPECT_TRUE(g.app().quick_load());
    EXPECT_EQ(g.session().id(), before);
    EXPECT_EQ(g.app().window_name(), "question");
    // The answer only stores the folder; the game is replaced at the start of the next frame.
    g.d.key({ui::Key::character, static_cast<std::uint8_t>(yes ? 'y' : 'n')});
    g.d.frame();
    EXPECT_FALSE(GameAppAccess::game_windows(g.app()).contains("question"));
    // After the answer the load is merely due, and only for yes. The frame that follows carries it
    // out and clears the mark, so the id changes there and not earlier.
    EXPECT_EQ(GameAppAccess::load_due(g.app()), yes);
    EXPECT_EQ(g.session().id(), before);
    g.d.frame();
    EXPECT_EQ(g.session().id() != before, yes);
    EXPECT_FALSE(GameAppAccess::load_due(g.app()));
  }
}

TEST(GameAppQuickLoad, WithoutQuickSaveInClassicOrWithoutDesktopNothingLoads) {
  {
    GameDriver g;
    const GameSession* running = g.app().session();
    EXPECT_FALSE(g.app().quick_load());
    EXPECT_EQ(g.app().session(), running);
    // The running game stays, and the note tells the player in German that there is no quick save.
    EXPECT_EQ(g.app().quick_note(), "KEIN SCHNELLSPEICHERSTAND");
  }
  {
    const Settings classic = game_kit::quiet_settings(true);
    GameDriver g(classic);
    // A quick save exists this time, so the refusal is due to the Classic canvas, which gives no
    // note either.
    saved_game(g.d.kit().config().dirs.quick_folder());
    const GameSession* running = g.app().session();
    EXPECT_FALSE(g.app().quick_load());
    EXPECT_EQ(g.app().session(), running);
    EXPECT_TRUE(g.app().quick_note().empty());
  }
  {
    AppKit kit;
    // Built directly and not through a driver, so the app has no desktop. The quick save written
    // next shows that its absence is not the reason for the refusal.
    GameApp app(kit.resources(), kit.config(), Settings{});
    saved_game(kit.config().dirs.quick_folder());
    EXPECT_FALSE(app.quick_load());
    EXPECT_EQ(app.session(), nullptr);
  }
}

}  // namespace
}  // namespace vlk::app
