#pragma once
// The building tool: places and removes the player's buildings (factories, amusement parks,
// hotels, stores, leisure buildings, parks and woods, monuments, apartments, office towers, the
// airport and ports). One call validates a request, prices it and, when asked to apply, pays,
// takes building material, keeps the subsidiary table, the port and airport counts, the ships and
// the planes, and writes the map.
//
// Three modes: a dry run (`apply` false) validates and prices and changes nothing but the stored
// tool area; a normal run (`apply`, not `free`) tests the cash, pays and takes material; a free
// run (`apply` and `free`) does neither. Every refusal is decided before any money is booked or
// material taken, so a refused call leaves cash, counts, ships, planes and map as they were.
#include <cstdint>
#include <vector>

#include <vlk/sim/city/buildings.hpp>
#include <vlk/sim/city/city.hpp>
#include <vlk/sim/game_state.hpp>
#include <vlk/sim/rule_options.hpp>
#include <vlk/sim/transport/trackwork.hpp>

namespace vlk::sim::city {

// Refusal codes of `BuildingResult::code` (the messages are `building_message`'s).
inline constexpr int kBuildNoWaterSite = -1;         // water building without level, water or shore
inline constexpr int kBuildSubsidiaryRefused = -3;   // the subsidiary table refused the removal
inline constexpr int kBuildNotFree = -4;             // level 2 or below, area or tower cell not free
inline constexpr int kBuildNoGround = -6;            // no ground level for a land building
inline constexpr int kBuildNothing = -7;             // no building, or nothing matching to remove
inline constexpr int kBuildNoSubsidiary = -9;        // no subsidiary entry to remove
inline constexpr int kBuildNoSkiSlope = -10;         // the ground is no ski slope
inline constexpr int kBuildSubsidiariesFull = -11;   // the subsidiary table is full
inline constexpr int kBuildSkiMismatch = -12;        // the ski slope's cells do not match for removal
inline constexpr int kBuildSkiNotFree = -13;         // the ski slope's cells are not free
inline constexpr int kBuildAirportBuilt = -14;       // an airport stands already
inline constexpr int kBuildPortsFull = -15;          // five ports stand already
inline constexpr int kBuildNoAirport = -16;          // no airport that may be removed
inline constexpr int kBuildNoPort = -17;             // no port to remove
inline constexpr int kBuildStoreyBlocked = -20;      // a storey of a tower is blocked
inline constexpr int kBuildReserved = -33;           // another reservation covers the site
inline constexpr int kBuildNotOwnLand = -34;         // a reserved cell is not own land or off the map
inline constexpr int kBuildNotReservable = -35;      // not a reservable kind, or a remove request
inline constexpr int kBuildCellTestFailed = -80;     // the cell-free test failed outright

// Refusals that set only a message.
inline constexpr transport::Message kBuildCatalogueNearlyFull{35, 209};
inline constexpr transport::Message kBuildNoMaterial{20, 37};

// Price words, material words and tool limits of the building tables.
inline constexpr int kLastPriceIndex = 81;
inline constexpr int kMaterialRadius = 32;
// Requests whose x or ys lies farther off than this find no level: keeps the cell arithmetic of
// the pickers and of the footprints far from the ends of int.
inline constexpr int kRequestCoordinateLimit = 1024;
constexpr bool near_map(const BuildingRequest& req) noexcept {
  const auto in = [](int v) { return v >= -kRequestCoordinateLimit && v <= kRequestCoordinateLimit; };
  return in(req.x) && in(req.ys);
}

enum class BuildingEffectKind : std::uint8_t { ship_add = 0, ships_remove = 1, planes_place = 2, planes_remove = 3 };

// What the tool did to ships and planes.
struct BuildingEffect {
  BuildingEffectKind kind = BuildingEffectKind::ship_add;
  int x = 0;
  int y = 0;
  int dir = -1;
  bool operator==(const BuildingEffect&) const = default;
};

struct BuildingResult {
  int code = 0;                // 0, or a refusal code above
  transport::Message message;  // the game's message to show; none when `a` is 0
  bool refused_cash = false;   // the player cannot pay
  int id = -1;
  BuildingClass cls = BuildingClass::none;
  int level = -1;
  int x = 0;  // the anchor cell in map coordinates
  int y = 0;
  int side = -1;  // the shore a water building faces (0..3), or the template a removal matched
  std::int32_t build = 0;
  std::int32_t land = 0;
  int materials = 0;  // building-material units the building needs
  std::int32_t booked = 0;
  int subsidiary = -1;     // the subsidiary entry created
  std::vector<int> news;   // news numbers to fire (the command layer skips them for free commands)
  std::vector<BuildingEffect> effects;
  bool valid = false;    // validation passed: the prices mean something
  bool clicked = false;  // past the cash and catalogue tests of an applied call

  bool ok() const noexcept { return code == 0 && message.none() && !refused_cash; }
  bool operator==(const BuildingResult&) const = default;
};

// Validates, prices and (with `apply`) carries out a request. Never throws for any request.
BuildingResult building_tool(City& city, GameState& state, const BuildingRequest& req, bool free, bool apply);

// The message of a refusal code; none for codes without one.
transport::Message building_message(int code) noexcept;

// Price word i of the tool table: the city state's `building_prices` once any of them is set,
// else the program file's word; 0 (logged) for an index outside 0..81.
int price_word(const City& city, int index);
// The building-material units of price index i (0 for an index outside 0..81).
int material_units(const City& city, int index);
// The average price of the tool's variants in money units before the divisor.
std::int32_t tool_selection_price(const City& city, int tool);
// Whether choosing the tool should bring the low-cash warning.
bool low_cash_warning_due(const City& city, const GameState& state, int tool);
// More ports or ships than the game allows without `tweak.more_ports`.
bool ports_over_limit(const City& city, const GameState& state);
// More than one airport.
bool airports_over_limit(const City& city);
// Parks and woods that `tweak.green_without_material` builds without material.
bool material_free(const RuleOptions& rules, int tool, int id);

}  // namespace vlk::sim::city
