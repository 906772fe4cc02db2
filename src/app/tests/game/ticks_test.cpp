/*
 * Drives the game loop with known amounts of time and checks how many simulation ticks come out,
 * and what stops them early: a notice, the end of the game, a programmed pause, a tick time
 * budget. Some tests run whole frames through the driver; others call the tick runner directly
 * with elapsed microseconds, which leaves drawing and input out. Game state is often edited in
 * place just before a run, so that the hour, month or pause of interest is close. Log capture
 * starts after such setup where lines are counted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <tuple>
#include <variant>

#include <vlk/app/app_fixtures.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/sim/commands/command.hpp>
#include <vlk/sim/simulation.hpp>
#include <vlk/ui/message.hpp>

#include "game_kit.hpp"

namespace vlk::app {
namespace {

using game_kit::GameDriver;

// Starts from the kit's quiet settings, so a notice does not cut a frame short unless a test turns
// messages on.
Settings with_speed(int speed, bool classic = false) {
  Settings s = game_kit::quiet_settings(classic);
  s.speed = speed;
  return s;
}

// Elapsed microseconds worth `ticks` ticks at speed 80 without fast forward.
std::int64_t top_speed_us(std::int64_t ticks) { return ticks * 220; }

TEST(GameAppTicks, FramesTurnIntoTicksAtTheGameSpeed) {
  struct Case {
    int speed;
    std::uint64_t ticks;
  };
  // 600 frames of 16,667 µs are 10,000,200 µs, and at 220 µs a tick that gives 45,455. The part of
  // a tick left over must pass to the next frame: cutting each frame to 75 whole ticks would give
  // 45,000.
  for (const Case c : {Case{80, 45455}, Case{0, 442}}) {
    SCOPED_TRACE(c.speed);
    GameDriver g(with_speed(c.speed));
    ASSERT_TRUE(g.started);
    g.d.frames(600);
    EXPECT_EQ(g.session().ticks(), c.ticks);
    // A queued notice would end its frame and drop ticks, so the exact counts above hold only
    // without one.
    EXPECT_TRUE(GameAppAccess::notices(g.app()).empty());
  }
}

TEST(GameAppTicks, StatusClockIsDrawnOncePerGameHour) {
  GameDriver g(with_speed(80));
  ASSERT_TRUE(g.started);
  // The application hands out its framebuffer as const; the test writes to it so that pixels found
  // after a frame must have been drawn in that frame.
  render::Framebuffer8& canvas = const_cast<render::Framebuffer8&>(g.app().framebuffer());
  // The clock's glyph cells lie in the top 16 rows.
  const auto clear_band = [&] { canvas.fill_rect({0, 0, 640, 16}, 0); };
  const auto band_drawn = [&] {
    for (std::int32_t y = 0; y < 16; ++y) {
      for (std::int32_t x = 0; x < 640; ++x) {
        if (canvas.at({x, y}) != 0) return true;
      }
    }
    return false;
  };
  int draws = 0;
  int hours = 0;
  // No real hour is -1, so the first frame counts as a new hour and must draw the clock.
  int last_hour = -1;
  for (int f = 0; f < 60; ++f) {
    clear_band();
    g.d.frame();
    const int hour = g.session().state().hour;
    if (hour != last_hour) ++hours;
    last_hour = hour;
    if (band_drawn()) ++draws;
  }
  EXPECT_GE(hours, 3);  // 60 frames at top speed are about 14 game hours
  // One draw per hour can be matched with one frame because a frame's 75 or 76 ticks are far fewer
  // than the roughly 325 of a game hour.
  EXPECT_EQ(draws, hours);
  EXPECT_EQ(GameAppAccess::drawn_hour(g.app()), g.session().state().hour);
}

TEST(GameAppTicks, TickThatQueuesANoticeEndsTheFrameAndTheRestIsNotCarried) {
  Settings settings = with_speed(80);
  settings.messages = true;
  GameDriver g(settings);
  ASSERT_TRUE(g.started);
  // Notices from the start of the game go first, so that the single one expected below is the
  // broker's.
  GameAppAccess::notices(g.app()).clear();
  // The fixture game's broker has a message at 10:00.
  sim::GameState& st = g.session().state();
  st.hour = 9;
  // 2000 ticks are about six game hours, ample to get from 9:00 to 10:00, so a lower count means
  // the run was cut.
  GameAppAccess::run_ticks(g.app(), top_speed_us(2000));
  const std::uint64_t ran = g.session().ticks();
  EXPECT_LT(ran, 2000u);
  ASSERT_EQ(GameAppAccess::notices(g.app()).size(), 1u);
  // The message comes with the hour's work: the tick that began 10:00 was the last one.
  EXPECT_EQ(st.hour, 10);
  EXPECT_EQ(st.sub_tick, 0);
  // The ticks that were due after it are dropped, not carried into the next frame.
  GameAppAccess::notices(g.app()).clear();
  // With no time elapsed, a tick could come only from time carried over.
  GameAppAccess::run_ticks(g.app(), 0);
  EXPECT_EQ(g.session().ticks(), ran);
}

// Each case damages the state of a running game in one way and expects the run to stop early, log
// its reason once and ask for the title screen.
TEST(GameAppTicks, GameEndPassesTheReasonOfTheLastLostEvent) {
  struct Case {
    const char* name;
    void (*spoil)(sim::GameState&);
    const char* line;
  };
  const Case cases[] = {
      {"bankrupt", [](sim::GameState& s) { s.cash = -5; }, "reason 0 = bankrupt: cash <= 0"},
      {"invalid state", [](sim::GameState& s) { s.month = 13; }, "reason -1 = unknown (a mod's game.end_check)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameDriver g(with_speed(80));
    ASSERT_TRUE(g.started);
    c.spoil(g.session().state());
    const testing::LogSetting levels("app=info", log::Level::info);
    const testing::LogCapture log;
    GameAppAccess::run_ticks(g.app(), top_speed_us(2000));
    EXPECT_LT(g.session().ticks(), 2000u);
    EXPECT_EQ(log.count(c.line), 1u);
    EXPECT_TRUE(GameAppAccess::return_to_title(g.app()));
    // No more ticks run once the game has ended.
    const std::uint64_t ended = g.session().ticks();
    // Queued notices are cleared so that the ended game itself, not a waiting notice, is what
    // keeps the count still.
    GameAppAccess::notices(g.app()).clear();
    GameAppAccess::run_ticks(g.app(), top_speed_us(100));
    EXPECT_EQ(g.session().ticks(), ended);
  }
}

// The pause is set to today's date, so it is already due: one tick runs, the pause is found and
// the other 1999 ticks do not run.
TEST(GameAppTicks, ProgrammedPauseOpensTheBannerAndSwitchesItselfOff) {
  GameDriver g(with_speed(80));
  ASSERT_TRUE(g.started);
  const sim::GameState& st = g.session().state();
  // Held by reference, so the check at the end sees the program switch itself off in the
  // application's own state.
  PauseProgram& pause = GameAppAccess::system_state(g.app()).pause;
  pause = PauseProgram{true, true, st.year, st.month, st.day};
  const testing::LogSetting levels("app=info", log::Level::info);
  const testing::LogCapture log;
  const std::uint64_t before = g.session().ticks();
  GameAppAccess::run_ticks(g.app(), top_speed_us(2000));
  EXPECT_EQ(g.session().ticks(), before + 1);
  EXPECT_EQ(log.count(fmt::format("programmed pause reached at {:03}-{:02}-{:02}", st.year, st.month, st.day)), 1u);
  EXPECT_FALSE(pause.on);
  EXPECT_EQ(g.app().window_name(), "pause_banner");
}

// The pause reached while fast forward runs: the frame it is reached in shows the banner, with the
// pixels of a banner opened on its own, over the map and the fast-forward banner.
TEST(GameAppTicks, ProgrammedPauseUnderFastForwardShowsTheBannerInThatFrame) {
  // Copies the pixels of the topmost window's first drawn rectangle, row by row. The result is
  // empty if no window is open or nothing was drawn.
  const auto banner = [](GameApp& app) {
    const WindowManager& windows = GameAppAccess::game_windows(app);
    const GameWindow* top = windows.size() > 0 ? windows.window_at(windows.size() - 1) : nullptr;
    const std::vector<render::Rect> rects = top != nullptr ? top->drawn_rects() : std::vector<render::Rect>{};
    if (rects.empty()) return std::vector<std::uint8_t>{};
    const render::Rect r = rects.front();
    // The cursor is taken off the canvas first, or its pixels could differ between the two games
    // compared.
    GameAppAccess::desktop(app)->hide_cursor();
    const render::Framebuffer8& fb = GameAppAccess::desktop(app)->canvas().framebuffer();
    std::vector<std::uint8_t> out;
    for (std::int32_t y = r.y; y < r.y + r.h; ++y) {
      for (std::int32_t x = r.x; x < r.x + r.w; ++x) out.push_back(fb.at({x, y}));
    }
    return out;
  };
  GameDriver alone(with_speed(80));
  ASSERT_TRUE(alone.started);
  alone.d.frame();
  ASSERT_TRUE(alone.app().open_game_window("pause_banner"));
  const std::vector<std::uint8_t> expected = banner(alone.app());
  // Two empty copies would compare equal, so the reference must hold pixels before it is worth
  // comparing.
  ASSERT_FALSE(expected.empty());

  GameDriver g(with_speed(80));
  ASSERT_TRUE(g.started);
  g.d.frame();
  const sim::GameState& st = g.session().state();
  // Tomorrow's date leaves time for fast forward to start first. The day is not carried into the
  // next month, so the fixture game must not begin on a month's last day.
  GameAppAccess::system_state(g.app()).pause = PauseProgram{true, true, st.year, st.month, st.day + 1};
  g.app().start_fast_forward();
  g.d.frame();
  ASSERT_EQ(g.app().window_name(), "fast_forward_banner");
  // A game day at fast forward takes a few hundred frames; the bound only ends a pause never reached.
  for (int i = 0; i < 20000 && g.app().window_name() != "pause_banner"; ++i) g.d.frame();
  ASSERT_EQ(g.app().window_name(), "pause_banner");
  EXPECT_TRUE(g.app().fast_forward());
  // No frame runs between reaching the pause and this copy, so a banner drawn one frame late would
  // fail here.
  EXPECT_EQ(banner(g.app()), expected);
}

// A resized window in Modern changes the canvas: the pause banner stays up and the date stands
// still until a key closes it; a side-panel menu and a tool under it stay open too, in their
// opening order.
TEST(GameAppTicks, CanvasChangeKeepsThePauseBannerAndTheDateStandsStill) {
  GameDriver g(with_speed(80));
  ASSERT_TRUE(g.started);
  g.d.frame();
  GameApp& app = g.app();
  ASSERT_TRUE(app.open_game_window("submenu_build"));
  ASSERT_TRUE(app.open_game_window("tool_demolish"));
  ASSERT_TRUE(app.open_game_window("pause_banner"));
  // Goes down to the sub-tick, so that even one tick shows as a difference.
  const auto date = [&g] {
    const sim::GameState& st = g.session().state();
    return std::tuple{st.year, st.month, st.day, st.hour, st.sub_tick};
  };
  const auto before = date();
  const std::uint64_t ticks = g.session().ticks();
  const std::vector<std::string_view> open = GameAppAccess::game_windows(app).names();
  g.d.set_canvas_size({1280, 960});
  // Without the pause, 30 frames at speed 80 would run about 2270 ticks.
  for (int i = 0; i < 30; ++i) g.d.frame();
  EXPECT_EQ(app.layout().screen, (render::Size{1280, 960}));
  EXPECT_EQ(GameAppAccess::game_windows(app).names(), open);
  EXPECT_EQ(app.window_name(), "pause_banner");
  EXPECT_EQ(g.session().ticks(), ticks);
  EXPECT_EQ(date(), before);
  // Any key closes the banner; the windows under it stay.
  g.d.key({ui::Key::escape});
  for (int i = 0; i < 30; ++i) g.d.frame();
  // The list runs from the bottom window to the top one, so leaving out the last name takes away
  // just the banner.
  EXPECT_EQ(GameAppAccess::game_windows(app).names(), (std::vector<std::string_view>(open.begin(), open.end() - 1)));
  EXPECT_NE(app.window_name(), "pause_banner");
}

TEST(GameAppTicks, AutosaveOnlyAtTheMonthsOfItsModeAndNeverInClassic) {
  struct Case {
    AutosaveMode mode;
    std::uint16_t from_month;
    bool classic;
    int saves;
  };
  // The month given is the one that ends, and the save belongs to the month that begins. Quarterly
  // from 3 enters April and saves, from 4 enters May and does not, and from 12 enters January and
  // saves.
  const Case cases[] = {
      {AutosaveMode::monthly, 5, false, 1},   {AutosaveMode::quarterly, 3, false, 1},
      {AutosaveMode::quarterly, 4, false, 0}, {AutosaveMode::off, 3, false, 0},
      {AutosaveMode::monthly, 5, true, 0},    {AutosaveMode::quarterly, 12, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} from month {} classic {}", autosave_mode_name(c.mode), c.from_month, c.classic));
    Settings settings = with_speed(80, c.classic);
    settings.autosave = c.mode;
    GameDriver g(settings);
    ASSERT_TRUE(g.started);
    sim::GameState& st = g.session().state();
    st.month = c.from_month;
    // The last day at 22:00 is two game hours, about 650 ticks, before the new month, so 1000
    // ticks cross it once.
    st.day = static_cast<std::uint16_t>(sim::days_in_month(st.year, st.month));
    st.hour = 22;
    GameAppAccess::run_ticks(g.app(), top_speed_us(1000));
    // Saves are finished before the disk is looked at; the file checks below depend on that order.
    g.app().finish_saves();
    // 12 % 12 + 1 is 1, so December wraps to January. The assertion also proves that the month did
    // turn in the cases that expect no save.
    ASSERT_EQ(st.month, c.from_month % 12 + 1);
    const std::filesystem::path first = g.d.kit().config().dirs.autosave_folder(1);
    EXPECT_EQ(std::filesystem::exists(first / "AV.DAT"), c.saves == 1);
    // A second folder would mean that the same month change saved twice.
    EXPECT_FALSE(std::filesystem::exists(g.d.kit().config().dirs.autosave_folder(2)));
  }
}

// Values outside the range are clamped, not refused: 200 becomes 80 and -3 becomes 0, and the log
// gives the clamped value.
TEST(GameAppSpeed, SetSpeedKeepsZeroToEighty) {
  game_kit::GameDriver g;
  const testing::LogSetting levels("app=info", log::Level::info);
  const testing::LogCapture log;
  g.app().set_speed(200);
  EXPECT_EQ(g.app().settings().speed, 80);
  g.app().set_speed(-3);
  EXPECT_EQ(g.app().settings().speed, 0);
  EXPECT_EQ(log.count("game speed 80"), 1u);
  EXPECT_EQ(log.count("game speed 0"), 1u);
  // The speed is a pacing setting: no command reaches the game.
  EXPECT_TRUE(g.session().simulation().journal().empty());
}

TEST(GameAppFastForward, StartIssuesTheCommandRaisesWithInputAndEscapeEndsIt) {
  GameDriver g(with_speed(40));
  ASSERT_TRUE(g.started);
  const testing::LogSetting levels("app=trace", log::Level::trace);
  const testing::LogCapture log;
  g.app().start_fast_forward();
  EXPECT_TRUE(g.app().fast_forward());
  EXPECT_EQ(g.app().settings().speed, 80);
  EXPECT_EQ(log.count("SCHNELLGANG on (speed 40 -> 80)"), 1u);
  ASSERT_FALSE(g.session().simulation().journal().empty());
  // Unlike the speed, the mode is part of the game: it goes through the command journal, and the
  // state's flag follows from it.
  EXPECT_EQ(g.session().simulation().journal().back().command, sim::cmd::Command{sim::cmd::SetFastForward{1}});
  EXPECT_TRUE(g.session().state().fast_forward);
  EXPECT_EQ(g.app().window_context().fast_forward_label(), "X1");

  // The mode starts at X1; five presses climb to X5, and the sixth stays there and logs that the
  // top is reached.
  const char* labels[] = {"X1.5", "X2", "X3", "X4", "X5", "X5"};
  for (const char* label : labels) {
    g.d.key({ui::Key::character, 'x'});
    g.d.frame();
    EXPECT_EQ(g.app().window_context().fast_forward_label(), label);
  }
  EXPECT_EQ(log.count("SCHNELLGANG: already at X5"), 1u);

  // Escape ends the mode and the normal input of that frame takes the next key.
  g.d.key({ui::Key::escape});
  g.d.key({ui::Key::character, 'x'});
  g.d.frame();
  EXPECT_FALSE(g.app().fast_forward());
  // The speed from before fast forward comes back, not the 80 it was raised to.
  EXPECT_EQ(g.app().settings().speed, 40);
  EXPECT_FALSE(g.session().state().fast_forward);
  EXPECT_EQ(g.session().simulation().journal().back().command, sim::cmd::Command{sim::cmd::SetFastForward{0}});
  EXPECT_EQ(log.count("SCHNELLGANG off (speed 40)"), 1u);
  EXPECT_EQ(log.count("map screen event 0x78 ignored"), 1u);
  EXPECT_EQ(g.app().window_context().fast_forward_label(), "");
}

// Even with no time to spend, a frame runs one tick, so the game still moves. Three frames
// therefore give three ticks and three log lines.
TEST(GameAppFastForward, TimeBudgetOfZeroRunsOneTickAFrame) {
  GameDriver g(with_speed(80));
  ASSERT_TRUE(g.started);
  g.app().start_fast_forward();
  g.app().set_tick_time_budget(std::chrono::nanoseconds(0));
  const testing::LogSetting levels("app=trace", log::Level::trace);
  const testing::LogCapture log;
  const std::uint64_t before = g.session().ticks();
  g.d.frames(3);
  EXPECT_EQ(g.session().ticks(), before + 3);
  EXPECT_EQ(log.count("turbo x1.0: 1 of "), 3u);
}

TEST(GameAppFastForward, ClassicHasNoMultiplierAndNoDeadline) {
  GameDriver g(with_speed(80, true));
  ASSERT_TRUE(g.started);
  g.app().start_fast_forward();
  g.app().set_tick_time_budget(std::chrono::nanoseconds(0));
  g.d.key({ui::Key::character, 'x'});
  g.d.frame();
  EXPECT_EQ(g.app().turbo_step(), 0);
  EXPECT_EQ(g.app().window_context().fast_forward_label(), "");
  // Read after the frame that took the key, so the difference covers one plain frame.
  const std::uint64_t before = g.session().ticks();
  g.d.frame();
  // 16,667 µs at x1 and speed 80: 75 or 76 ticks, none cut by the budget.
  EXPECT_GE(g.session().ticks() - before, 75u);
}

// The mode also follows the game's own flag: clearing it behind the application's back ends the
// mode and restores the speed of 30.
TEST(GameAppFastForward, ClearedGameFlagEndsTheModeAtTheNextFrame) {
  GameDriver g(with_speed(30));
  ASSERT_TRUE(g.started);
  g.app().start_fast_forward();
  g.session().state().fast_forward = false;
  g.d.frame();
  EXPECT_FALSE(g.app().fast_forward());
  EXPECT_EQ(g.app().settings().speed, 30);
}

}  // namespace
}  // namespace vlk::app
