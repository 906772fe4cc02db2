#pragma once
// The city's slow hourly jobs: tower storeys, stage cells, factory production and the statistics
// of the 256 city blocks of 8 x 8 cells (the network's city block inputs, which feed passenger
// demand and land prices), with the land class of each cell; and the rebuild of all of it after
// a load.
#include <array>
#include <cstdint>
#include <span>

#include <vlk/sim/city/city.hpp>
#include <vlk/sim/game_state.hpp>
#include <vlk/sim/transport/map_layers.hpp>
#include <vlk/sim/transport/network.hpp>
#include <vlk/sim/transport/tables.hpp>

namespace vlk::sim::city {

// Data-segment offsets of the tables the jobs read.
inline constexpr unsigned kBlockWeights = 14428;  // 256 bytes, one per cell sprite
inline constexpr unsigned kSpriteKinds = 7218;    // 256 bytes, one per cell sprite
inline constexpr unsigned kTrackKindsDs = 7474;   // 256 bytes, one per track sprite

// The cell the scans visit at step i (0..16383); every cell once over a full cycle.
transport::Cell scan_cell(unsigned i) noexcept;

void tower_storeys_hourly(City& city);
void stage_odd_hour(City& city);
void factory_production(City& city, GameState& state);

// The six sums of block b (0..255; six zeros above) with the given 256 weights.
std::array<unsigned, 6> block_sums(const transport::MapLayers& map, std::span<const std::uint8_t> weights,
                                   unsigned block);
void block_update(City& city, int block);
int landclass_sum(const City& city, int x, int y);
void landclass_update(City& city, int block);
void track_stats(City& city, GameState& state);
void city_block_update_hourly(City& city, GameState& state);
void rebuild_on_load(City& city, GameState& state);

}  // namespace vlk::sim::city

namespace vlk::sim::transport {

// The block inputs of a map without a city (weights from the transport tables).
CityInputs rebuild_city_blocks(const MapLayers& map, const Tables& tables);

}  // namespace vlk::sim::transport
