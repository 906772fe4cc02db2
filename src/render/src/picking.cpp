#include <vlk/render/picking.hpp>

#include <algorithm>
#include <limits>

namespace vlk::render {
namespace {

constexpr std::size_t kHeightBytes = 128 * 128;

std::int32_t clamp32(std::int64_t v) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::int32_t height_at(std::span<const std::uint8_t> heights, std::int32_t x, std::int32_t y, bool rotated) {
  const auto cx = static_cast<std::size_t>(std::clamp(x, 0, 127));
  const auto cy = static_cast<std::size_t>(std::clamp(y, 0, 127));
  const std::size_t i = rotated ? (127 - cy) * 128 + (128 - cx) : cy * 128 + cx;
  return i < heights.size() ? heights[i] & 63 : 0;
}

std::array<std::int32_t, 4> pick_corners(const MapViewport& view, std::span<const std::uint8_t> heights, std::int32_t x,
                                         std::int32_t y, std::optional<std::int32_t> working_level) {
  if (working_level) {
    const std::int32_t h = std::clamp(*working_level, 0, 15) * 4;
    return {h, h, h, h};
  }
  std::array<std::int32_t, 4> c = view_corner_heights(heights, x, y, view.rotated);
  const std::int32_t cap = std::clamp(view.deepest_level, 0, 15) * 4;
  for (std::int32_t& v : c) v = std::min(v, cap);
  return c;
}

// The diamond of view cell (x, y) with the given corner heights.
Diamond view_diamond(const MapViewport& view, std::int32_t x, std::int32_t y, const std::array<std::int32_t, 4>& h) {
  const Point a = cell_screen_position(view, x, y);
  const std::int64_t ax = a.x;
  const std::int64_t ay = a.y;
  const std::array<std::array<std::int64_t, 2>, 4> full{{{ax + 16, ay - 4 * h[0]},
                                                         {ax, ay + 8 - 4 * h[1]},
                                                         {ax + 32, ay + 8 - 4 * h[2]},
                                                         {ax + 16, ay + 16 - 4 * h[3]}}};
  Diamond d;
  for (std::size_t i = 0; i < 4; ++i) {
    std::int64_t cx = full[i][0];
    std::int64_t cy = full[i][1];
    if (view.zoom == 2) {
      cx = view.origin.x + (cx - view.origin.x) / 2;
      cy = view.origin.y + (cy - view.origin.y) / 2;
    }
    d.corner[i] = {clamp32(cx), clamp32(cy)};
  }
  return d;
}

}  // namespace

std::array<std::int32_t, 4> view_corner_heights(std::span<const std::uint8_t> heights, std::int32_t x, std::int32_t y,
                                                bool rotated) {
  // Odd rows are shifted half a cell to the right: their upper and lower neighbours start one
  // column further on.
  const std::int32_t xs = clamp32(std::int64_t{x} + (y & 1));
  return {height_at(heights, xs, clamp32(std::int64_t{y} - 1), rotated), height_at(heights, x, y, rotated),
          height_at(heights, clamp32(std::int64_t{x} + 1), y, rotated),
          height_at(heights, xs, clamp32(std::int64_t{y} + 1), rotated)};
}

Diamond cell_diamond(const MapViewport& view, std::span<const std::uint8_t> heights, Point cell,
                     std::optional<std::int32_t> working_level) {
  const std::int32_t x = view.rotated ? clamp32(127 - std::int64_t{cell.x}) : cell.x;
  const std::int32_t y = view.rotated ? clamp32(127 - std::int64_t{cell.y}) : cell.y;
  return view_diamond(view, x, y, pick_corners(view, heights, x, y, working_level));
}

bool diamond_contains(const Diamond& diamond, Point p) {
  // Doubled coordinates test the pixel's centre. The products can exceed 64 bits only for
  // diamonds far outside any canvas; 128 bits keep those exact too.
  using Wide = __int128;
  const auto& [top, left, right, bottom] = diamond.corner;
  const Wide X = Wide{2} * p.x + 1;
  const Wide Y = Wide{2} * p.y + 1;
  if (X < Wide{2} * left.x || X >= Wide{2} * right.x) return false;
  if (X < Wide{2} * top.x) {
    if (left.x >= top.x) return false;
    const Wide dx = Wide{top.x} - left.x;
    if (Y * dx < (X - Wide{2} * left.x) * (Wide{top.y} - left.y) + Wide{2} * left.y * dx) return false;
    const Wide d = Wide{bottom.x} - left.x;
    return Y * d < (X - Wide{2} * left.x) * (Wide{bottom.y} - left.y) + Wide{2} * left.y * d;
  }
  if (top.x >= right.x) return false;
  const Wide dx = Wide{right.x} - top.x;
  if (Y * dx < (X - Wide{2} * top.x) * (Wide{right.y} - top.y) + Wide{2} * top.y * dx) return false;
  const Wide d = Wide{right.x} - bottom.x;
  return Y * d < (Wide{right.y} - bottom.y) * (X - Wide{2} * bottom.x) + Wide{2} * bottom.y * d;
}

namespace {

std::int64_t floor_div64(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
std::int64_t ceil_div64(std::int64_t a, std::int64_t b) { return -floor_div64(-a, b); }

// The odd numbers u = 2k + 1 with u * s <= K (`strict` false) or u * s > K (`strict` true), as
// the range [lo, hi] of k, for k within [lo, hi] given.
void limit_odd(std::int64_t s, std::int64_t K, bool strict, std::int64_t& lo, std::int64_t& hi) {
  if (s == 0) {
    if (strict ? !(0 > K) : !(0 <= K)) hi = lo - 1;
    return;
  }
  // Bound on u, then on k = (u - 1) / 2.
  if (!strict) {
    if (s > 0) {
      hi = std::min(hi, floor_div64(floor_div64(K, s) - 1, 2));  // u <= floor(K / s)
    } else {
      lo = std::max(lo, ceil_div64(ceil_div64(K, s) - 1, 2));  // u >= ceil(K / s)
    }
  } else {
    if (s > 0) {
      lo = std::max(lo, ceil_div64(floor_div64(K, s), 2));  // u >= floor(K / s) + 1
    } else {
      hi = std::min(hi, floor_div64(ceil_div64(K, s) - 2, 2));  // u <= ceil(K / s) - 1
    }
  }
}

bool small_coordinate(std::int64_t v) { return v > -(std::int64_t{1} << 28) && v < (std::int64_t{1} << 28); }

}  // namespace

DiamondRow diamond_row(const Diamond& diamond, std::int32_t y) {
  DiamondRow row;
  bool small = small_coordinate(y);
  for (const Point& c : diamond.corner) small = small && small_coordinate(c.x) && small_coordinate(c.y);
  if (!small) return row;
  row.found = true;
  const auto& [top, left, right, bottom] = diamond.corner;
  const std::int64_t Y = 2 * std::int64_t{y} + 1;
  // Left of the top corner: x in [left.x, min(top.x, right.x)), below the upper-left edge and
  // above the lower-left one. With k = x - left.x the pixel's doubled x less 2 left.x is 2k + 1.
  if (left.x < top.x) {
    std::int64_t lo = 0;
    std::int64_t hi = std::int64_t{std::min(top.x, right.x)} - left.x - 1;
    const std::int64_t dx = std::int64_t{top.x} - left.x;
    limit_odd(std::int64_t{top.y} - left.y, (Y - 2 * std::int64_t{left.y}) * dx, false, lo, hi);
    const std::int64_t d = std::int64_t{bottom.x} - left.x;
    limit_odd(std::int64_t{bottom.y} - left.y, (Y - 2 * std::int64_t{left.y}) * d, true, lo, hi);
    if (lo <= hi) row.runs[0] = {static_cast<std::int32_t>(left.x + lo), static_cast<std::int32_t>(left.x + hi + 1)};
  }
  // From the top corner on: x in [max(top.x, left.x), right.x).
  if (top.x < right.x) {
    const std::int64_t from = std::max(top.x, left.x);
    // k = x - top.x for the upper-right edge.
    std::int64_t lo = from - top.x;
    std::int64_t hi = std::int64_t{right.x} - top.x - 1;
    const std::int64_t dx = std::int64_t{right.x} - top.x;
    limit_odd(std::int64_t{right.y} - top.y, (Y - 2 * std::int64_t{top.y}) * dx, false, lo, hi);
    // k' = x - bottom.x for the lower-right edge.
    std::int64_t lo2 = lo + top.x - bottom.x;
    std::int64_t hi2 = hi + top.x - bottom.x;
    const std::int64_t d = std::int64_t{right.x} - bottom.x;
    limit_odd(std::int64_t{right.y} - bottom.y, (Y - 2 * std::int64_t{bottom.y}) * d, true, lo2, hi2);
    if (lo2 <= hi2) {
      row.runs[1] = {static_cast<std::int32_t>(bottom.x + lo2), static_cast<std::int32_t>(bottom.x + hi2 + 1)};
    }
  }
  return row;
}

std::optional<Pick> pick_cell(const MapViewport& view, std::span<const std::uint8_t> heights, Point p,
                              std::optional<std::int32_t> working_level) {
  if (!view.redraw.contains(p) || heights.size() < kHeightBytes) return std::nullopt;
  const CellRange r = redraw_cells(view);
  const std::int32_t x0 = std::max(0, r.x0);
  const std::int32_t x1 = std::min(r.x1, 127);
  const std::int32_t y0 = std::max(0, r.y0);
  const std::int32_t y1 = std::min(r.y1, 127);
  // Lower rows are drawn in front: they are tried first.
  for (std::int32_t y = y1 - 1; y >= y0; --y) {
    for (std::int32_t x = x0; x < x1; ++x) {
      const std::array<std::int32_t, 4> c = pick_corners(view, heights, x, y, working_level);
      if (!diamond_contains(view_diamond(view, x, y, c), p)) continue;
      const Point cell = view.rotated ? Point{127 - x, 127 - y} : Point{x, y};
      return Pick{cell, c};
    }
  }
  return std::nullopt;
}

}  // namespace vlk::render
