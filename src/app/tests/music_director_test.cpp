/*
 * Steps a MusicDirector through made-up game clocks and speeds, and checks the MusicAction it
 * returns together with the song number and flags it holds afterwards. No sound is played: the
 * director decides, and its answer says whether to start, stop, hold or leave the music alone. It
 * carries state from call to call, such as the current song, the last hour and a saved song, so
 * the calls on one director form a sequence and their order is part of the expectation.
 */
#include <vlk/app/audio/sound_board.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <vlk/sim/game_state.hpp>
#include <vlk/testing/support.hpp>

namespace vlk::app::audio {
namespace {

// The weekday and season are taken as given and not worked out from the date, so a row must pass
// values that fit together.
sim::GameState clock_at(int month, int day, int hour, int weekday, int season, int year = 1950) {
  sim::GameState state;
  state.year = static_cast<std::uint16_t>(year);
  state.month = static_cast<std::uint16_t>(month);
  state.day = static_cast<std::uint16_t>(day);
  state.hour = static_cast<std::uint16_t>(hour);
  state.weekday = static_cast<std::uint16_t>(weekday);
  state.season = static_cast<std::uint16_t>(season);
  return state;
}

// The state and speed go in; the other fields are what the director must answer after that tick.
// The flags default to false, so a row that leaves them out still checks that they are clear.
struct Tick {
  sim::GameState state;
  int speed;
  MusicAction action;
  int current;
  bool weekend = false;
  bool holiday = false;
};

// The ticks run in order on one director, so a row's expectation depends on the rows before it.
struct Scenario {
  const char* name;
  sim::GameState start;  // the game starts here with the music on
  std::vector<Tick> ticks;
};

// December is winter (season 3, song 4); March to June spring (season 0, song 1).
TEST(MusicDirector, FollowsTheGameClock) {
  // Speed 61 is the last that still starts the Christmas song and 62 the first that holds. The
  // hold comes once: hour 8 answers hold, hour 9 none. A weekend at 62 is not even flagged,
  // whereas a holiday at 62 sets its flag and holds. The weekend flag raised on weekday 4 at hour
  // 19 lasts through weekday 6 and falls at hour 0 of weekday 0, when song 1 returns.
  const Scenario scenarios[] = {
      {"same hour twice",
       clock_at(6, 10, 5, 1, 0),
       {{clock_at(6, 10, 5, 1, 0), 30, MusicAction::none, 1}, {clock_at(6, 10, 6, 1, 0), 30, MusicAction::none, 1}}},
      {"christmas at speed 62 is dropped",
       clock_at(12, 25, 7, 2, 3),
       {{clock_at(12, 25, 8, 2, 3), 62, MusicAction::hold, 4}, {clock_at(12, 25, 9, 2, 3), 62, MusicAction::none, 4}}},
      {"christmas at speed 61",
       clock_at(12, 25, 7, 2, 3),
       {{clock_at(12, 25, 8, 2, 3), 61, MusicAction::start, 6}}},
      {"weekend at speed 61 until weekday 0",
       clock_at(6, 10, 18, 4, 0),
       {{clock_at(6, 10, 19, 4, 0), 61, MusicAction::start, 11, true},
        {clock_at(6, 12, 23, 6, 0), 61, MusicAction::none, 11, true},
        {clock_at(6, 13, 0, 0, 0), 61, MusicAction::start, 1, false}}},
      {"no weekend at speed 62",
       clock_at(6, 10, 18, 4, 0),
       {{clock_at(6, 10, 19, 4, 0), 62, MusicAction::none, 1, false}}},
      {"holiday song and its end",
       clock_at(12, 24, 23, 2, 3),
       {{clock_at(12, 25, 0, 3, 3), 40, MusicAction::start, 8, false, true},
        {clock_at(12, 26, 0, 4, 3), 40, MusicAction::start, 4, false, false}}},
      {"holiday at speed 62 holds",
       clock_at(12, 24, 23, 2, 3),
       {{clock_at(12, 25, 0, 3, 3), 62, MusicAction::hold, 4, false, true}}},
      {"new season",
       clock_at(6, 30, 23, 1, 0),
       {{clock_at(7, 1, 0, 2, 1), 10, MusicAction::start, 2}}},
  };
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    MusicDirector director;
    EXPECT_EQ(director.game_started(s.start, 30, true), MusicAction::start);
    for (const Tick& t : s.ticks) {
      // The tick must come before the three checks below, which read the state it leaves behind.
      EXPECT_EQ(director.on_tick(t.state, t.speed), t.action) << t.state.month << "-" << t.state.day << " " << t.state.hour;
      EXPECT_EQ(director.current(), t.current);
      EXPECT_EQ(director.weekend_flag(), t.weekend);
      EXPECT_EQ(director.holiday_flag(), t.holiday);
    }
  }
}

// A reset forgets the last hour but keeps the song, here 4. The next tick has no earlier hour to
// compare with, so it decides nothing, and the holiday missed at hour 0 is not caught up at hour
// 1.
TEST(MusicDirector, FirstTickAfterResetOnlyRecordsTheHour) {
  MusicDirector director;
  EXPECT_EQ(director.game_started(clock_at(12, 24, 22, 2, 3), 30, true), MusicAction::start);
  director.reset();
  // A holiday at hour 0 and a new season, but the hour is only recorded.
  EXPECT_EQ(director.on_tick(clock_at(12, 25, 0, 3, 2), 30), MusicAction::none);
  EXPECT_EQ(director.current(), 4);
  EXPECT_FALSE(director.holiday_flag());
  EXPECT_EQ(director.on_tick(clock_at(12, 25, 1, 3, 2), 30), MusicAction::none);
}

// Starting a game with the music off stops song 3, and a second start has nothing left to stop.
// From then on ticks and play() are ignored, while choose() with a song number turns the music on
// again.
TEST(MusicDirector, MusicOffStaysOff) {
  MusicDirector director;
  EXPECT_EQ(director.choose(3, 10), MusicAction::start);
  EXPECT_EQ(director.game_started(clock_at(6, 1, 0, 1, 0), 10, false), MusicAction::stop);
  EXPECT_EQ(director.current(), 0);
  EXPECT_EQ(director.game_started(clock_at(6, 1, 0, 1, 0), 10, false), MusicAction::none);
  EXPECT_EQ(director.on_tick(clock_at(12, 25, 8, 2, 3), 10), MusicAction::none);
  EXPECT_EQ(director.play(5, 10), MusicAction::none);
  EXPECT_EQ(director.current(), 0);
  EXPECT_EQ(director.choose(0, 10), MusicAction::none);
  EXPECT_EQ(director.choose(7, 10), MusicAction::start);
  EXPECT_EQ(director.choose(0, 10), MusicAction::stop);
  EXPECT_EQ(director.current(), 0);
}

TEST(MusicDirector, InterruptAndRestore) {
  MusicDirector off;
  EXPECT_EQ(off.interrupt(5, 10), MusicAction::none);  // saves 0
  EXPECT_EQ(off.restore(10), MusicAction::none);
  EXPECT_EQ(off.current(), 0);

  MusicDirector director;
  EXPECT_EQ(director.choose(8, 10), MusicAction::start);
  EXPECT_EQ(director.interrupt(3, 62), MusicAction::start);
  EXPECT_EQ(director.interrupt(0, 62), MusicAction::stop);  // the first saved song stays
  // The saved song is 8, but at speed 62 it is not started: the answer is hold and the current
  // song becomes 1. The saved song is used up, so a second restore does nothing.
  EXPECT_EQ(director.restore(62), MusicAction::hold);
  EXPECT_EQ(director.current(), 1);
  EXPECT_EQ(director.restore(62), MusicAction::none);

  // At speed 10 the same round trip brings the saved song itself back: 2, interrupted by 7, then 2
  // again.
  EXPECT_EQ(director.choose(2, 10), MusicAction::start);
  EXPECT_EQ(director.interrupt(7, 10), MusicAction::start);
  EXPECT_EQ(director.restore(10), MusicAction::start);
  EXPECT_EQ(director.current(), 2);
}

// What follows a song's end depends on which song it was: after 6 the season song 4 starts, but
// after the season song, the closing song 10 or an interruption nothing does.
TEST(MusicDirector, SongEnded) {
  MusicDirector director;
  EXPECT_EQ(director.game_started(clock_at(12, 1, 0, 1, 3), 10, true), MusicAction::start);
  EXPECT_EQ(director.song_ended(), MusicAction::none);  // the season song itself
  EXPECT_EQ(director.play(6, 10), MusicAction::start);
  EXPECT_EQ(director.song_ended(), MusicAction::start);
  EXPECT_EQ(director.current(), 4);
  EXPECT_EQ(director.game_end(10), MusicAction::start);
  EXPECT_EQ(director.current(), 10);
  EXPECT_EQ(director.song_ended(), MusicAction::none);
  EXPECT_EQ(director.play(5, 10), MusicAction::start);
  EXPECT_EQ(director.interrupt(7, 10), MusicAction::start);
  EXPECT_EQ(director.song_ended(), MusicAction::none);  // an interruption is saved
  director.start_failed();
  EXPECT_EQ(director.current(), 0);
}

TEST(MusicDirector, OutOfRangeNumbersAreRefused) {
  MusicDirector director;
  EXPECT_EQ(director.choose(4, 10), MusicAction::start);
  // The capture must exist before the refused calls. play() and choose() log the same line, hence
  // two per number, and song 4 stays current.
  const testing::LogCapture log;
  for (const int number : {13, -1}) {
    EXPECT_EQ(director.play(number, 10), MusicAction::none);
    EXPECT_EQ(director.choose(number, 10), MusicAction::none);
    EXPECT_EQ(log.count("music_play(" + std::to_string(number) + ") out of range 0..12; ignored"), 2u);
  }
  EXPECT_EQ(director.current(), 4);
}

TEST(MusicDirector, HolidaySongAtSpeedWithEditionRules) {
  MusicDirector director;
  director.set_edition_rules(true, true);
  EXPECT_EQ(director.game_started(clock_at(12, 24, 23, 2, 3), 62, true), MusicAction::start);
  // The holiday is noted but its song not even tried.
  EXPECT_EQ(director.on_tick(clock_at(12, 25, 0, 3, 3), 62), MusicAction::none);
  EXPECT_TRUE(director.holiday_flag());
  // Without the rest days at the turn of the year, 1 January is a holiday.
  MusicDirector plain;
  plain.set_edition_rules(false, false);
  EXPECT_EQ(plain.game_started(clock_at(12, 31, 23, 2, 3), 10, true), MusicAction::start);
  EXPECT_EQ(plain.on_tick(clock_at(1, 1, 0, 3, 3), 10), MusicAction::start);
  EXPECT_EQ(plain.current(), 8);
  // This director keeps its default rules, and the tick that started song 8 above now answers
  // none.
  MusicDirector resting;
  EXPECT_EQ(resting.game_started(clock_at(12, 31, 23, 2, 3), 10, true), MusicAction::start);
  EXPECT_EQ(resting.on_tick(clock_at(1, 1, 0, 3, 3), 10), MusicAction::none);
}

}  // namespace
}  // namespace vlk::app::audio
