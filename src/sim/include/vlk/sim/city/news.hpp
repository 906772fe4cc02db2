#pragma once
// The newspaper: 149 numbered news events with their effects on the economy phase, share prices,
// cash, building prices and the news flags; the weekly countdown of follow-ups and effects, the
// weekly random pick from the news pool, and the calendar news. Everything works on the news
// memory of the city (`News`), byte for byte as the DOS game keeps it.
#include <cstdint>

#include <vlk/sim/city/city.hpp>
#include <vlk/sim/game_state.hpp>

namespace vlk::sim::city {

inline constexpr unsigned kNewsEvents = 149;
// Pool records 0..62; the last one lies on the follow-up bytes of events 1..3.
inline constexpr unsigned kNewsPoolRecords = 63;

// Fires news n (1..149) with its variant and effects; the id that fired, or 0.
int news_event(City& city, GameState& state, int n);
// The id that fires for n (0 = none); draws for the events with a random variant.
int news_variant(City& city, const GameState& state, int n);
// Whether n is one of the events that never fire.
bool news_disabled(int n) noexcept;
// Bits 0..3: the portrait flags 0x2556..0x2559.
std::uint32_t news_portrait_flags(const City& city) noexcept;
// The condition mask of the moment: economy phase class and season.
std::uint8_t news_mask(const GameState& state) noexcept;
// One random pick from group g (1..3) with the given chance; whether it counts as done.
bool news_pick(City& city, GameState& state, int group, int percent);

void news_random(City& city, GameState& state);
void news_countdown(City& city, GameState& state);
void news_hourly(City& city, GameState& state);
void news_new_month(City& city, GameState& state);
// The news state of a new or loaded game: countdowns, marks, cooldowns, groups and flags cleared.
void news_reset(City& city, GameState& state);

}  // namespace vlk::sim::city
