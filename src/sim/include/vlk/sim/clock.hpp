#pragma once
// The game clock: one step per simulation tick, 312 steps per game hour. A step that starts a
// new hour also rolls day, weekday, month, season and year and calls the world at those
// boundaries. The calendar functions give the season of a month and the type of a day.
#include <cstdint>

#include <vlk/sim/game_state.hpp>

namespace vlk::sim {

class World;
struct RuleOptions;

namespace clock {

inline constexpr unsigned kSubTicksPerHour = 312;

// One step; true when a new hour began.
bool advance(GameState& state, World& world, Events& events, const RuleOptions& rules);
// 0 spring (March..June), 1 summer (July..September), 2 autumn (October, November), 3 winter.
unsigned season_of_month(unsigned month) noexcept;
// 0 working day, 1 weekday 6, 2 holiday, 4 rest day at the turn of the year, 6 weekday 5.
std::uint8_t calendar_day_type(const GameState& state, bool new_year_rest) noexcept;
std::uint8_t calendar_day_type(const GameState& state, const RuleOptions& rules) noexcept;
// Moves every loan due date after year 999 back by one year.
void freeze_year_dates(GameState& state) noexcept;

}  // namespace clock
}  // namespace vlk::sim
