// The choice of the song from the game clock and the callers' wishes.
#include <vlk/app/audio/sound_board.hpp>
#include <vlk/core/log.hpp>
#include <vlk/sim/clock.hpp>
#include <vlk/sim/game_state.hpp>

namespace vlk::app::audio {
namespace {

constexpr int kChristmasSong = 6;
constexpr int kHolidaySong = 8;
constexpr int kClosingSong = 10;
constexpr int kWeekendSong = 11;

// The songs that a fast game drops.
bool dropped_when_fast(int number) {
  return number == kChristmasSong || number == kHolidaySong || number == 9 || number == kWeekendSong;
}

// year * 1000000 + month * 10000 + day * 100 + hour, wrapping in 32 bits.
std::uint32_t date_hour_key(const sim::GameState& state) {
  // on_tick compares keys only for equality, so a wrapped value still marks a new hour. 25
  // December 1994 at 8 h gives 1994122508; years from 4295 on pass the 32-bit limit.
  return static_cast<std::uint32_t>(state.year) * 1000000u + static_cast<std::uint32_t>(state.month) * 10000u +
         static_cast<std::uint32_t>(state.day) * 100u + static_cast<std::uint32_t>(state.hour);
}

int season_song(const sim::GameState& state) { return static_cast<int>(sim::clock::season_of_month(state.month)) + 1; }

}  // namespace

// Answers with what the board must do and changes current_ only on stop or start. A current_ of 0
// means the music is off and no number gets past it, so choose, restore and game_started set
// current_ before they call this.
MusicAction MusicDirector::play(int number, int speed) {
  if (number < 0 || number > music::max_number) {
    VLK_LOG_WARN("audio", "music_play({}) out of range 0..{}; ignored", number, music::max_number);
    return MusicAction::none;
  }
  if (current_ == 0) {
    if (number != 0) VLK_LOG_TRACE("audio", "music {} ignored: the music is off", number);
    return MusicAction::none;
  }
  if (number == 0) {
    current_ = 0;
    return MusicAction::stop;
  }
  // With song 3 current, song 6 at a fast speed gives hold and leaves current_ at 3.
  if (speed > music::fast_speed && dropped_when_fast(number)) {
    VLK_LOG_DEBUG("audio", "music {} dropped at speed {} (> {}); {} replays at its end", number, speed,
                  music::fast_speed, current_);
    return MusicAction::hold;
  }
  current_ = number;
  return MusicAction::start;
}

MusicAction MusicDirector::choose(int number, int speed) {
  if (number >= 1 && number <= music::max_number) current_ = number;
  return play(number, speed);
}

// Leaves current_ alone. The empty last_hour_ makes the next on_tick record the date and change no
// song.
void MusicDirector::reset() {
  saved_.reset();
  last_hour_.reset();
  weekend_ = false;
  holiday_ = false;
}

MusicAction MusicDirector::game_started(const sim::GameState& state, int speed, bool music_on) {
  weekend_ = false;
  holiday_ = false;
  saved_.reset();
  // Recording hour and season here keeps the first on_tick of the same hour from asking for a song
  // again.
  last_hour_ = date_hour_key(state);
  last_season_ = state.season;
  season_ = season_song(state);
  if (music_on) {
    current_ = season_;
    return play(season_, speed);
  }
  if (current_ == 0) return MusicAction::none;
  current_ = 0;
  return MusicAction::stop;
}

MusicAction MusicDirector::on_tick(const sim::GameState& state, int speed) {
  const std::uint32_t key = date_hour_key(state);
  if (!last_hour_) {
    last_hour_ = key;
    last_season_ = state.season;
    season_ = season_song(state);
    return MusicAction::none;
  }
  if (key == *last_hour_) return MusicAction::none;
  // Taken before last_season_ is overwritten, or the comparison below would never see a change.
  const std::uint16_t previous_season = last_season_;
  last_hour_ = key;
  last_season_ = state.season;
  season_ = season_song(state);

  MusicAction result = MusicAction::none;
  // Later rules win: each answer that changes something replaces the one before.
  const auto ask = [&](int number) {
    const MusicAction action = play(number, speed);
    // A hold can replace a start: a season change and a holiday at the same fast midnight give
    // start, then hold, while current_ is already the new season song.
    if (action != MusicAction::none) result = action;
  };
  const bool slow = speed <= music::fast_speed;
  // Cleared before the day type is read below, so a second holiday in a row sets the flag again
  // and song 8 wins over the season song.
  if (state.hour == 0 && holiday_) {
    holiday_ = false;
    if (slow) result = play(season_, speed);
  }
  if (state.season != previous_season) {
    VLK_LOG_DEBUG("audio", "season {} at {}-{:02}-{:02}: music {}", state.season, state.year, state.month, state.day,
                  season_);
    ask(season_);
  }
  if (state.hour == 0 && sim::clock::calendar_day_type(state, new_year_rest_) == 2) {
    holiday_ = true;
    if (slow || !holiday_slow_only_) ask(kHolidaySong);
  }
  if (slow && state.weekday == 4 && state.hour == 19) {
    weekend_ = true;
    ask(kWeekendSong);
  }
  // Not tied to the speed, so a weekend song begun at a slow speed also ends in a fast game.
  if (weekend_ && state.weekday == 0 && state.hour == 0) {
    weekend_ = false;
    ask(season_);
  }
  if (state.month == 12 && state.day == 25 && state.hour == 8) ask(kChristmasSong);
  if (state.month == 12 && state.day == 26 && state.hour == 0) ask(season_);
  return result;
}

MusicAction MusicDirector::game_end(int speed) { return play(kClosingSong, speed); }

MusicAction MusicDirector::interrupt(int number, int speed) {
  // A nested interruption keeps the first saved number: with 3 playing, interrupt(7) and then
  // interrupt(0) still restore 3.
  if (!saved_) saved_ = current_;
  return play(number, speed);
}

MusicAction MusicDirector::restore(int speed) {
  if (!saved_) return MusicAction::none;
  const int value = *saved_;
  saved_.reset();
  if (value == 0) return MusicAction::none;
  // After interrupt(0) current_ is 0, which play would take as music off; a nonzero value lets the
  // saved number through.
  current_ = 1;
  return play(value, speed);
}

MusicAction MusicDirector::song_ended() {
  if (current_ == 0 || saved_ || current_ == kClosingSong || season_ == 0 || current_ == season_) {
    return MusicAction::none;
  }
  current_ = season_;
  return MusicAction::start;
}

// Later play calls are ignored until choose, game_started or restore turns the music on again.
void MusicDirector::start_failed() { current_ = 0; }

void MusicDirector::set_edition_rules(bool new_year_rest, bool holiday_slow_only) {
  new_year_rest_ = new_year_rest;
  holiday_slow_only_ = holiday_slow_only;
}

}  // namespace vlk::app::audio
