/*
 * Converts between staggered map cells and canvas pixels for the map tools, and works out which
 * straight run a drag means. Cells move through a flat pixel plane in which one row is 8 pixels
 * and one column 32, so directions and distances can be compared there without a viewport.
 * Outlines are built from diamond corners, reduced to pixels covered an odd number of times, then
 * magnified and clipped last, because the paint region is tested in canvas coordinates. A
 * ScreenCell row is six less than the map row used for picking and diamonds.
 */
#include <vlk/app/tools/tool_geometry.hpp>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

#include <vlk/app/tools/ghost.hpp>
#include <vlk/app/windows/window_context.hpp>
#include <vlk/render/magnifier.hpp>
#include <vlk/render/picking.hpp>

namespace vlk::app::tools {
namespace {

using render::Point;
using render::Rect;

constexpr std::int32_t kMapSize = 128;
constexpr std::int32_t kSteep = 150;
constexpr std::int32_t kFlat = 25;
// Directions run anticlockwise from 0, straight up the screen: 2 is left, 4 down, 6 right. Odd
// directions cross one row, and since odd rows sit 16 pixels further right, their column change
// depends on the row's parity. Direction 1 from either kind of row moves the plane position by
// (-16, -8).
constexpr std::array<std::int32_t, 8> kDy{-2, -1, 0, 1, 2, 1, 0, -1};
constexpr std::array<std::array<std::int32_t, 8>, 2> kDx{{{0, -1, -1, -1, 0, 0, 1, 0}, {0, 0, -1, 0, 0, 1, 1, 1}}};

// The bit test also gives 1 for negative odd rows, where a remainder would give -1 and index kDx
// out of range.
std::int32_t parity(std::int32_t ys) { return ys & 1; }
std::int32_t plane_x(ScreenCell c) { return 32 * c.x + 16 * parity(c.ys); }
std::int32_t plane_y(ScreenCell c) { return 8 * c.ys; }

bool on_map(ScreenCell c) { return c.x >= 0 && c.x < kMapSize && c.ys + 6 >= 0 && c.ys + 6 < kMapSize; }

bool by_row(Point a, Point b) { return a.y != b.y ? a.y < b.y : a.x < b.x; }

void sort_unique(std::vector<Point>& points) {
  std::sort(points.begin(), points.end(), by_row);
  points.erase(std::unique(points.begin(), points.end()), points.end());
}

// The corner points of an outline quadrilateral, one pixel up and left of the diamond's corners
// so that a vertex shared by neighbouring cells is the same point for both, as four closed
// segments, each from its upper-left end so that a shared edge gives the same pixels twice.
void quad_segments(Point top, Point left, Point bottom, Point right, std::vector<Segment>& out) {
  const Point t{top.x - 1, top.y - 1};
  const Point l{left.x - 1, left.y - 1};
  const Point b{bottom.x - 1, bottom.y - 1};
  const Point r{right.x - 1, right.y - 1};
  for (const auto& [p, q] : {Segment{t, l}, Segment{l, b}, Segment{b, r}, Segment{r, t}}) {
    // Direction matters to the pixels: (0,0) to (4,2) passes (1,1) and (3,2), while the way back
    // passes (3,1) and (1,0). Shared edges drawn in opposite directions would not cancel in
    // xor_line_points.
    if (by_row(q, p)) {
      out.emplace_back(q, p);
    } else {
      out.emplace_back(p, q);
    }
  }
}

}  // namespace

std::span<const std::uint8_t> flat_heights() {
  static const std::vector<std::uint8_t> kHeights(static_cast<std::size_t>(kMapSize * kMapSize), 0);
  return kHeights;
}

// Masking lets callers pass d + 4 for the opposite direction without wrapping it. The column must
// change before the row, since kDx is chosen by the parity of the row being left. From (10, 4),
// two steps in direction 1 give (9, 3) and then (9, 2).
ScreenCell step(ScreenCell c, std::int32_t d, std::int32_t n) {
  const std::int32_t dir = d & 7;
  for (std::int32_t i = 0; i < n; ++i) {
    c.x += kDx[static_cast<std::size_t>(parity(c.ys))][static_cast<std::size_t>(dir)];
    c.ys += kDy[static_cast<std::size_t>(dir)];
  }
  return c;
}

// Picks a direction from the slope in percent, positive when the target is higher on screen for a
// rightward drag. One row up and 16 pixels right gives 800 / 16 = 50, between 25 and 150, hence
// direction 7. A zero dx is handled first to avoid dividing by it. The limits are lopsided: 25
// still counts as flat, -25 does not.
std::int32_t drag_sector(ScreenCell start, ScreenCell target, bool axis_only) {
  if (start == target) return -1;
  const std::int32_t dx = plane_x(target) - plane_x(start);
  const std::int32_t dr = (start.ys - target.ys) * 800;
  if (dx == 0) {
    const bool above = dr > 0;
    if (axis_only) return above ? 7 : 5;
    return above ? 0 : 4;
  }
  const std::int32_t ratio = dr / dx;
  if (axis_only) {
    if (dx < 0) return ratio > 0 ? 3 : 1;
    return ratio > 0 ? 7 : 5;
  }
  if (dx < 0) {
    if (ratio > kSteep) return 4;
    if (ratio > kFlat) return 3;
    if (ratio >= -kFlat + 1) return 2;
    if (ratio >= -kSteep + 1) return 1;
    return 0;
  }
  if (ratio > kSteep) return 0;
  if (ratio > kFlat) return 7;
  if (ratio >= -kFlat + 1) return 6;
  if (ratio >= -kSteep + 1) return 5;
  return 4;
}

DragLine drag_line(ScreenCell start, ScreenCell target, bool axis_only, bool nearest) {
  if (start == target) return {};
  const std::int32_t tx = plane_x(target);
  const std::int32_t ty = plane_y(target);
  // The nearest mode tries each permitted direction out to the map edge and keeps the cell closest
  // to the target. The strict comparison means a tie goes to the lower direction, then to fewer
  // steps.
  if (nearest) {
    DragLine best{};
    std::int64_t best_distance = std::numeric_limits<std::int64_t>::max();
    for (std::int32_t d = 0; d < 8; ++d) {
      if (axis_only && d % 2 == 0) continue;
      ScreenCell c = start;
      for (std::int32_t k = 1; k <= 127; ++k) {
        c = step(c, d, 1);
        if (!on_map(c)) break;
        const std::int64_t ex = plane_x(c) - tx;
        const std::int64_t ey = plane_y(c) - ty;
        const std::int64_t distance = ex * ex + ey * ey;
        if (distance < best_distance) {
          best_distance = distance;
          best = {d, k};
        }
      }
    }
    return best;
  }
  const std::int32_t dir = drag_sector(start, target, axis_only);
  std::int32_t previous = 32767;
  ScreenCell c = start;
  for (std::int32_t k = 0; k < 1024; ++k) {
    std::int32_t distance = -1;
    // Reaching the target gives -1, below any real distance, so the next step is bound to stop the
    // walk. A target two steps away is met at k = 2, and k = 3 returns 2. Elsewhere the length is
    // approximated as the longer side plus half the shorter.
    if (c != target) {
      const std::int32_t ax = std::abs(plane_x(c) - tx);
      const std::int32_t ay = std::abs(plane_y(c) - ty);
      distance = std::max(ax, ay) + std::min(ax, ay) / 2;
    }
    if (distance >= previous) return {dir, std::max(k - 1, 0)};
    previous = distance;
    c = step(c, dir, 1);
  }
  return {dir, 1023};
}

// Bresenham's line with both ends included, appended to out without clearing it. Equal ends give
// one point. From (0,0) to (4,2) the points are (0,0), (1,1), (2,1), (3,2), (4,2).
void line_points(Point a, Point b, std::vector<Point>& out) {
  const std::int32_t dx = std::abs(b.x - a.x);
  const std::int32_t dy = -std::abs(b.y - a.y);
  const std::int32_t sx = a.x < b.x ? 1 : -1;
  const std::int32_t sy = a.y < b.y ? 1 : -1;
  std::int32_t err = dx + dy;
  Point p = a;
  for (;;) {
    out.push_back(p);
    if (p == b) return;
    const std::int32_t e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      p.x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      p.y += sy;
    }
  }
}

