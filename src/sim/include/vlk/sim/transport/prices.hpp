#pragma once
// The price rules of the construction tools: track drags, slopes, stations and their stages,
// the super-project cost, the free-cell test with its land sum, the mod filter every
// construction price passes through and the booking of a drag. Amounts follow the DOS game's
// integer arithmetic, including its 16-bit cuts where the matching fix option is off; the
// repaired (`wide`) forms compute in 64 bits and cap at the int32 range.
#include <array>
#include <cstddef>
#include <cstdint>

#include <vlk/sim/currency.hpp>
#include <vlk/sim/game_state.hpp>
#include <vlk/sim/money.hpp>
#include <vlk/sim/rule_options.hpp>
#include <vlk/sim/transport/network.hpp>
#include <vlk/sim/transport/trackwork.hpp>

namespace vlk::sim::transport {

struct DragPrice {
  std::int32_t cost = 0;
  std::int32_t land = 0;
  std::int32_t shown() const noexcept;
  bool operator==(const DragPrice&) const = default;
};

struct ProjectCost {
  std::array<std::int16_t, 5> lines{};
  std::int32_t total = 0;
  bool operator==(const ProjectCost&) const = default;
};

// `cell_free` flags.
inline constexpr unsigned kFreeNoTrack = 1;     // the cell must hold no track
inline constexpr unsigned kFreeTrackClass = 2;  // classify the track sprite instead of the cell sprite
inline constexpr unsigned kFreeNeedTrack = 4;   // the cell must hold track
inline constexpr unsigned kFreeGroundOnly = 0x100;  // nothing above the ground

// The tool number the DOS game hands to the price filter.
int original_tool(TrackTool tool) noexcept;
// The price after the mods' `construction.price` filter; unchanged without subscribed mods.
std::int32_t filtered_price(const Network& net, const GameState& state, int tool, int cells, int level, bool remove,
                            std::int32_t price);

DragPrice drag_price(TrackTool tool, bool remove, int steps, std::int32_t land, int level, bool even_direction,
                     bool wide, const RuleParams& params);
Category track_category(TrackTool tool) noexcept;
// The share of a drag's shown price for the cells built of those visited.
std::int32_t drag_booking(std::int32_t shown, int built, int visited) noexcept;
void book_drag(GameState& state, TrackTool tool, std::int32_t shown, int built, int visited);

std::int32_t slope_price(int level, bool remove, const RuleParams& params) noexcept;
// The amount the slope tool's cash test uses: the price itself with `fix.construction.slope_price`
// (`exact`), else the price divided once more by the money divisor.
std::int32_t slope_afford_amount(std::int32_t price, bool exact, const RuleParams& params) noexcept;

// 0 when any cell of the w x h area is not free, else 1 + the sum of the cells' land price
// classes; an empty area is free (1). Rows run from (x, y) in direction 5, the next row lies in
// direction 3. Cells off the map count as not free.
int cell_free(const Network& net, int x, int y, int level, int w, int h, unsigned flags, int view_level);
// The land price class (1..15) of a cell, from its city block and land class (the city's
// `price_class`, which also answers for cells just off the map as the DOS game read them).
int land_class_price(const Network& net, int x, int y);
// The land price of an area at (x, y): 0, 100, 200 or 300 (the city's `land_price`). The area has
// a + 1 rows, one step apart in direction 3, of b + 1 cells running in direction 5; the tools pass
// their area's width and height as a and b, as the DOS game did.
std::int32_t land_price(const Network& net, int x, int y, int a, int b);

std::int32_t station_build_price(std::int32_t tool_price, std::int32_t land, bool remove,
                                 const RuleParams& params) noexcept;
bool country_station_rule(const Network& net, std::size_t station);
std::int32_t station_expand_price(const Network& net, std::size_t station, std::int32_t land);
std::int32_t station_reduce_price(const Network& net, std::size_t station);
int station_rank(const Network& net, std::size_t station);

ProjectCost super_project_cost(int project, int cells, int land, int terrain, bool wide, Currency currency);

}  // namespace vlk::sim::transport
