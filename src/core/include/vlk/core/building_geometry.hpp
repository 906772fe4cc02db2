#pragma once
// Geometry of the multi-cell buildings, shared by the map reader, the sprite resolver and the
// simulation: how a footprint byte gives a building's extent, a cell's coordinates along the
// map's two diagonals, and the piece-layer entry that lets a building stand off its grid.
//
// The map is staggered: a step in direction 5 (down and to the right) adds one to u, a step in
// direction 3 (down and to the left) adds one to v. A footprint byte holds the extent along
// direction 5 (u) in its low nibble and the extent along direction 3 (v) in its high nibble; every
// caller asks `footprint_extent`, so that the order is decided in one place.
#include <cstdint>

namespace vlk::core::pieces {

// A footprint nibble: 15 stands for 16.
constexpr int footprint_nibble(unsigned nibble) noexcept {
  return (nibble & 15u) == 15u ? 16 : static_cast<int>(nibble & 15u);
}

struct Extent {
  int u = 0;  // cells along direction 5 (the low nibble)
  int v = 0;  // cells along direction 3 (the high nibble)
  constexpr bool operator==(const Extent&) const = default;
};

constexpr Extent footprint_extent(std::uint8_t byte) noexcept {
  return {footprint_nibble(byte & 0x0Fu), footprint_nibble(static_cast<unsigned>(byte) >> 4)};
}

// The remainder of a / m in 0..m-1 (also for a negative a); 0 for a modulus of 0 or below.
constexpr long long floor_mod(long long a, long long m) noexcept {
  if (m <= 0) return 0;
  const long long r = a % m;
  return r < 0 ? r + m : r;
}

// A screen cell's coordinates along the two diagonals. `ys` is the map row with the level taken
// out (row - 2 x level); division truncates toward zero, as the game computes it.
struct Diagonal {
  long long u = 0;
  long long v = 0;
  constexpr bool operator==(const Diagonal&) const = default;
};

constexpr Diagonal diagonal(long long x, long long ys) noexcept {
  const long long u = x + ys - ys / 2;
  return {u, ys - u};
}

// The piece-layer entry of an offset (a along u, b along v) on a level: 0 on the grid, else the
// marker bit, the level and both offsets, four bits each.
constexpr std::uint16_t make_entry(int level, long long a, long long b) noexcept {
  if (a == 0 && b == 0) return 0;
  return static_cast<std::uint16_t>(0x8000u | (static_cast<unsigned>(level) & 15u) << 8 |
                                    (static_cast<unsigned>(b) & 15u) << 4 | (static_cast<unsigned>(a) & 15u));
}

// The entry every cell of a building gets when its anchor stands at screen cell (x, ys) on
// `level`, with the building's extents k along u and r along v: how far the anchor lies off the
// building's grid. The map reader's rule cell steps back by the same offsets.
constexpr std::uint16_t anchor_entry(long long x, long long ys, int level, int k, int r) noexcept {
  const Diagonal d = diagonal(x, ys);
  return make_entry(level, floor_mod(d.u, k), floor_mod(d.v, r));
}

}  // namespace vlk::core::pieces
