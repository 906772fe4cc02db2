#pragma once
// The airport planes. Each airport has two planes (a pair of records in the game state's plane
// list) that park at it, taxi out, climb, leave the map, stay away for a while, come back from the
// map's edge, descend, land and earn the landing income. Every plane steps once every 11
// sub-ticks, the odd records 5 sub-ticks after the even ones. A plane is drawn into the map
// layers as sprite 198 at its cell and level, through the city's checked map writers only, so a
// plane record holding any values at all never writes outside the map.
#include <cstddef>
#include <cstdint>

#include <vlk/sim/city/city.hpp>
#include <vlk/sim/game_state.hpp>
#include <vlk/sim/transport/route.hpp>

namespace vlk::sim::city {

inline constexpr std::uint8_t kPlaneSprite = 198;
// The steps between two moves of one plane, and the countdown value at which the odd records step.
inline constexpr std::int16_t kPlaneCountdown = 11;
inline constexpr std::int16_t kPlaneOddStep = 6;
// With `tweak.more_airports` new pairs are appended while the list holds at most this many records.
inline constexpr std::size_t kPlaneAppendLimit = 510;

// The `phase` of a plane record.
namespace plane_phase {
inline constexpr std::int16_t off = -1;  // no entry path found: never stepped
inline constexpr std::int16_t parked = 1;
inline constexpr std::int16_t taxiing = 2;
inline constexpr std::int16_t climbing = 3;
inline constexpr std::int16_t away = 4;
inline constexpr std::int16_t approaching = 5;
inline constexpr std::int16_t descending = 6;
}  // namespace plane_phase

// The parking cell of the first plane of the airport whose anchor cell is (x, y); the second
// plane parks one step further in direction 5.
transport::Cell planes_first_home(const City& city, int x, int y);

// Sets the two planes of a newly built airport up (starting away, so they fly in first). With
// `tweak.more_airports` and more than one airport counted a new pair is appended (while the list
// holds at most 510 records); otherwise records 0 and 1 serve the new airport.
void planes_place(const City& city, GameState& state, int x, int y);
// Takes every plane off the map; the list is left with exactly two inactive records.
void planes_remove(City& city, GameState& state);
// Takes the pair of the airport at anchor (x, y) off the map and out of the list; false (logged)
// with nothing changed when no pair parks there.
bool planes_remove_airport(City& city, GameState& state, int x, int y);
// One sub-tick of the planes; with no airport counted it removes them all.
void planes_tick(City& city, GameState& state);

}  // namespace vlk::sim::city
