#pragma once
// The sidecar sections that hold what the DOS game's fixed-size files cannot: 64-bit money
// ("money64"), ship and plane records beyond AV.DAT's five and two ("count_limits"), the freight
// switches of trains per station ("freight_stops"), the extra bus slots 52..61 ("extra_buses"),
// and the JSON form of the rule options (the sidecar's "options").
//
// Each writer returns JSON null when there is nothing to keep, so that a game within the DOS
// game's limits carries none of these sections. Each applier takes the section (null: absent,
// nothing happens), the value it changes and an optional problem list; it never throws: every
// item it cannot use is skipped, logged at warn under "save" and, without the log prefix, added
// to the list when one is given. The appliers return how many values, records or entries they
// took.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <vlk/save/json.hpp>
#include <vlk/sim/game_state.hpp>
#include <vlk/sim/rule_options.hpp>

namespace vlk::sim::transport {
struct FreightStops;
class Network;
}  // namespace vlk::sim::transport

namespace vlk::save {

// The bounds of what the sections may add to a game.
inline constexpr std::size_t kMaxShipRecords = 1000;
inline constexpr std::size_t kMaxPlaneRecords = 512;
// The bound of cash and lowest cash in "money64", and of the assets, capital and profit.
inline constexpr std::int64_t kMoney64CashBound = 999999999999999;
inline constexpr std::int64_t kMoney64SheetBound = 1999999999999998;

// Null while every 64-bit money field fits AV.DAT's 32 bits.
Json money64_to_json(const sim::GameState& state);
// Takes a value only where it agrees with AV.DAT's saturated 32-bit value already in `state`.
std::size_t apply_money64(const Json& section, sim::GameState& state, std::vector<std::string>* problems);

// Null while there are at most five ship and two plane records and the current ship is below 5.
Json count_limits_to_json(const sim::GameState& state);
// `ports` and `airport` are the AV.DAT words at 3716 and 3714: the further ship records are
// taken only when AV.DAT counts more than five ports, the further planes only with an airport.
std::size_t apply_count_limits(const Json& section, std::uint16_t ports, std::uint16_t airport,
                               sim::GameState& state, std::vector<std::string>* problems);

// Null when no switch and no origin is set.
Json freight_stops_to_json(const sim::transport::FreightStops& stops);
// Clears `stops` first, whatever the section holds.
std::size_t apply_freight_stops(const Json& section, sim::transport::FreightStops& stops,
                                std::vector<std::string>* problems);

// Null when no extra bus is in use and its tables are fresh.
Json extra_buses_to_json(const sim::transport::Network& net);
// Clears nothing first; stop and junction entries need their records in use in `net`.
std::size_t apply_extra_buses(const Json& section, sim::transport::Network& net, std::vector<std::string>* problems);

// One member per option in force, in catalogue order: true for a switch, the number otherwise.
Json options_to_json(const sim::RuleOptions& options);
// Default options with every usable member applied; old, retired and unknown ids never stop it.
sim::RuleOptions options_from_json(const Json& value, std::vector<std::string>* problems);
// The value holds the retired "tweak.higher_cash_cap" as true.
bool options_had_retired_cash_cap(const Json& value);

}  // namespace vlk::save
