#pragma once
// The cell geometry that every map tool shares: screen cells on the flat picking plane, the eight
// drag directions and steps along them, the direction and length of a drag, and the conversion of
// cells and line segments into canvas pixels that can be drawn reversibly (a pixel drawn an even
// number of times cancels out, so shared edges and vertices are dropped).
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <vlk/render/framebuffer.hpp>

namespace vlk::app {
class WindowContext;
}  // namespace vlk::app

namespace vlk::app::tools {

// A map position in screen terms: the place where map cell (x, ys) is drawn at level 0, which is
// also the place of map cell (x, ys + 2 * L) at level L.
struct ScreenCell {
  std::int32_t x = 0;
  std::int32_t ys = 0;
  bool operator==(const ScreenCell&) const = default;
};

// A straight drag: its direction (0 up, counter-clockwise to 7 up-right; -1 for none) and length.
struct DragLine {
  std::int32_t dir = -1;
  std::int32_t steps = 0;
  bool operator==(const DragLine&) const = default;
};

using Segment = std::pair<render::Point, render::Point>;

// The level of the flat plane on which the tools pick and draw: screen cell (x, ys) is map cell
// (x, ys + 6) there.
inline constexpr std::int32_t kPlaneLevel = 3;
inline constexpr std::uint8_t kOutlineXor = 2;    // XOR mask of the cell outline
inline constexpr std::uint8_t kOutlineInk = 191;  // colour of the solid cell outline
inline constexpr std::uint8_t kLineXor = 15;      // XOR mask of the drag lines

// A 128 x 128 height table of zeros, made once.
std::span<const std::uint8_t> flat_heights();

// `c` moved `n` steps in direction `d & 7`; `c` itself when n <= 0.
ScreenCell step(ScreenCell c, std::int32_t d, std::int32_t n);
// The direction from start towards target (only the map's axes with `axis_only`); -1 when equal.
std::int32_t drag_sector(ScreenCell start, ScreenCell target, bool axis_only);
// The direction and number of steps of a drag from start towards target. `nearest` searches every
// direction for the reachable cell closest to the target; otherwise the walk follows
// `drag_sector` while it gets closer.
DragLine drag_line(ScreenCell start, ScreenCell target, bool axis_only, bool nearest);

// Appends the integer line from a to b, both ends included, in order from a.
void line_points(render::Point a, render::Point b, std::vector<render::Point>& out);
// The points of all segments that are covered an odd number of times, sorted by (y, x).
std::vector<render::Point> xor_line_points(std::span<const Segment> segments);

// The parts of `a` outside `cut`: at most four, above, below, left and right of it.
std::vector<render::Rect> subtract_rect(render::Rect a, render::Rect cut);
// The visible map: the magnifier's view while it enlarges, else the view's redraw rectangle;
// empty without a map view.
render::Rect map_view_rect(WindowContext& ctx);
// The map cell at canvas point p on a flat plane at `level`; none outside the view.
std::optional<render::Point> map_cell_at(WindowContext& ctx, render::Point p, std::int32_t level);

// The canvas pixels of map cells at working level `level` over the flat heights: every pixel of
// their diamonds with `fill`, else the border of their union; expanded for the magnifier and cut
// to the paint region of `clip`, sorted by (y, x).
std::vector<render::Point> map_cell_pixels(WindowContext& ctx, std::span<const render::Point> cells,
                                           std::int32_t level, bool fill, render::Rect clip);
// Expands points into the magnifier's blocks and drops those outside the paint region of `clip`.
std::vector<render::Point> finish_points(WindowContext& ctx, std::span<const render::Point> points,
                                         render::Rect clip);
// The canvas point 16 pixels left of the top corner of a screen cell's diamond at full size;
// none without a map view.
std::optional<render::Point> cell_screen(WindowContext& ctx, ScreenCell c);

}  // namespace vlk::app::tools
