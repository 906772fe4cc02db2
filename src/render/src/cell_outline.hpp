#pragma once
// The screen outline of a map cell (its raised diamond) and the pixel-centre test against it, as
// the overlays and the construction ghosts need them. They follow the picking rules: corner
// heights from the height layer capped at the cut level (or a flat working level), a rotated view
// mirroring the cell, and the half-size view pulling every corner towards the view's origin.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include <vlk/render/framebuffer.hpp>
#include <vlk/render/map_renderer.hpp>

namespace vlk::render::detail {

// Corners in the order top, left, right, bottom.
struct CellOutline {
  std::array<Point, 4> corner{};
};

CellOutline cell_outline(const MapViewport& view, std::span<const std::uint8_t> heights, Point cell,
                         std::optional<std::int32_t> working_level);
// Whether the pixel's centre lies inside: on or below the upper edges, strictly above the lower.
bool outline_contains(const CellOutline& d, Point p);

}  // namespace vlk::render::detail
