#pragma once
// One turn of one vehicle: counting down a stop or the speed delay, or moving one cell and
// handling what the vehicle reaches (a stop of its timetable, a map-edge portal, a blocking
// vehicle, a level crossing). The arithmetic follows the DOS game's 16-bit widths and truncations
// because the values end up in the saved files.
#include <cstdint>

#include <vlk/sim/game_state.hpp>
#include <vlk/sim/money.hpp>
#include <vlk/sim/transport/network.hpp>
#include <vlk/sim/transport/route.hpp>

namespace vlk::sim::transport {

inline constexpr unsigned kDayTurns = 144;  // timetable turns in a day: 6 a game hour
inline constexpr unsigned kDistanceFactor = 19204;
inline constexpr unsigned kProfile1 = 14686;
inline constexpr unsigned kProfile2 = 14710;
inline constexpr unsigned kCapacity = 454;  // + model, unsigned byte
inline constexpr unsigned kFare = 344;      // + 2 x model, unsigned word
inline constexpr std::uint8_t kNews3Countdown = 1;

// One turn of the vehicle in `slot`. A driver stepping vehicles turn after turn keeps one index
// for the network and passes it to every step; the form without it builds a fresh index.
void vehicle_step(Network& net, GameState& state, unsigned slot, MoveIndex& index);
void vehicle_step(Network& net, GameState& state, unsigned slot);

// Passenger demand of a cell (the coordinates are clamped to the map).
int demand_sum(const Network& net, const GameState& state, int x, int y);
std::int16_t demand(const Network& net, const GameState& state, int x, int y);
std::int32_t demand_fine(const Network& net, const GameState& state, int x, int y);

// Book through the company's accounts and add to the vehicle's money of the day.
void vehicle_book_income(Network& net, GameState& state, unsigned slot, Category category, std::int32_t value);
void vehicle_book_expense(Network& net, GameState& state, unsigned slot, Category category, std::int32_t value);

void daily_reset(Network& net);
void monthly_reset(Network& net);
void news_weekly(Network& net);
// Fills the station, bus-stop and vehicle summaries the economy reads.
void sync_economy(const Network& net, GameState& state);

// Takes (`take`) or deposits goods around a cell, walking a square spiral; returns the amount
// not exchanged.
int material_exchange(Network& net, int x, int y, int level, int amount, bool take);
// One pile: q units (1..4) taken or deposited at one cell and level; returns what is left.
int stock_level(Network& net, int x, int y, int level, int q, bool take);

}  // namespace vlk::sim::transport
