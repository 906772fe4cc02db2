#pragma once
// A default game state moved to a date and time (season to match), weekday 3.
#include <vlk/sim/clock.hpp>
#include <vlk/sim/game_state.hpp>

namespace vlk::sim::testing {

inline GameState state_at(unsigned year, unsigned month, unsigned day, unsigned hour = 0, unsigned sub_tick = 0) {
  GameState s;
  s.year = static_cast<std::uint16_t>(year);
  s.month = static_cast<std::uint16_t>(month);
  s.day = static_cast<std::uint16_t>(day);
  s.hour = static_cast<std::uint16_t>(hour);
  s.sub_tick = static_cast<std::uint16_t>(sub_tick);
  s.season = static_cast<std::uint16_t>(clock::season_of_month(month));
  s.weekday = 3;
  return s;
}

}  // namespace vlk::sim::testing
