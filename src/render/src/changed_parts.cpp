/*
 * Replaces a long list of rectangles with fewer, coarser ones that still cover the same area
 * within the clip, by marking the blocks they touch on a fixed grid and joining marked neighbours
 * in a row.
 */
#include <vlk/render/changed_parts.hpp>

#include <algorithm>
#include <array>

namespace vlk::render {
namespace {

// `v` rounded down (up) to a multiple of `step` (at least 1).
std::int32_t floor_to(std::int32_t v, std::int32_t step) {
  // Division truncates towards zero, so negatives are rounded by magnitude: -5 with step 4 gives
  // -8.
  return v >= 0 ? v / step * step : -((-v + step - 1) / step) * step;
}
std::int32_t ceil_to(std::int32_t v, std::int32_t step) { return -floor_to(-v, step); }

}  // namespace

// A list within `max_parts` loses its empty rectangles but is not clipped.
void bound_parts(std::vector<Rect>& parts, std::size_t max_parts, const Rect& clip, std::int32_t column) {
  std::erase_if(parts, [](const Rect& r) { return r.empty(); });
  if (parts.size() <= max_parts) return;
  const std::int32_t step = std::max(column, 1);
  std::int32_t left = parts.front().x;
  std::int32_t top = parts.front().y;
  std::int32_t right = left;
  std::int32_t bottom = top;
  for (const Rect& r : parts) {
    left = std::min(left, r.x);
    top = std::min(top, r.y);
    right = std::max(right, r.x + r.w);
    bottom = std::max(bottom, r.y + r.h);
  }
  constexpr std::int32_t kSide = kPartGridSide;
  const std::int32_t x0 = floor_to(left, step);
  const std::int32_t width = ceil_to(right, step) - x0;
  const std::int32_t height = bottom - top;
  // Blocks wide and high enough that kSide of them span the rectangle.
  const std::int32_t bw = ceil_to((width + kSide - 1) / kSide, step);
  const std::int32_t bh = (height + kSide - 1) / kSide;
  std::array<bool, static_cast<std::size_t>(kSide) * kSide> marked{};
  const auto at = [](std::int32_t col, std::int32_t row) {
    return static_cast<std::size_t>(row) * kSide + static_cast<std::size_t>(col);
  };
  for (const Rect& r : parts) {
    // The -1 takes the last covered pixel, so a rectangle ending on a block border does not mark
    // the next block.
    for (std::int32_t row = (r.y - top) / bh; row <= (r.y + r.h - 1 - top) / bh; ++row) {
      for (std::int32_t col = (r.x - x0) / bw; col <= (r.x + r.w - 1 - x0) / bw; ++col) marked[at(col, row)] = true;
    }
  }
  // The last blocks can reach past the bounding rectangle, so runs are cut to it as well as to
  // `clip`.
  const Rect cut = intersect({x0, top, width, height}, clip);
  parts.clear();
  for (std::int32_t row = 0; row < kSide; ++row) {
    for (std::int32_t col = 0; col < kSide;) {
      if (!marked[at(col, row)]) {
        ++col;
        continue;
      }
      const std::int32_t first = col;
      while (col < kSide && marked[at(col, row)]) ++col;
      // Runs join along one row only, so the results never overlap.
      const Rect run = intersect({x0 + first * bw, top + row * bh, (col - first) * bw, bh}, cut);
      if (!run.empty()) parts.push_back(run);
    }
  }
}

}  // namespace vlk::render
