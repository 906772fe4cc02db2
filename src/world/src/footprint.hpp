#pragma once
// Footprints and diagonal cell coordinates of the multi-cell buildings for the game-table reader,
// the sprite resolver and the map data; the nibble order and the diagonals are the core's.
#include <cstdint>

#include <vlk/core/building_geometry.hpp>

namespace vlk::world::detail {

// The extent along direction 5, down-right (low nibble), and along direction 3, down-left (high nibble).
inline int footprint_width(std::uint8_t byte) { return core::pieces::footprint_extent(byte).u; }
inline int footprint_depth(std::uint8_t byte) { return core::pieces::footprint_extent(byte).v; }

// A map cell's coordinates along the two diagonals at a level (rows shift by two per level).
struct Diagonal {
  long long ys;  // the row with the level taken out
  long long u;
  long long v;
};
inline Diagonal diagonal(long long col, long long row, long long level) {
  const long long ys = row - 2 * level;
  const auto d = core::pieces::diagonal(col, ys);
  return {ys, d.u, d.v};
}

}  // namespace vlk::world::detail
