/*
 * Moves the game clock on by one sub tick per call of advance and derives season, office hours and
 * day type from the date. An hour has 312 sub ticks; when a new hour is 0, new_day rolls weekday,
 * day, month and year in that order. The world's hooks run in the middle of this roll, so each
 * sees only the parts of the date already moved.
 */
#include <vlk/sim/clock.hpp>

#include <vlk/core/log.hpp>
#include <vlk/sim/currency.hpp>
#include <vlk/sim/rule_options.hpp>
#include <vlk/sim/world.hpp>

namespace vlk::sim::clock {
namespace {

// Year 999 is the last one. Without the tweak it rolls to 1 and sets year_overflow; with it the
// year stays 999 and the loan dates are moved back to match.
void roll_year(GameState& state, World& world, const RuleOptions& rules) {
  if (state.year < 999) {
    ++state.year;
    return;
  }
  if (rules.tweak.no_year_limit) {
    VLK_LOG_INFO("sim", "clock: tweak.no_year_limit, year {} stays at the turn of the year", state.year);
    state.year = 999;
    freeze_year_dates(state);
    world.on_year_frozen(state);
    return;
  }
  ++state.year;
  if (state.year > 999) {
    VLK_LOG_WARN("sim", "clock: year overflow, year 999 rolled over; game over flag set (year {} -> 1)", state.year);
    state.year_overflow = true;
    state.year = 1;
  }
}

void new_day(GameState& state, World& world, Events& events, const RuleOptions& rules) {
  // The weekly hook runs before the day moves on, so it still sees the old date with the new
  // weekday.
  if (++state.weekday > 6) {
    state.weekday = 0;
    world.on_weekly(state);
  }
  const unsigned length = days_in_month(state.year, state.month);
  if (++state.day > length) {
    state.day = 1;
    ++state.month;  // may read 13 until the year rolls below
    const unsigned season = season_of_month(state.month);
    // After December this hook sees month 13, the old year and the old season. season_of_month
    // wraps, so 13 gives the same season as January.
    world.on_new_month(state);
    if (season != state.season) {
      VLK_LOG_DEBUG("sim", "clock: season {} -> {} (month {})", state.season, season, state.month);
      state.season = static_cast<std::uint16_t>(season);
      events.push_back(Event{EventKind::season_changed, static_cast<std::int32_t>(season), 0});
      world.on_season_changed(state);
    }
  }
  if (state.month > 12) {
    state.month = 1;
    roll_year(state, world, rules);
  }
  VLK_LOG_DEBUG("sim", "clock: new day {}-{:02}-{:02} weekday {} season {}", state.year, state.month, state.day,
                state.weekday, state.season);
}

}  // namespace

bool advance(GameState& state, World& world, Events& events, const RuleOptions& rules) {
  ++state.sub_tick;
  if (state.sub_tick > 311) {
    state.sub_tick = 0;
    if (++state.hour > 23) state.hour = 0;
  } else if (state.sub_tick != 0) {
    return false;
  }
  // A stored 65535 wrapped to 0: the current hour starts afresh without moving on.
  state.office_hours = state.hour <= 8 ? 2 : (state.hour <= 16 ? 0 : 1);
  VLK_LOG_TRACE("sim", "clock: new hour {} (day {} month {} year {} weekday {} office_hours {})", state.hour, state.day,
                state.month, state.year, state.weekday, state.office_hours);
  if (state.hour == 0) new_day(state, world, events, rules);
  return true;
}

// December to February give 3, March to June 0, July to September 1, October and November 2.
// Adding 11 makes January index 0 without going below zero.
unsigned season_of_month(unsigned month) noexcept {
  const unsigned i = (month + 11) % 12;
  if (i == 0 || i == 1 || i == 11) return 3;
  if (i <= 5) return 0;
  if (i <= 8) return 1;
  return 2;
}

// Later rules override earlier ones: 25 December on weekday 6 gives 1, not 2, and the new year
// rest gives 4 even then.
std::uint8_t calendar_day_type(const GameState& state, bool new_year_rest) noexcept {
  // Two holidays a month at most: 1 January, 25 and 26 December.
  static constexpr unsigned kHolidays[12][2] = {{1, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0},
                                                {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {25, 26}};
  const unsigned m = state.month;
  const unsigned d = state.day;
  const unsigned w = state.weekday;
  std::uint8_t t = 0;
  // The zeros in the table mean no holiday, so day 0 must not match them.
  if (m >= 1 && m <= 12 && d != 0 && (d == kHolidays[m - 1][0] || d == kHolidays[m - 1][1])) t = 2;
  if (w == 6) {
    t = 1;
  } else if (w == 5) {
    t = 6;
  } else if (w == 0) {
    if (m == 4 && d >= 14) return d <= 20 ? 2 : t;
    if (m == 5) return (d <= 7 || (d >= 24 && d <= 30)) ? 2 : t;
    if (m == 8 && d >= 24 && d <= 30) return 2;
  }
  if (!new_year_rest) return t;
  if ((m == 1 && d >= 1 && d <= 3) || (m == 12 && d >= 26 && d <= 31)) return 4;
  return t;
}

std::uint8_t calendar_day_type(const GameState& state, const RuleOptions& rules) noexcept {
  return calendar_day_type(state, currency_rules(rules.params.currency).new_year_rest);
}

// The limit is 1000 * 65536 - 1, so only dues whose upper 16 bits are 1000 or more are lowered by
// one there: 65536000 becomes 65470464. The lower 16 bits keep their value, and empty slots are
// skipped.
void freeze_year_dates(GameState& state) noexcept {
  for (Loan& loan : state.loan_slots)
    if (loan.amount != 0 && loan.due > 65535999u) loan.due -= 0x10000u;
}

}  // namespace vlk::sim::clock
