#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <vlk/app/game_script.hpp>
#include <vlk/app/game_script_host.hpp>
#include <vlk/app/replay/replay_file.hpp>
#include <vlk/app/replay/replay_player.hpp>
#include <vlk/core/log.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/ui/message.hpp>

#include "../replay/replay_kit.hpp"
#include "game_kit.hpp"
#include "mod_game_kit.hpp"

namespace vlk::app {
namespace {

namespace fs = std::filesystem;
using game_kit::GameDriver;
using game_kit::english;

// A recording of the fixture game written into `folder`; `final_hash` replaces its last hash.
fs::path write_recording(const fs::path& folder, std::uint64_t ticks, const std::string& final_hash = {}) {
  auto game = replay_kit::recorded_game(ticks);
  ReplayFile file = capture_replay(*game);
  if (!final_hash.empty()) file.final_hash = final_hash;
  write_replay(file, folder);
  return folder;
}

const fs::path& short_recording() {
  static const testing::TempDir dir;
  static const fs::path folder = write_recording(dir / "R", 3000);
  return folder;
}

ui::KeyInput ch(char c) { return ui::KeyInput{ui::Key::character, static_cast<std::uint8_t>(c)}; }
ui::KeyInput key(ui::Key k) { return ui::KeyInput{k, 0}; }

// Runs frames until the jump in progress is done (a hang guard of 2000 frames).
void finish_jump(GameDriver& g) {
  for (int i = 0; i < 2000 && g.app().replay_goto(); ++i) g.d.frame();
}

// English settings with the game's messages on, which a replay must not show.
Settings with_messages() {
  Settings s = english();
  s.messages = true;
  return s;
}

// A game on the map screen whose replay viewer shows the short recording.
struct Viewer : GameDriver {
  explicit Viewer(const Settings& settings = english()) : GameDriver(settings) {
    opened = started && app().open_replay(short_recording());
    if (opened) app().relayout_map_windows();
  }
  bool opened = false;
};

// A game whose replay viewer shows a recording of almost three days (20000 ticks).
struct LongViewer : GameDriver {
  LongViewer() : GameDriver(english()) { opened = started && app().open_replay(write_recording(dir / "L", 20000)); }
  testing::TempDir dir;
  bool opened = false;
};

std::string status(const GameApp& app) { return app.replay_hud_lines().at(0).first; }

TEST(ReplayViewerOpen, RefusedInClassicAndBeforeADesktop) {
  const testing::LogSetting levels("app=info", log::Level::info);
  const testing::LogCapture log;
  GameDriver classic(english(true));
  EXPECT_FALSE(classic.app().open_replay(short_recording()));
  EXPECT_EQ(log.count("not opened: Classic has no replay viewer"), 1u);
  fixtures::AppDriver early(english(), {640, 480}, game_kit::with_maps());
  EXPECT_FALSE(early.app().open_replay(short_recording()));
  EXPECT_EQ(log.count("not opened: no screen yet"), 1u);
  EXPECT_FALSE(early.app().replay_open());
}

TEST(ReplayViewerOpen, ShowsTheRecordingAtTheSecondSpeedUnpausedAndSaved) {
  Viewer v;
  ASSERT_TRUE(v.opened);
  GameApp& app = v.app();
  EXPECT_TRUE(app.replay_open());
  EXPECT_EQ(app.screen(), Screen::map);
  EXPECT_EQ(app.replay_level(), 1);
  EXPECT_FALSE(app.replay_paused());
  EXPECT_FALSE(app.game_unsaved());
  EXPECT_NE(status(app).find("  2/8  0%"), std::string::npos) << status(app);
  EXPECT_EQ(status(app).rfind("REPLAY Y ", 0), 0u) << status(app);
  EXPECT_EQ(app.replay_hud_lines().back().first, text(Text::replay_keys, Language::en));
}

TEST(ReplayViewerOpen, FailureKeepsTheRunningGameAndTellsThePlayer) {
  GameDriver g(english());
  ASSERT_TRUE(g.started);
  GameSession* running = g.app().session();
  const testing::TempDir dir;
  const testing::LogCapture log;
  EXPECT_FALSE(g.app().open_replay(dir / "missing"));
  EXPECT_EQ(log.count("cannot be opened: "), 1u);
  EXPECT_EQ(g.app().session(), running);
  EXPECT_FALSE(g.app().replay_open());
  EXPECT_EQ(g.app().screen(), Screen::map);
  const auto messages = GameAppAccess::queued_messages(g.app());
  ASSERT_FALSE(messages.empty());
  EXPECT_NE(messages.back().lines.at(0).find("COULD NOT BE LOADED"), std::string::npos);
}

// A recording refused for its mods says what to change in the mods window, naming each mod as
// that window lists it: a recorded mod that is installed is switched on, a mod the recording lacks
// switched off, one not installed in the recorded version installed. However many mods differ, the
// message fits its box and is read whole: what does not fit stands as "...".
TEST(ReplayViewerOpen, OtherModsRefusalSaysWhatToSwitchInTheModsWindow) {
  const testing::TempDir mods;
  game_kit::write_rules_mod(mods.path(), "alpha");
  game_kit::write_rules_mod(mods.path(), "beta");
  std::vector<ReplayMod> many{{"beta", "1.0.0", ""}};
  for (const char* id : {"a-long-recorded-mod-one", "a-long-recorded-mod-two", "a-long-recorded-mod-three"})
    many.push_back({id, "1.0.0", ""});
  struct Case {
    std::vector<std::string> enabled;
    std::vector<ReplayMod> recorded;
    std::string message;
  };
  const std::vector<Case> cases{
      {{"alpha"}, {}, "OTHER MODS THAN RECORDED. MODS WINDOW: SWITCH OFF MOD ALPHA."},
      {{}, {{"beta", "1.0.0", ""}}, "OTHER MODS THAN RECORDED. MODS WINDOW: SWITCH ON MOD BETA."},
      {{"beta"},
       {{"beta", "2.0.0", ""}, {"gamma", "1.0.0", ""}},
       "OTHER MODS THAN RECORDED. MODS WINDOW: INSTALL MOD BETA, GAMMA AS RECORDED."},
      {{"alpha"}, many, "OTHER MODS THAN RECORDED. MODS WINDOW: SWITCH ON MOD BETA. SWITCH OFF MOD ALPHA. ..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const ModChoices choices{c.enabled, {}};
    Settings settings = english();
    settings.mods = choices;
    GameDriver g(settings, game_kit::with_mods(mods.path(), choices));
    ASSERT_TRUE(g.started);
    const testing::TempDir dir;
    ReplayFile file = capture_replay(*replay_kit::recorded_game(100));
    file.mods = c.recorded;
    write_replay(file, dir / "R");
    const testing::LogCapture log;
    EXPECT_FALSE(g.app().open_replay(dir / "R"));
    EXPECT_EQ(log.count("the mods differ from those of the recording: "), 1u);
    EXPECT_EQ(log.count("does not fit the box"), 0u);
    const auto messages = GameAppAccess::queued_messages(g.app());
    ASSERT_FALSE(messages.empty());
    std::string shown;
    for (const std::string& line : messages.back().lines) shown += (shown.empty() ? "" : " ") + line;
    EXPECT_EQ(shown, c.message);
    EXPECT_TRUE(ui::message_text_fits(shown));
  }
}

// Day and night changed in the options of a running game reach the game's record and so the
// replay; changed while a replay is watched, they change only the view, not the played game.
TEST(ReplayViewerSettings, DayNightIsRecordedInAGameAndOnlyShownInAReplay) {
  {
    GameDriver g(english());
    ASSERT_TRUE(g.started);
    GameApp& app = g.app();
    replay_kit::play(g.session(), 100);
    const bool before = g.session().day_night();
    GameAppAccess::settings(app).day_night = !before;
    app.settings_changed();
    EXPECT_EQ(g.session().day_night(), !before);
    replay_kit::play(g.session(), 100);
    ASSERT_TRUE(GameAppAccess::record_replay(app));
    const fs::path replays = g.d.kit().config().dirs.replays_folder();
    const fs::path folder = fs::directory_iterator(replays)->path();
    const ReplayFile file = read_replay(folder);
    EXPECT_EQ(file.day_night_changes, (std::vector<DayNightChange>{{100, !before}}));
  }
  Viewer v;
  ASSERT_TRUE(v.opened);
  GameApp& app = v.app();
  const bool played = app.session()->day_night();
  GameAppAccess::settings(app).day_night = !played;
  app.settings_changed();
  EXPECT_EQ(app.session()->day_night(), played);
  EXPECT_TRUE(app.session()->day_night_changes().empty());
}

// The replay folders in the folder, sorted by name.
std::vector<fs::path> replay_folders_in(const fs::path& replays) {
  std::vector<fs::path> out;
  if (!fs::is_directory(replays)) return out;
  for (const auto& e : fs::directory_iterator(replays)) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

// Two games started and recorded in the same second record into two folders: the second one's
// name carries a number. The seconds of the two recordings are compared through the names, and
// a pair that falls into two seconds is played again.
TEST(ReplayRecording, GamesOfOneSecondRecordIntoFoldersOfTheirOwn) {
  GameDriver g(english());
  ASSERT_TRUE(g.started);
  const fs::path replays = g.d.kit().config().dirs.replays_folder();
  for (int attempt = 0; attempt < 5; ++attempt) {
    fs::remove_all(replays);
    ASSERT_TRUE(g.app().new_game(0));
    replay_kit::play(g.session(), 50);
    ASSERT_TRUE(GameAppAccess::record_replay(g.app()));
    ASSERT_TRUE(g.app().new_game(0));
    replay_kit::play(g.session(), 80);
    ASSERT_TRUE(GameAppAccess::record_replay(g.app()));
    const std::vector<fs::path> folders = replay_folders_in(replays);
    ASSERT_FALSE(folders.empty());
    const std::string first = folders[0].filename().string();
    if (folders.size() == 2 && folders[1].filename().string() != first + "-2") continue;  // two seconds
    ASSERT_EQ(folders.size(), 2u) << "the second game recorded into the first one's folder " << first;
    EXPECT_EQ(read_replay(folders[0]).ticks, 50u);
    EXPECT_EQ(read_replay(folders[1]).ticks, 80u);
    return;
  }
  FAIL() << "no two recordings fell into one second in five tries";
}

// The end of the program keeps a running game as quitting does: its replay (once: a recording
// that already holds the game is not written again) and, on the system's request, an autosave
// of unsaved ticks, which records the replay too.
TEST(ReplayRecording, EndOfTheRunRecordsTheReplayAndRescuesAnUnsavedGame) {
  for (const bool rescue : {false, true}) {
    SCOPED_TRACE(rescue);
    GameDriver g(english());
    ASSERT_TRUE(g.started);
    const UserDirs& dirs = g.d.kit().config().dirs;
    replay_kit::play(g.session(), 70);
    const testing::LogCapture log;
    g.app().end_run(rescue);
    const std::vector<fs::path> folders = replay_folders_in(dirs.replays_folder());
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(read_replay(folders[0]).ticks, 70u);
    EXPECT_EQ(fs::exists(dirs.autosave_folder(1) / "AV.DAT"), rescue);
    EXPECT_EQ(log.count("replay written to "), 1u);
    EXPECT_EQ(log.count(" into AUTO01 "), rescue ? 1u : 0u);
    g.app().end_run(false);
    EXPECT_EQ(log.count("replay written to "), 1u) << "nothing changed since";
  }
}

TEST(ReplayViewerKeys, SpeedStaysWithinItsEightLevels) {
  Viewer v;
  ASSERT_TRUE(v.opened);
  GameApp& app = v.app();
  for (int i = 0; i < 9; ++i) app.key(ch('+'));
  EXPECT_EQ(app.replay_level(), 7);
  EXPECT_NE(status(app).find("8/8"), std::string::npos);
  for (int i = 0; i < 9; ++i) app.key(ch('-'));
  EXPECT_EQ(app.replay_level(), 0);
  app.key(ch('='));
  EXPECT_EQ(app.replay_level(), 1);
  app.key(ch(' '));
  EXPECT_TRUE(app.replay_paused());
  EXPECT_NE(status(app).find("  PAUSE"), std::string::npos);
  // With Ctrl held the key is not the viewer's.
  ui::KeyInput ctrl_plus = ch('+');
  ctrl_plus.ctrl = true;
  app.key(ctrl_plus);
  EXPECT_EQ(app.replay_level(), 1);
}

TEST(ReplayViewerKeys, MonthAndYearJumpsTable) {
  Viewer v;
  ASSERT_TRUE(v.opened);
  GameApp& app = v.app();
  sim::GameState& st = v.session().state();
  struct Case {
    int year, month, day;
    ui::KeyInput key;
    int want_year, want_month;
  };
  const Case cases[] = {
      {5, 3, 15, ch('['), 5, 3},  {5, 3, 1, ch('['), 5, 2},  {5, 1, 1, ch('['), 4, 12},
      {5, 12, 9, ch(']'), 6, 1},  {5, 6, 9, ch(']'), 5, 7},  {1, 6, 9, key(ui::Key::page_up), 1, 6},
      {7, 6, 9, key(ui::Key::page_up), 6, 6}, {7, 6, 9, key(ui::Key::page_down), 8, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.year * 10000 + c.month * 100 + c.day);
    st.year = static_cast<std::uint16_t>(c.year);
    st.month = static_cast<std::uint16_t>(c.month);
    st.day = static_cast<std::uint16_t>(c.day);
    app.key(c.key);
    ASSERT_TRUE(app.replay_goto().has_value());
    EXPECT_TRUE(app.replay_goto()->by_date);
    EXPECT_EQ(app.replay_goto()->year, c.want_year);
    EXPECT_EQ(app.replay_goto()->month, c.want_month);
    EXPECT_EQ(app.replay_goto()->day, 1);
  }
  // End runs to the end by ticks; a date jump after it wins.
  app.key(key(ui::Key::end));
  ASSERT_TRUE(app.replay_goto().has_value());
  EXPECT_FALSE(app.replay_goto()->by_date);
  EXPECT_EQ(app.replay_goto()->tick, 3000u);
  st.month = 4;
  st.day = 20;
  app.key(ch('['));
  EXPECT_TRUE(app.replay_goto()->by_date);
  EXPECT_NE(status(app).find("  ..."), std::string::npos);
}

TEST(ReplayViewerJumps, RunToTheEndAndJumpBackRestarts) {
  LongViewer v;
  ASSERT_TRUE(v.opened);
  GameApp& app = v.app();
  const sim::GameState start = v.session().state();
  app.key(key(ui::Key::end));
  finish_jump(v);
  ASSERT_FALSE(app.replay_goto().has_value());
  EXPECT_EQ(app.replay()->tick(), 20000u);
  EXPECT_EQ(app.session()->ticks(), 20000u);
  EXPECT_FALSE(app.game_unsaved());
  const auto lines = app.replay_hud_lines();
  EXPECT_NE(lines.at(0).first.find("100%"), std::string::npos);
  EXPECT_NE(std::find(lines.begin(), lines.end(), std::pair{text(Text::replay_end, Language::en), false}),
            lines.end());
  // The last command of the recording (the loan at tick 1000) and the count, in the capitals of
  // the HUD's font: its lower-case codes are other glyphs ("%ÜSSi" for a journal's text).
  const std::string& command = lines.at(1).first;
  EXPECT_EQ(command.rfind("2/2 T ", 0), 0u) << command;
  EXPECT_NE(command.find(": LOAN_TAKE "), std::string::npos) << command;
  EXPECT_TRUE(std::none_of(command.begin(), command.end(), [](char c) { return c >= 'a' && c <= 'z'; })) << command;

  // Back to the start day: the game is rebuilt and played forward to it.
  const std::uint64_t id = app.session()->id();
  app.replay_jump(start.year, start.month, start.day);
  finish_jump(v);
  EXPECT_NE(app.session()->id(), id);
  EXPECT_EQ(app.session()->state().day, start.day);
  EXPECT_LT(app.replay()->tick(), 64u);

  // "." pauses and plays one day.
  app.key(ch('.'));
  EXPECT_TRUE(app.replay_paused());
  EXPECT_NE(app.session()->state().day, start.day);
  const std::uint64_t paused_at = app.replay()->tick();
  v.d.frames(3);
  EXPECT_EQ(app.replay()->tick(), paused_at);
}

// A date jump runs in steps of 64 ticks from where it starts: it stops at the first step that
// reaches the day, less than 64 ticks into it. Pausing does not hold it up.
TEST(ReplayViewerJumps, DateJumpStopsWithinOneStepIntoTheDay) {
  LongViewer v;
  ASSERT_TRUE(v.opened);
  GameApp& app = v.app();
  app.key(ch('.'));
  ASSERT_TRUE(app.replay_paused());
  const std::uint64_t day_start = app.replay()->tick();
  const sim::GameState next = app.session()->state();
  ASSERT_GT(day_start, 64u);
  app.key(key(ui::Key::home));
  ASSERT_EQ(app.replay()->tick(), 0u);
  app.replay_jump(next.year, next.month, next.day);
  finish_jump(v);
  ASSERT_FALSE(app.replay_goto().has_value());
  const std::uint64_t stop = app.replay()->tick();
  EXPECT_EQ(stop, (day_start + 63) / 64 * 64);
  EXPECT_EQ(app.session()->state().day, next.day);
}

// Played to its end, the recording holds the date for good: a script's day wait fails at once,
// naming that, instead of counting frames that can never bring a new day.
TEST(ReplayViewerPlayback, EndHoldsTheDateAndADayWaitFailsAtOnce) {
  Viewer v;
  ASSERT_TRUE(v.opened);
  GameApp& app = v.app();
  EXPECT_EQ(app.date_blocker(), "");
  app.key(key(ui::Key::end));
  finish_jump(v);
  ASSERT_TRUE(app.replay()->finished());
  EXPECT_EQ(app.date_blocker(), "the replay has reached its end");
  // Pausing at the end names the pause first.
  app.key(ch(' '));
  EXPECT_EQ(app.date_blocker(), "the replay is paused");
  app.key(ch(' '));

  struct Host final : GameScriptHost {
    void inject(const platform::Event&) override {}
    PointerMapping mapping() const override { return {}; }
    std::string shot(const std::filesystem::path&, bool) override { return {}; }
  } host;
  std::string error;
  std::optional<GameScript> script = parse_game_script("{\"do\":\"wait_days\",\"n\":2}", "end.jsonl", error);
  ASSERT_TRUE(script) << error;
  GameScriptRunner runner(std::move(*script), app, host);
  EXPECT_EQ(runner.pump(), GameScriptRunner::State::failed);
  EXPECT_EQ(runner.error(),
            "end.jsonl:1: wait_days: 2 day(s) still to go, but the game date cannot advance: "
            "the replay has reached its end");
}

TEST(ReplayViewerPlayback, FramesAdvanceAndTheGamesMessagesAreDropped) {
  Viewer v(with_messages());
  ASSERT_TRUE(v.opened);
  GameApp& app = v.app();
  // The fastest level: 50 tenths of a frame at speed 80.
  for (int i = 0; i < 7; ++i) app.key(ch('+'));
  v.d.frames(20);
  EXPECT_GT(app.replay()->tick(), 0u);
  EXPECT_TRUE(app.notices().queued().empty());
  EXPECT_FALSE(app.game_unsaved());
}

// An event of a replayed tick is handled (it is logged) and leaves no message box, no notice and
// no message-log entry behind.
TEST(ReplayViewerPlayback, ReplayedEventsQueueNoNotices) {
  Viewer v(with_messages());
  ASSERT_TRUE(v.opened);
  GameApp& app = v.app();
  v.d.frame();
  ASSERT_FALSE(app.modal_open());
  const testing::LogSetting levels("app=info", log::Level::info);
  const testing::LogCapture log;
  const std::uint64_t before = app.replay()->tick();
  app.session()->network()->news.push_back({sim::EventKind::loan_reminder, 0, 0});
  for (int i = 0; i < 100 && app.replay()->tick() == before; ++i) v.d.frame();
  ASSERT_GT(app.replay()->tick(), before);
  v.d.frames(2);
  EXPECT_EQ(log.count("event 0 (a 0, b 0)"), 1u);
  EXPECT_TRUE(app.notices().queued().empty());
  EXPECT_FALSE(app.modal_open());
  EXPECT_FALSE(GameAppAccess::log_kind(app).has_value());
}

TEST(ReplayViewerHud, ZeroTicksShowsAllPlayedAndADesyncTwoWarningLines) {
  const testing::TempDir dir;
  {
    GameDriver g(english());
    ASSERT_TRUE(g.started);
    ASSERT_TRUE(g.app().open_replay(write_recording(dir / "Z", 0)));
    const std::string line = status(g.app());
    EXPECT_EQ(line.substr(line.size() - 4), "100%") << line;
  }
  GameDriver g(english());
  ASSERT_TRUE(g.started);
  ASSERT_TRUE(g.app().open_replay(write_recording(dir / "D", 2000, std::string(64, '0'))));
  g.app().key(key(ui::Key::end));
  for (int i = 0; i < 2000 && g.app().replay_goto(); ++i) g.d.frame();
  ASSERT_TRUE(g.app().replay()->desync().has_value());
  const auto lines = g.app().replay_hud_lines();
  ASSERT_GE(lines.size(), 4u);
  const auto& warn = lines[lines.size() - 3];
  EXPECT_EQ(warn, (std::pair{text(Text::replay_desync, Language::en), true}));
  EXPECT_TRUE(lines[lines.size() - 2].second);
  EXPECT_EQ(lines[lines.size() - 2].first.rfind("T 2000 0000000000000000 <> ", 0), 0u) << lines[lines.size() - 2].first;
}

TEST(ReplayViewerHud, LinesAreCutToTheViewsWidth) {
  Viewer v;
  ASSERT_TRUE(v.opened);
  GameApp& app = v.app();
  render::Framebuffer8& fb = GameAppAccess::canvas(app);
  render::Rect& view = GameAppAccess::layout(app).map_view;
  for (const std::int32_t width : {81, 300}) {
    SCOPED_TRACE(width);
    view.w = width;
    fb.fill(0);
    app.draw_replay_hud({0, 0, 640, 480});
    const std::int32_t limit = width > 81 ? (width - 16) / 6 : 10;
    const auto lines = app.replay_hud_lines();
    EXPECT_EQ(fb.at({view.x + 6, view.y + 6}), 187);
    EXPECT_EQ(fb.at({view.x + width - 7, view.y + 11 + 11 * static_cast<std::int32_t>(lines.size())}), 187);
    EXPECT_EQ(fb.at({view.x + width - 6, view.y + 6}), 0);
    // No ink right of the cut.
    for (std::int32_t y = view.y + 10; y < view.y + 10 + 11 * static_cast<std::int32_t>(lines.size()); ++y) {
      for (std::int32_t x = view.x + 11 + 6 * limit; x < view.x + width + 200 && x < 640; ++x) {
        ASSERT_NE(fb.at({x, y}), 191) << x << "," << y;
      }
    }
  }
  // Away from the painted area nothing is drawn.
  fb.fill(0);
  app.draw_replay_hud({600, 400, 10, 10});
  EXPECT_EQ(fb.at({view.x + 6, view.y + 6}), 0);
}

TEST(ReplayViewerLeave, EscapeReturnsToTheTitleAndDropsThePlayer) {
  Viewer v;
  ASSERT_TRUE(v.opened);
  GameApp& app = v.app();
  app.key(key(ui::Key::escape));
  v.d.frames(2);
  EXPECT_EQ(app.screen(), Screen::title);
  EXPECT_FALSE(app.replay_open());
  EXPECT_EQ(app.session(), nullptr);
}

TEST(ReplayRecording, OneFolderPerGameNamedAfterItAndRewrittenByLaterRecordings) {
  // The fixture map with the game name "STRAßE 2" (16 bytes at offset 32 of AV.DAT, in game text
  // with ß on the code of i).
  session_kit::AvPatch name;
  const std::string text = "STRA\x69" "E 2";
  for (std::size_t i = 0; i < 16; ++i) name.emplace_back(32 + i, i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
  MapEntry map = game_kit::memory_map();
  map.files = std::make_shared<const save::SaveSet>(session_kit::map_set({}, name));
  GameDriver g(english(), game_kit::with_maps({map}));
  ASSERT_TRUE(g.started);
  GameApp& app = g.app();
  const fs::path replays = g.d.kit().config().dirs.replays_folder();
  // Nothing to record at tick 0.
  EXPECT_FALSE(GameAppAccess::record_replay(app));
  replay_kit::play(g.session(), 2000);
  ASSERT_TRUE(GameAppAccess::record_replay(app));
  const auto folders = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(replays)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  ASSERT_EQ(folders().size(), 1u);
  const std::string first = folders()[0];
  // The game's name spelt as the editor's folders spell it (ß as SS) with its blank replaced, a
  // dash and the 14 digits of the UTC time.
  const std::string prefix = "STRASSE_2-";
  EXPECT_EQ(first.size(), prefix.size() + 14) << first;
  EXPECT_TRUE(first.starts_with(prefix)) << first;
  EXPECT_TRUE(std::all_of(first.begin() + static_cast<std::ptrdiff_t>(std::min(prefix.size(), first.size())), first.end(),
                          [](char c) { return c >= '0' && c <= '9'; }))
      << first;
  EXPECT_EQ(read_replay(replays / first).ticks, 2000u);

  // A second of later the same game still goes to its folder.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  replay_kit::play(g.session(), 500);
  ASSERT_TRUE(GameAppAccess::record_replay(app));
  EXPECT_EQ(folders(), std::vector<std::string>{first});
  EXPECT_EQ(read_replay(replays / first).ticks, 2500u);

  // A new game gets a folder of its own.
  ASSERT_TRUE(app.new_game(0));
  replay_kit::play(g.session(), 100);
  ASSERT_TRUE(GameAppAccess::record_replay(app));
  EXPECT_EQ(folders().size(), 2u);

  // Switched off, nothing is written.
  GameAppAccess::settings(app).record_replays = false;
  EXPECT_FALSE(GameAppAccess::record_replay(app));
}

// A replays folder that is a link to nothing is named so in the log, and the player is told once a
// game, with that reason, that the game is not being recorded.
TEST(ReplayRecording, ReplaysLinkToNothingIsNamedAndToldOnceAGame) {
  GameDriver g(english());
  ASSERT_TRUE(g.started);
  GameApp& app = g.app();
  const fs::path replays = g.d.kit().config().dirs.replays_folder();
  const testing::TempDir dir;
  fs::remove_all(replays);
  fs::create_directory_symlink(dir / "gone", replays);
  const auto told = [&] {
    std::size_t n = 0;
    for (const auto& message : GameAppAccess::queued_messages(app)) {
      std::string shown;
      for (const std::string& line : message.lines) shown += (shown.empty() ? "" : " ") + line;
      if (shown.starts_with("THIS GAME IS NOT BEING RECORDED. (")) {
        EXPECT_NE(shown.find("SYMBOLIC LINK TO NOTHING"), std::string::npos) << shown;
        ++n;
      }
    }
    return n;
  };
  const testing::LogCapture log;
  std::size_t games = 1;
  for (const bool new_game : {false, false, true, false}) {
    SCOPED_TRACE(new_game);
    if (new_game) {
      ASSERT_TRUE(app.new_game(0));
      ++games;
    }
    replay_kit::play(g.session(), 100);
    // The recording is handed to the writer, whose claim of its folder fails.
    EXPECT_TRUE(GameAppAccess::record_replay(app));
    // Once a game; the old game's notice, not closed yet, outlasts the new game.
    EXPECT_EQ(told(), games);
  }
  EXPECT_EQ(log.count(fmt::format("the replay of this game was not written: {} cannot be made: it is a symbolic link "
                                  "to nothing ({})",
                                  log::path_str(replays), log::path_str(dir / "gone"))),
            4u);
  EXPECT_EQ(log.count("File exists"), 0u);
  EXPECT_EQ(log.count("shown: this game is not being recorded"), 2u);
  EXPECT_FALSE(fs::exists(dir / "gone"));
}

// A game without a name records into "game-<time>": a folder name that began with "-" read as an
// option on the command line.
TEST(ReplayRecording, GameWithoutANameGetsAFolderNameThatIsNoOption) {
  session_kit::AvPatch name;
  for (std::size_t i = 0; i < 16; ++i) name.emplace_back(32 + i, 0);
  MapEntry map = game_kit::memory_map();
  map.files = std::make_shared<const save::SaveSet>(session_kit::map_set({}, name));
  GameDriver g(english(), game_kit::with_maps({map}));
  ASSERT_TRUE(g.started);
  ASSERT_EQ(g.session().name(), "");
  replay_kit::play(g.session(), 100);
  ASSERT_TRUE(GameAppAccess::record_replay(g.app()));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(g.d.kit().config().dirs.replays_folder())) {
    names.push_back(e.path().filename().string());
  }
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(names[0].starts_with("game-")) << names[0];
  EXPECT_EQ(names[0].size(), 5u + 14u) << names[0];
}

}  // namespace
}  // namespace vlk::app