// Sorting brings equal pixels together so that each run can be counted, and runs of even length
// are dropped. An edge shared by two cells vanishes, leaving the outer border; an end pixel shared
// by two segments cancels too.
std::vector<Point> xor_line_points(std::span<const Segment> segments) {
  std::vector<Point> all;
  for (const auto& [a, b] : segments) line_points(a, b, all);
  std::sort(all.begin(), all.end(), by_row);
  std::vector<Point> out;
  for (std::size_t i = 0; i < all.size();) {
    std::size_t j = i;
    while (j < all.size() && all[j] == all[i]) ++j;
    if ((j - i) % 2 == 1) out.push_back(all[i]);
    i = j;
  }
  return out;
}

// Returns what is left of a as rectangles that do not overlap: full-width bands above and below,
// then side pieces limited to the cut's rows. Cutting {2,3,4,5} from {0,0,10,10} leaves
// {0,0,10,3}, {0,8,10,2}, {0,3,2,5} and {6,3,4,5}.
std::vector<Rect> subtract_rect(Rect a, Rect cut) {
  const std::int32_t x0 = std::max(a.x, cut.x);
  const std::int32_t x1 = std::min(a.x + a.w, cut.x + cut.w);
  const std::int32_t y0 = std::max(a.y, cut.y);
  const std::int32_t y1 = std::min(a.y + a.h, cut.y + cut.h);
  std::vector<Rect> out;
  if (x0 >= x1 || y0 >= y1) {
    if (a.w > 0 && a.h > 0) out.push_back(a);
    return out;
  }
  if (y0 > a.y && a.w > 0) out.push_back({a.x, a.y, a.w, y0 - a.y});
  if (a.y + a.h > y1 && a.w > 0) out.push_back({a.x, y1, a.w, a.y + a.h - y1});
  if (x0 > a.x) out.push_back({a.x, y0, x0 - a.x, y1 - y0});
  if (a.x + a.w > x1) out.push_back({x1, y0, a.x + a.w - x1, y1 - y0});
  return out;
}

