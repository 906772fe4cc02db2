#pragma once
// Which map cell lies under a canvas point of the isometric map view. Cells on hills are drawn
// higher up, so the point is tested against each cell's raised diamond, front to back; tools that
// build on a working level test against a flat plane at that level instead.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include <vlk/render/framebuffer.hpp>
#include <vlk/render/map_renderer.hpp>

namespace vlk::render {

// A cell's outline on the canvas: the corners top, left, right, bottom.
struct Diamond {
  std::array<Point, 4> corner{};
  bool operator==(const Diamond&) const = default;
};

struct Pick {
  Point cell{};                            // the map cell
  std::array<std::int32_t, 4> corners{};  // its corner heights used (top, left, right, bottom), height units
  bool operator==(const Pick&) const = default;
};

// The corner heights (top, left, right, bottom; low 6 bits of the height map, 4 units a level) of
// view cell (x, y). Coordinates are forced into 0..127; a rotated view reads the mirrored vertex
// one byte further on, as the map view draws it; reads beyond the height map give 0.
std::array<std::int32_t, 4> view_corner_heights(std::span<const std::uint8_t> heights, std::int32_t x, std::int32_t y,
                                                bool rotated);
// The diamond of a map cell as the view draws it: at its corner heights cut at the deepest level,
// or flat at the working level (forced into 0..15).
Diamond cell_diamond(const MapViewport& view, std::span<const std::uint8_t> heights, Point cell,
                     std::optional<std::int32_t> working_level);
// Whether the pixel's centre lies inside: on or below the upper edges, strictly above the lower
// ones, between the left corner (inclusive) and the right corner (exclusive).
bool diamond_contains(const Diamond& diamond, Point p);
// The pixels of row y that `diamond_contains` holds, as at most two runs [begin, end) of x
// (either may be empty), found without testing every pixel. Only for diamonds with every corner
// and y below 2^28 in size: `found` is false for larger ones, whose pixels must be tested.
struct DiamondRow {
  bool found = false;
  std::array<std::pair<std::int32_t, std::int32_t>, 2> runs{};
};
DiamondRow diamond_row(const Diamond& diamond, std::int32_t y);
// The front-most cell of the view whose diamond contains the point; nothing outside the redraw
// rectangle or with a height map shorter than 128 x 128.
std::optional<Pick> pick_cell(const MapViewport& view, std::span<const std::uint8_t> heights, Point p,
                              std::optional<std::int32_t> working_level);

}  // namespace vlk::render
