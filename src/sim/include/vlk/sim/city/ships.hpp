#pragma once
// The ships of the player's ports. Every port has a ship record; one ship at a time sails: at
// 14:00 it sets out from the map's edge, approaches its port, docks, unloads the material it
// brings (or loads material from around the port), waits a day, undocks and sails back off the
// map, and the next port's ship follows. The ship is three cells long and is drawn into the track
// layer at level 3 (water level) through the city's map accessors, so cells off the map are never
// written. The ship state lives in the game state (`GameState::ships`).
#include <cstdint>
#include <vector>

#include <vlk/sim/city/city.hpp>
#include <vlk/sim/game_state.hpp>
#include <vlk/sim/transport/network.hpp>
#include <vlk/sim/transport/route.hpp>

namespace vlk::sim::city {

// The cell sprite of open water at level 3.
inline constexpr std::uint8_t kSeaSprite = 52;
// Ship records a game always has; more only with `tweak.more_ports`.
inline constexpr std::size_t kShipRecords = 5;
inline constexpr std::size_t kMaxShipRecords = 1000;

// The voyage phases of `Ships::phase`.
enum class ShipPhase : std::int16_t { idle = 0, approach = 1, docking = 2, docked = 3, undocking = 4, leaving = 5 };

// The heading from a dock out to sea for a water building facing shore side 0..3 (taken modulo 4):
// 5, 3, 7, 1.
int shore_direction(int side) noexcept;

// The sea test of a cell: 52 for water (and for every cell outside x 1..126, y 1..125), else the
// cell sprite at level 3 or the track piece standing in the water there.
std::uint8_t sea_sprite(const City& city, int x, int y);
// Whether the water from (x, y) stretches in direction d to the map's edge.
bool open_sea(const City& city, int d, int x, int y);
// The route of a ship to a dock at (x, y) whose sea lies in direction d: the approach heading in
// the low 3 bits and the extra steps out from the dock (0..2) in bits 4 and 5; -1 without a route.
int ship_route(const City& city, int x, int y, int d);
// Plans the record's voyage (approach heading, entry and map-edge cells) from its dock and
// direction: the route (0 or more), or -1 with the record unchanged when the dock has none.
int ship_plan(const City& city, ShipRecord& record);

// Gives a new port at dock (x, y) with its sea in direction d a ship record: the record's index,
// or -1 (logged) when every record is in use.
int ship_add(const City& city, GameState& state, int x, int y, int d);
// Takes the ships of the port at dock (x, y) out of service; a ship of that port under way turns
// to leave the map. Unused records beyond the fifth are dropped from the end.
void ships_remove(GameState& state, int x, int y);

// The cells a ship of the dock at (x, y) with its sea in direction d sails through (super-project
// pillars count as water); empty without a route.
std::vector<transport::Cell> ship_lane(const transport::Network& net, int x, int y, int d);
// One flag per map cell (index y x 128 + x): on a lane of an active ship record.
std::vector<bool> ship_lanes(const transport::Network& net, const Ships& ships);
// Removes the super-project pillars standing on the lane; the number removed.
int clear_ship_lane(transport::Network& net, int x, int y, int d);

// The ships' step of one sub-tick; they act on sub-tick 7 of each hour. Never throws, whatever the
// saved records hold.
void ships_tick(City& city, GameState& state);

}  // namespace vlk::sim::city