Rect map_view_rect(WindowContext& ctx) {
  const std::optional<render::MapViewport> view = ctx.map_viewport();
  if (!view) return {};
  const render::Magnifier m = ctx.map_magnifier();
  return m.factor > 1 ? m.view : view->redraw;
}

std::optional<Point> map_cell_at(WindowContext& ctx, Point p, std::int32_t level) {
  const std::optional<render::MapViewport> view = ctx.map_viewport();
  if (!view) return std::nullopt;
  const Rect r = map_view_rect(ctx);
  // The bounds test uses canvas coordinates, so it must come before the magnifier maps the point
  // back to its source.
  if (!r.contains(p)) return std::nullopt;
  const render::Magnifier m = ctx.map_magnifier();
  if (m.factor > 1) p = m.to_source(p);
  const std::optional<render::Pick> pick = render::pick_cell(*view, flat_heights(), p, level);
  if (!pick) return std::nullopt;
  return pick->cell;
}

std::vector<Point> finish_points(WindowContext& ctx, std::span<const Point> points, Rect clip) {
  std::vector<Point> expanded;
  const render::Magnifier m = ctx.map_magnifier();
  if (m.factor > 1) {
    // One source pixel becomes an f by f block with its upper-left corner at q, so factor 3 turns
    // 10 points into 90 before clipping.
    const std::int32_t f = std::clamp(m.factor, 1, 3);
    expanded.reserve(points.size() * static_cast<std::size_t>(f * f));
    for (const Point p : points) {
      const Point q = m.to_canvas(p);
      for (std::int32_t dy = 0; dy < f; ++dy) {
        for (std::int32_t dx = 0; dx < f; ++dx) expanded.push_back({q.x + dx, q.y + dy});
      }
    }
  } else {
    expanded.assign(points.begin(), points.end());
  }
  const render::PaintRegion region = map_paint_region(ctx, clip, Rect{});
  std::erase_if(expanded, [&](Point p) { return !region.contains(p); });
  return expanded;
}

