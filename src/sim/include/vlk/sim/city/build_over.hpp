#pragma once
// Building over town buildings and demolishing what stands at the cursor.
//
// Build over places a player building where town buildings stand: it buys them out (purchase
// price and commission from the subsidiary market's figures of the cell, plus a removal price),
// clears them and builds. Demolish removes the player's own building through the building tool,
// buys out and clears a town building, or, with `tweak.demolish_town` in Modern rules, takes away
// a field, a town house or a building nobody owns for the land price plus a removal price.
//
// Every search and dry run works on a trial (`make_trial`), so a refused call leaves the game as
// it was; the bought-out record (`ReplacedBuilding`) with its pricing, booking and clearing is
// shared with the super-project buy-out of the land tool.
#include <cstdint>
#include <optional>
#include <vector>

#include <vlk/sim/city/building_tool.hpp>
#include <vlk/sim/city/buildings.hpp>
#include <vlk/sim/city/city.hpp>
#include <vlk/sim/game_state.hpp>
#include <vlk/sim/rule_options.hpp>
#include <vlk/sim/transport/map_layers.hpp>
#include <vlk/sim/transport/route.hpp>
#include <vlk/sim/transport/trackwork.hpp>

namespace vlk::sim::city {

// Refusal codes beyond the building tool's.
inline constexpr int kBuildTownProtected = -30;  // a player subsidiary or a marked tower on the building
inline constexpr int kBuildTrackCrosses = -32;   // a track crosses the building

// One bought-out town building with its prices (money units of the edition).
struct ReplacedBuilding {
  int x = 0;
  int y = 0;
  int level = 0;
  int sprite = 0;
  int category = -1;  // subsidiary category of the sprite; -1 when none
  std::int32_t purchase = 0;    // value and commission
  std::int32_t commission = 0;  // the part of `purchase` booked as fees
  std::int32_t removal = 0;
  std::vector<transport::Cell> cells;  // every cell of a multi-cell building; empty: (x, y) alone
  bool operator==(const ReplacedBuilding&) const = default;
};

struct ReplaceResult {
  BuildingResult build;                  // the final building step (or the refusal)
  std::vector<ReplacedBuilding> replaced;
  std::int32_t purchase = 0;
  std::int32_t removal = 0;
  std::int32_t total = 0;   // buildings + build + land
  std::int32_t booked = 0;  // what left the cash
  bool operator==(const ReplaceResult&) const = default;
};

enum class DemolishTarget : std::uint8_t { none = 0, own = 1, town = 2, neutral = 3 };

struct DemolishResult {
  DemolishTarget target = DemolishTarget::none;
  int level = -1;
  std::vector<transport::Cell> cells;  // what the demolition covers
  BuildingRequest request{.tool = kToolFactory, .view_level = 3};  // the removal of an own building
  BuildingResult remove;    // the own building's removal (a dry run before `building_demolish` applies)
  ReplacedBuilding bought;  // a town or neutral target
  std::int32_t land = 0;    // the land price of a neutral target
  int code = 0;
  transport::Message message;
  bool refused_cash = false;
  std::int32_t total = 0;
  std::int32_t booked = 0;

  // A cash refusal shows in `refused_cash` alone.
  bool ok() const noexcept { return code == 0 && message.none(); }
  bool operator==(const DemolishResult&) const = default;
};

// Single town buildings that can be bought out.
bool replaceable_sprite(int sprite) noexcept;
// Multi-cell town buildings that can be bought out.
bool replaceable_multi_sprite(int sprite) noexcept;
// Fields and town houses.
bool town_land_sprite(int sprite) noexcept;
// Demolishing town land and buildings nobody owns: Modern construction with tweak.demolish_town.
bool demolish_town_on(const RuleOptions& rules);

// The purchase (value and commission of the cell's figures, x 100), the commission and the
// removal price (the price word of the tool that builds the sprite) of a town building.
ReplacedBuilding price_replaced(const City& city, const GameState& state, transport::Cell c, int level, int sprite);
// Why a single town building cannot be bought: kBuildTownProtected, kBuildTrackCrosses or 0.
int replace_refusal(const City& city, transport::Cell c, int level, int sprite);
// The buyable town building at a map cell with its prices, and its refusal code (0, -30, -32).
std::optional<ReplacedBuilding> town_building(const City& city, const GameState& state, int x, int y, int level,
                                              int& refusal);
// Books a buy-out: commissions as fees, purchases less commission and all removals as
// subsidiary expenses.
void book_bought(GameState& state, const std::vector<ReplacedBuilding>& bought);
// Turns every cell of the buildings into own land (clearing the MA byte of towers); cells off the
// map are skipped with a warning.
void clear_bought(transport::MapLayers& map, const std::vector<ReplacedBuilding>& bought);

// Builds over the town buildings in the request's area; always applied, never free. A refusal
// (a protected building, an invalid site, too little cash, a refused building step) changes
// nothing; `refused_cash` comes with `valid` and the full total.
ReplaceResult building_replace(City& city, GameState& state, const BuildingRequest& req);
// Demolishes what stands at the screen cell; `free` skips the cash test and the booking.
DemolishResult building_demolish(City& city, GameState& state, int x, int ys, int view_level, bool free);
// What `building_demolish` would take away and what it would cost; changes nothing.
DemolishResult demolish_target(const City& city, const GameState& state, int x, int ys, int view_level);

}  // namespace vlk::sim::city
