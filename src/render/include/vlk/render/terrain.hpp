#pragma once
// The ground of the map view: a cell's terrain is two halves cut out of fixed masks chosen by the
// slope of its four corners, coloured from slope-dependent tables, with walls where the cell is
// cut at the cut level or steps down.
#include <array>
#include <cstdint>

#include <vlk/world/game_tables.hpp>

namespace vlk::render {

// Flags that steer the terrain colours.
struct TerrainFlags {
  std::int32_t p7 = 0;   // 0: three corners on one whole level at or above the lowest level
  std::int32_t p8 = 0;   // 2: a water sprite is drawn over the terrain
  std::int32_t p11 = 0;  // 2 when the cut level is 15, 1 for water below full depth
  std::int32_t p12 = 1;  // 0 when some corner was cut
  std::int32_t p13 = 0;  // 1 when the lowest corner lies below level 3
  bool operator==(const TerrainFlags&) const = default;
};

// One half of a cell. Colour codes: 0 not drawn, 7 drawn as 120, 1 and 103 special surfaces;
// walls 1 -> 31 and 17 -> 103; anything else a palette index.
struct TerrainHalf {
  std::uint16_t shape = 0;  // mask 0..8
  std::int32_t top = 0;     // frame-buffer row of the mask's first row
  std::int32_t rows = 0;    // surface rows
  std::int32_t wall = 0;    // wall rows under the surface
  std::int32_t surface_colour = 0;
  std::int32_t wall_colour = 0;
  bool operator==(const TerrainHalf&) const = default;
};

struct TerrainShape {
  bool visible = false;
  std::array<TerrainHalf, 2> halves{};  // left, right
  std::int32_t flag = 0;                // the grid value for terrain_surface_pixel
};

// A half at half size.
struct HalfTerrain {
  std::int32_t x = 0;
  std::int32_t top = 0;
  std::int32_t rows = 0;
  std::int32_t wall = 0;
  bool operator==(const HalfTerrain&) const = default;
};

// The shape and colours of a cell's terrain from its corners (top, left, right, bottom, in
// quarter levels, already cut at the cut level); `y` is the anchor row.
TerrainShape terrain_shape(const world::ViewTables& t, const std::array<std::int32_t, 4>& corners,
                           const TerrainFlags& flags, bool water3, std::uint16_t mesh, std::int32_t y);
// A full-size half as drawn at half size from (hx, hy).
HalfTerrain half_terrain(const world::ViewTables& t, const TerrainHalf& half, std::int32_t top_corner, std::int32_t hx,
                         std::int32_t hy, bool right);
// Which halves (left, right) of a half-size cell starting at column hx are drawn for the clip
// columns x0 <= x < x1: with pixel clip each half that reaches into them; without, whole halves
// that start inside (only the right half when the cell starts left of x0).
std::array<bool, 2> half_sides(std::int32_t hx, std::int32_t x0, std::int32_t x1, bool pixel_clip);
// The colour of a non-zero mask value for a surface colour code and grid flag.
std::uint8_t terrain_surface_pixel(std::uint8_t mask_value, std::int32_t colour, std::int32_t flag);
// The palette index of a wall colour code.
std::uint8_t wall_index(std::int32_t colour);

}  // namespace vlk::render