std::optional<Point> cell_screen(WindowContext& ctx, ScreenCell c) {
  std::optional<render::MapViewport> view = ctx.map_viewport();
  if (!view) return std::nullopt;
  // This changes a local copy, so the position is computed unzoomed without touching the window's
  // viewport.
  view->zoom = 1;
  const render::Diamond d = render::cell_diamond(*view, flat_heights(), {c.x, c.ys + 6}, kPlaneLevel);
  return Point{d.corner[0].x - 16, d.corner[0].y};
}

std::vector<Point> map_cell_pixels(WindowContext& ctx, std::span<const Point> cells, std::int32_t level, bool fill,
                                   Rect clip) {
  const std::optional<render::MapViewport> view = ctx.map_viewport();
  if (!view || cells.empty()) return {};
  const auto diamond = [&](Point c) { return render::cell_diamond(*view, flat_heights(), c, level); };
  std::vector<Point> points;
  if (fill) {
    for (const Point c : cells) {
      const render::Diamond d = diamond(c);
      for (std::int32_t y = d.corner[0].y; y <= d.corner[3].y; ++y) {
        for (std::int32_t x = d.corner[1].x; x <= d.corner[2].x; ++x) {
          if (render::diamond_contains(d, {x, y})) points.push_back({x, y});
        }
      }
    }
  } else {
    std::int32_t umin = std::numeric_limits<std::int32_t>::max();
    std::int32_t umax = std::numeric_limits<std::int32_t>::min();
    std::int32_t vmin = umin;
    std::int32_t vmax = umax;
    for (const Point c : cells) {
      // u and v are the two diagonal axes of the staggered grid. Cell (10,4) has u 12 and v -8; a
      // step in direction 7 to (10,3) changes v alone, and one in direction 5 to (10,5) changes u
      // alone.
      const std::int32_t u = c.x + c.y - c.y / 2;
      const std::int32_t v = c.y - u;
      umin = std::min(umin, u);
      umax = std::max(umax, u);
      vmin = std::min(vmin, v);
      vmax = std::max(vmax, v);
    }
    std::vector<Point> distinct(cells.begin(), cells.end());
    sort_unique(distinct);
    std::vector<Segment> segments;
    const auto area = static_cast<std::int64_t>(umax - umin + 1) * (vmax - vmin + 1);
    // Distinct cells fill a whole rhombus exactly when their number equals the u by v area, and
    // then one large quad replaces the separate outlines. Repeated cells must already be gone, or
    // they could make up for a hole in the count.
    if (static_cast<std::int64_t>(distinct.size()) == area) {
      render::Diamond first = diamond(distinct.front());
      Point top = first.corner[0];
      Point left = first.corner[1];
      Point right = first.corner[2];
      Point bottom = first.corner[3];
      for (const Point c : distinct) {
        const render::Diamond d = diamond(c);
        if (d.corner[0].y < top.y) top = d.corner[0];
        if (d.corner[1].x < left.x) left = d.corner[1];
        if (d.corner[2].x > right.x) right = d.corner[2];
        if (d.corner[3].y > bottom.y) bottom = d.corner[3];
      }
      quad_segments(top, left, bottom, right, segments);
    } else {
      for (const Point c : distinct) {
        const render::Diamond d = diamond(c);
        // Diamond corners are stored top, left, right, bottom, while quad_segments goes round the
        // shape, so the last two change places.
        quad_segments(d.corner[0], d.corner[1], d.corner[3], d.corner[2], segments);
      }
    }
    points = xor_line_points(segments);
  }
  std::vector<Point> out = finish_points(ctx, points, clip);
  // Magnified blocks are appended one by one, which breaks the row order, so the result is sorted
  // again.
  sort_unique(out);
  return out;
}

}  // namespace vlk::app::tools
