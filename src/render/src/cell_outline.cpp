#include "cell_outline.hpp"

#include <algorithm>

namespace vlk::render::detail {

namespace {

constexpr std::int32_t kLast = 127;

std::int32_t clamp32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// One corner height of the view: coordinates forced onto the map, mirrored in a rotated view,
// 0 past the end of the layer, the low 6 bits of the byte.
std::int32_t height_at(std::span<const std::uint8_t> heights, std::int32_t x, std::int32_t y, bool rotated) {
  x = std::clamp(x, 0, kLast);
  y = std::clamp(y, 0, kLast);
  const std::size_t i = rotated ? static_cast<std::size_t>(kLast - y) * 128 + static_cast<std::size_t>(128 - x)
                                : static_cast<std::size_t>(y) * 128 + static_cast<std::size_t>(x);
  if (i >= heights.size()) return 0;
  return heights[i] & 0x3F;
}

}  // namespace

CellOutline cell_outline(const MapViewport& view, std::span<const std::uint8_t> heights, Point cell,
                         std::optional<std::int32_t> working_level) {
  const std::int32_t vx = view.rotated ? kLast - cell.x : cell.x;
  const std::int32_t vy = view.rotated ? kLast - cell.y : cell.y;
  std::array<std::int32_t, 4> h{};
  if (working_level) {
    h.fill(std::clamp(*working_level, 0, 15) * 4);
  } else {
    const std::int32_t cap = std::clamp(view.deepest_level, 0, 15) * 4;
    const std::int32_t xs = vx + (vy & 1);
    h = {height_at(heights, xs, vy - 1, view.rotated), height_at(heights, vx, vy, view.rotated),
         height_at(heights, vx + 1, vy, view.rotated), height_at(heights, xs, vy + 1, view.rotated)};
    for (auto& v : h) v = std::min(v, cap);
  }
  const Point a = cell_screen_position(view, vx, vy);
  const std::int64_t ax = a.x;
  const std::int64_t ay = a.y;
  CellOutline d;
  d.corner = {Point{clamp32(ax + 16), clamp32(ay - 4 * h[0])}, Point{clamp32(ax), clamp32(ay + 8 - 4 * h[1])},
              Point{clamp32(ax + 32), clamp32(ay + 8 - 4 * h[2])}, Point{clamp32(ax + 16), clamp32(ay + 16 - 4 * h[3])}};
  if (view.zoom == 2) {
    for (auto& c : d.corner) {
      c.x = clamp32(view.origin.x + (std::int64_t{c.x} - view.origin.x) / 2);
      c.y = clamp32(view.origin.y + (std::int64_t{c.y} - view.origin.y) / 2);
    }
  }
  return d;
}

bool outline_contains(const CellOutline& d, Point p) {
  const auto& [top, left, right, bottom] = d.corner;
  const std::int64_t px = 2 * std::int64_t{p.x} + 1;  // pixel centres in doubled coordinates
  const std::int64_t py = 2 * std::int64_t{p.y} + 1;
  const std::int64_t lx = left.x, ly = left.y, tx = top.x, ty = top.y;
  const std::int64_t rx = right.x, ry = right.y, bx = bottom.x, by = bottom.y;
  if (!(2 * lx <= px && px < 2 * rx)) return false;
  if (px < 2 * tx) {
    if (lx >= tx) return false;
    if (py * (tx - lx) < (px - 2 * lx) * (ty - ly) + 2 * ly * (tx - lx)) return false;
    const std::int64_t dd = bx - lx;
    return py * dd < (px - 2 * lx) * (by - ly) + 2 * ly * dd;
  }
  if (tx >= rx) return false;
  if (py * (rx - tx) < (px - 2 * tx) * (ry - ty) + 2 * ty * (rx - tx)) return false;
  const std::int64_t dd = rx - bx;
  return py * dd < (ry - by) * (px - 2 * bx) + 2 * by * dd;
}

}  // namespace vlk::render::detail
