#pragma once
// Footprints and diagonal cell coordinates of the multi-cell buildings, shared by the game-table
// reader, the sprite resolver and the map data.
#include <cstdint>

namespace vlk::world::detail {

// A footprint nibble: 15 stands for 16.
inline int footprint_nibble(unsigned nibble) { return nibble == 15 ? 16 : static_cast<int>(nibble); }
inline int footprint_width(std::uint8_t byte) { return footprint_nibble(byte & 0x0Fu); }
inline int footprint_depth(std::uint8_t byte) { return footprint_nibble(byte >> 4); }

// A cell's coordinates along the map's two diagonals at a level (rows shift by two per level).
// Division truncates toward zero, as the game computes it.
struct Diagonal {
  long long ys;  // the row with the level taken out
  long long u;
  long long v;
};
inline Diagonal diagonal(long long col, long long row, long long level) {
  const long long ys = row - 2 * level;
  const long long u = col + ys - ys / 2;
  return {ys, u, ys - u};
}

}  // namespace vlk::world::detail
