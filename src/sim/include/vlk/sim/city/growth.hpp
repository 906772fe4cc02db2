#pragma once
// Town growth: the town grows where the player's stations and bus stops bring people. Each of the
// 100 stop sites (stations 0..59, bus stops 60..99) collects a growth budget in its units-moved
// statistic; every call of the growth tick (four a game hour) visits one site, which may lay a
// passage, build or raise a town building, start a business building or a tower, or, without
// budget, let the town decline around it. Every draw goes through the city's `rr`, every map
// access through the city's map accessors.
#include <cstdint>

#include <vlk/sim/city/city.hpp>
#include <vlk/sim/game_state.hpp>

namespace vlk::sim::city {

inline constexpr int kGrowthSites = 100;

// Data-segment offsets of the growth tables (city windows).
inline constexpr unsigned kGrowthTypes = 14736;    // 8 bytes
inline constexpr unsigned kGrowthChances = 14744;  // 8 x 8 signed bytes, row n, column j
inline constexpr unsigned kTowerHeights = 510;     // byte at 510 + 9 k, k = 0..7

// Sprites of town growth.
inline constexpr std::uint8_t kDeclined = 179;  // ground a decline leaves
inline constexpr std::uint8_t kStageTwo = 188;  // a town building ready to become a tower or a business
inline constexpr std::uint8_t kStageOne = 189;  // a town building that grows into 188
inline constexpr std::uint8_t kPassageGround = 54;
inline constexpr std::uint8_t kPassage = 48;  // track sprite of a passage

// One growth call: steps the growth index and visits the site it lands on (or none).
void town_growth_tick(City& city, GameState& state);
// One visit of site k (0..99).
void town_growth_site(City& city, GameState& state, int site);
// Whether a town building may rise into the cell's level: 0 for not free, else a positive value.
int growth_cell_free(const City& city, int x, int y, int level, unsigned flags);
// The building type chosen for a growth value n (clamped to 0..7); -1 when no draw chose one.
int choose_type(City& city, GameState& state, int n);
// Units of building material a growth type takes.
int material_cost(int type) noexcept;
// 0 when material for the type lies within reach (and is taken), -1 when it does not.
int material_check(City& city, int x, int y, int level, int type);
// Starts a town tower of a drawn height when the levels above are free.
void tower_start(City& city, GameState& state, int x, int y, int level, int land_class);
// Removes a town tower; the player's towers stay.
void tower_remove(City& city, int x, int y, int level);

}  // namespace vlk::sim::city
