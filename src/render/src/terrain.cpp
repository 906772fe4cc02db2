/*
 * Works out how one map cell's ground is drawn, from its four corner heights, a few flags and
 * lookup tables. terrain_shape splits the cell into a left and a right half, each with a mask
 * shape, a wall height and colour codes; half_terrain and half_sides then place and clip such
 * halves for half-size drawing. terrain_surface_pixel and wall_index turn the codes into pixel
 * values, the first also using the flag that terrain_shape sets.
 */
#include <vlk/render/terrain.hpp>

#include <algorithm>

namespace vlk::render {

// Corners run top, left, right, bottom. Heights must not be negative, because differs_alone uses
// -1 for "none seen yet". A cell that is not drawn comes back early as a default shape.
TerrainShape terrain_shape(const world::ViewTables& t, const std::array<std::int32_t, 4>& c, const TerrainFlags& f,
                           bool water3, std::uint16_t mesh, std::int32_t y) {
  TerrainShape shape;
  const std::int32_t lo = *std::min_element(c.begin(), c.end());
  const std::int32_t hi = *std::max_element(c.begin(), c.end());
  if (water3 && hi <= 11) return shape;
  if (hi - lo > 4) return shape;
  std::array<std::int32_t, 4> d{};
  // After the spread check each d is 0 to 4, so 5 * side + d[0] is a distinct index from 0 to 24.
  for (std::size_t i = 0; i < 4; ++i) d[i] = c[i] - lo;
  const auto at = [](auto& table, std::int32_t i) { return table[static_cast<std::size_t>(i)]; };
  for (std::size_t h = 0; h < 2; ++h) {
    const std::int32_t side = h == 0 ? d[1] : d[2];
    // The renderer refuses tables with shapes above 8; other callers get them clamped.
    const auto s = static_cast<std::uint16_t>(std::min<int>(at(t.slope_shape, 5 * side + d[0]), 8));
    TerrainHalf& half = shape.halves[h];
    half.shape = s;
    half.top = y - at(t.shape_y, s) - 4 * c[0];
    half.rows = at(t.shape_height, s);
    const std::int32_t side_wall = h == 0 ? at(t.wall_left, d[1]) : at(t.wall_right, d[2]);
    half.wall = std::max<std::int32_t>(at(t.wall_bottom, d[3]), side_wall) + 4 * (hi - lo) - 16 - half.rows;
  }
  // With p8 zero and p7 either 0 or 1 this is 1, or 7 when p12 is zero too: p7 = 1 and p12 = 0
  // give 1 + 6.
  const std::int32_t u = (f.p8 != 0 ? 0 : f.p7 + (f.p12 == 0 ? 6 : 0)) + (f.p7 == 0 ? 1 : 0);
  const std::int32_t sum = c[0] + c[1] + c[2] + c[3];
  const std::int32_t shade = sum <= 31 ? 3 : (sum <= 159 ? 2 : 0);
  const auto slope = [&](std::int32_t i) {
    const std::int32_t index = std::clamp<std::int32_t>(at(t.slope_colour_index, i), 0, 16);
    return static_cast<std::int32_t>(at(t.slope_colours, 17 * shade + index));
  };
  // Left surface, right surface, left wall, right wall.
  std::array<std::int32_t, 4> colour{u, u, u, u};
  const auto differs_alone = [&](std::size_t j) {
    std::int32_t other = -1;
    for (std::size_t i = 0; i < 4; ++i) {
      if (i == j) continue;
      if (other < 0) other = c[i];
      if (c[i] != other) return false;
    }
    return c[j] != other;
  };
  if (lo == hi) {
    // All four equal: the base colour everywhere.
  } else if (differs_alone(3)) {
    const std::int32_t s = slope(40 + 9 * d[3] - d[1] + d[2]);
    colour = {u, u, s, s};
  } else if (differs_alone(2)) {
    const std::int32_t s = slope(40 + 9 * (d[3] - d[0]) + d[2]);
    colour = {u, s, u, s};
  } else if (differs_alone(1)) {
    const std::int32_t s = slope(40 + 9 * (d[3] - d[0]) - d[1]);
    colour = {s, u, s, u};
  } else if (differs_alone(0)) {
    const std::int32_t s = slope(40 - 9 * d[0] + d[2] - d[1]);
    colour = {s, s, u, u};
  } else {
    // The weights 9 and 1 pack two differences, each from -4 to 4, into one index from 0 to 80,
    // with 40 for level.
    const std::int32_t s = slope(40 + 9 * (d[3] - d[0]) - d[1] + d[2]);
    colour = {s, s, s, s};
  }
  if (f.p13 == 1) {
    std::array<bool, 4> marked{};
    const auto low = static_cast<int>(std::count_if(c.begin(), c.end(), [](std::int32_t v) { return v < 12; }));
    if (f.p11 == 1 || low >= 2) {
      marked = {true, true, true, true};
    } else if (low == 1) {
      // A single low corner marks the same two faces that a lone differing corner shades above.
      if (c[0] < 12) marked = {true, true, false, false};
      if (c[1] < 12) marked = {true, false, true, false};
      if (c[2] < 12) marked = {false, true, false, true};
      if (c[3] < 12) marked = {false, false, true, true};
    }
    for (std::size_t i = 0; i < 4; ++i) {
      if (marked[i]) colour[i] = f.p8 == 0 ? 103 : 0;
    }
  }
  shape.halves[0].surface_colour = colour[0];
  shape.halves[1].surface_colour = colour[1];
  shape.halves[0].wall_colour = colour[2];
  shape.halves[1].wall_colour = colour[3];
  // Colour 103 on one face sets the flag to 1 even when mesh is 0, so mask value 2 is drawn apart
  // on the other faces as well.
  shape.flag = std::find(colour.begin(), colour.end(), 103) != colour.end() ? 1 : mesh;
  shape.visible = true;
  return shape;
}

HalfTerrain half_terrain(const world::ViewTables& t, const TerrainHalf& half, std::int32_t top_corner, std::int32_t hx,
                         std::int32_t hy, bool right) {
  HalfTerrain h;
  h.x = hx + (right ? 8 : 0);
  h.top = hy - t.half_shape_y[std::min<std::size_t>(half.shape, 8)] - 2 * top_corner + 9;
  h.rows = (half.rows + 1) / 2;
  h.wall = (half.wall + 1) / 2;
  return h;
}

std::array<bool, 2> half_sides(std::int32_t hx, std::int32_t x0, std::int32_t x1, bool pixel_clip) {
  // Each half is 8 columns wide. Pixel clip accepts a half that overlaps the range; otherwise
  // halves are drawn whole, so hx 185 with x1 200, which ends at column 200, loses its right half.
  if (pixel_clip) return {hx <= x1 - 1 && hx + 7 >= x0, hx + 15 >= x0 && hx + 7 < x1 - 1};
  if (hx < x0) return {false, hx + 15 >= x0};
  if (hx + 15 < x1) return {true, true};
  return {hx < x1, false};
}

std::uint8_t terrain_surface_pixel(std::uint8_t v, std::int32_t colour, std::int32_t flag) {
  if (colour == 1) return v == 2 && flag != 0 ? 30 : 31;
  if (colour == 103) return v == 2 ? 107 : 103;
  if (v == 2 && (flag == 1 || flag == 4)) return 119;
  return static_cast<std::uint8_t>(colour);
}

std::uint8_t wall_index(std::int32_t colour) {
  switch (colour) {
    case 7:
      return 120;
    case 1:
      return 31;
    case 17:
      return 103;
    default:
      return static_cast<std::uint8_t>(colour);
  }
}

}  // namespace vlk::render
