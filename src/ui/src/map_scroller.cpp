/*
 * Turns key codes, held keys, wheel turns, pointer drags and contact with the canvas edge into
 * camera moves, in whole cells or, with options_.smooth set, in pixels. Movement too small to use
 * yet stays in member remainders until a later call adds to it. Timed movement happens in update,
 * which first carries out a snap requested by set_options, then looks at the edge and the held
 * keys. The free functions at the end step the zoom level and shift the camera so that the
 * anchored map point stays put.
 */
#include <vlk/ui/map_scroller.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

#include <vlk/core/log.hpp>

namespace vlk::ui {
namespace {

using render::Camera;
using render::CameraBounds;
using render::Point;
using render::ScrollDir;

// Wheel movement not yet used is kept within this many notches; more can never be needed.
constexpr float kWheelLimit = 10000.0f;

// Saturates instead of wrapping, so the 64-bit sums below can be narrowed at the very end.
std::int32_t clamp32(std::int64_t v) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::int32_t sign(std::int64_t v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

CameraBounds without_even_rows(CameraBounds b) {
  b.even_rows = false;
  return b;
}

// A NaN would pass through std::clamp and stay in the wheel sums for good, so it is dropped before
// it is added.
float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

// Whole steps of `step` cells in one direction, `count` times; stops as soon as a step does
// not move the camera, since every further one would not either.
bool repeat_steps(Camera& camera, ScrollDir dir, std::int64_t count, std::int32_t step, const CameraBounds& bounds) {
  bool moved = false;
  for (std::int64_t i = 0; i < count; ++i) {
    const Camera next = render::scroll_cells(camera, dir, step, bounds);
    if (next == camera) break;
    camera = next;
    moved = true;
  }
  return moved;
}

}  // namespace

void MapScroller::set_options(const ScrollOptions& options) {
  // No camera is at hand here, so the return to whole cells is left to the next update.
  if (options_.smooth && !options.smooth) snap_ = true;
  options_ = options;
  // A step of at least 1 also keeps the divisors in drag_move above zero.
  options_.step = std::clamp(options_.step, 1, 99);
  if (!options_.smooth) {
    held_.fill(false);
    pressed_.fill(false);
    remainder_ = {};
  }
  if (!options_.drag) dragging_ = false;
}

void MapScroller::set_magnify(std::int32_t factor) {
  magnify_ = std::clamp(factor, 1, 3);
  // Both remainders were gathered at the old magnification and would be wrong by its ratio at the
  // new one.
  drag_fine_ = {};
  remainder_ = {};
}

bool MapScroller::scroll_code(Camera& camera, std::uint16_t code, const CameraBounds& bounds) const {
  // These two codes only pull the camera back into bounds, and report true even if it was already
  // there.
  if (code == 215 || code == 53) {
    camera = render::clamp_camera(camera, options_.smooth ? without_even_rows(bounds) : bounds);
    return true;
  }
  const auto dir = render::scroll_dir_from_code(code);
  if (!dir) return false;
  CameraBounds b = bounds;
  if (options_.smooth) {
    // Held keys move the map smoothly; only the digits still step here.
    if (code < 49 || code > 57) return false;
    b.even_rows = false;
  }
  const Camera next = render::scroll_cells(camera, *dir, options_.step, b);
  const bool moved = next != camera;
  camera = next;
  VLK_LOG_DEBUG("ui", "map scroll code {:#x}: top-left cell ({}, {}){}", code, camera.cell_x, camera.cell_y,
                moved ? "" : " (at the edge)");
  return moved;
}

bool MapScroller::movement_index_code(std::uint16_t code, int window) {
  // Window 0 uses 230 for more and 231 for less; any other window uses 232 and 233. A step already
  // at its limit still returns true, because the code was recognised.
  const std::uint16_t more = window == 0 ? 230 : 232;
  if (code != more && code != more + 1) return false;
  options_.step = std::clamp(options_.step + (code == more ? 1 : -1), 1, 99);
  VLK_LOG_DEBUG("ui", "movement index of window {}: {}", window, options_.step);
  return true;
}

void MapScroller::set_key_held(ScrollDir dir, bool held) {
  const auto i = static_cast<std::size_t>(dir);
  if (i >= held_.size()) return;
  // Presses are refused in step mode but releases are always taken, so no key can stay stuck as
  // held.
  if (held && !options_.smooth) return;
  held_[i] = held;
  // Release does not clear this mark; a tap shorter than one update still moves the map once.
  if (held) pressed_[i] = true;
}

void MapScroller::release_keys() {
  held_.fill(false);
  pressed_.fill(false);
  remainder_ = {};
}

Point MapScroller::held_direction() const { return direction_of(held_); }

Point MapScroller::direction_of(const std::array<bool, 8>& keys) {
  std::int32_t x = 0;
  std::int32_t y = 0;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (!keys[i]) continue;
    const Point v = render::direction_vector(static_cast<ScrollDir>(i));
    x += v.x;
    y += v.y;
  }
  // Opposite vectors cancel and overlapping ones count once: (0, -1) and (1, -1) add up to (1,
  // -2), which becomes (1, -1).
  return {sign(x), sign(y)};
}

// Speed is in pixels per second and time in milliseconds, so the products are thousandths of a
// pixel. At speed 300, magnify 1 and 16 ms, x gets 4800: 4 pixels now and 800 kept. The next 16 ms
// make 5600: 5 pixels and 600 kept.
bool MapScroller::move_smooth(Camera& camera, Point dir, std::int64_t elapsed_ms, const CameraBounds& bounds) {
  // Only the direction's signs count.
  const std::int64_t sx = sign(dir.x);
  const std::int64_t sy = sign(dir.y);
  if (sx == 0 && sy == 0) {
    remainder_ = {};
    return false;
  }
  // The lower limit keeps a slow speed from being divided down to no movement at all.
  const std::int64_t v = std::max<std::int64_t>(1, options_.speed / magnify_);
  // The cap keeps a long pause between updates from throwing the map far away.
  const std::int64_t t = std::clamp<std::int64_t>(elapsed_ms, 0, 250);
  const std::int64_t mx = sx * v * t + remainder_.x;
  const std::int64_t my = (sy * v * t) / 2 + remainder_.y;
  // The remainder has the sign of its sum, so leftward and upward movement loses nothing either.
  remainder_ = {static_cast<std::int32_t>(mx % 1000), static_cast<std::int32_t>(my % 1000)};
  const Camera next = render::scroll_pixels(camera, {clamp32(mx / 1000), clamp32(my / 1000)}, without_even_rows(bounds));
  const bool moved = next != camera;
  camera = next;
  return moved;
}

bool MapScroller::wheel(Camera& camera, float dx, float dy, bool shift, const CameraBounds& bounds) {
  if (!options_.wheel) return false;
  dx = finite_or_zero(dx);
  dy = finite_or_zero(dy);
  if (shift) {
    // With Shift the vertical wheel moves the map sideways and dx is ignored.
    wheel_x_ -= dy;
  } else {
    wheel_x_ += dx;
    wheel_y_ -= dy;  // a positive dy scrolls up
  }
  wheel_x_ = std::clamp(wheel_x_, -kWheelLimit, kWheelLimit);
  wheel_y_ = std::clamp(wheel_y_, -kWheelLimit, kWheelLimit);
  const std::int64_t step = options_.step;
  if (options_.smooth) {
    // A notch is worth `step` cells of 32 by 16 pixels, so half a notch at step 2 gives 32 pixels
    // across or 16 down. Fractions become pixels directly and the sums can be emptied.
    const auto px = static_cast<std::int64_t>(std::round(static_cast<double>(step) * 32.0 * wheel_x_));
    const auto py = static_cast<std::int64_t>(std::round(static_cast<double>(step) * 16.0 * wheel_y_));
    wheel_x_ = 0;
    wheel_y_ = 0;
    const Camera next = render::scroll_pixels(camera, {clamp32(px), clamp32(py)}, without_even_rows(bounds));
    const bool moved = next != camera;
    camera = next;
    return moved;
  }
  // Only whole notches step the map: 1.75 gives one step and leaves 0.75.
  const float whole_x = std::trunc(wheel_x_);
  const float whole_y = std::trunc(wheel_y_);
  wheel_x_ -= whole_x;
  wheel_y_ -= whole_y;
  const auto nx = static_cast<std::int64_t>(whole_x);
  const auto ny = static_cast<std::int64_t>(whole_y);
  bool moved = repeat_steps(camera, nx < 0 ? ScrollDir::left : ScrollDir::right, nx < 0 ? -nx : nx, options_.step, bounds);
  // The call stands left of `||` so that the vertical steps run even when the horizontal ones have
  // moved the camera.
  moved = repeat_steps(camera, ny < 0 ? ScrollDir::up : ScrollDir::down, ny < 0 ? -ny : ny, options_.step, bounds) || moved;
  return moved;
}

void MapScroller::drag_begin(Point at) {
  if (!options_.drag) return;
  dragging_ = true;
  drag_last_ = at;
  drag_rest_ = {};
  drag_fine_ = {};
}

bool MapScroller::drag_move(Camera& camera, Point at, const CameraBounds& bounds) {
  if (!dragging_) return false;
  // The map follows the pointer.
  std::int64_t dx = std::int64_t{drag_last_.x} - at.x;
  std::int64_t dy = std::int64_t{drag_last_.y} - at.y;
  drag_last_ = at;
  const std::int64_t m = magnify_;
  // Converts screen pixels to map pixels. At magnify 3, two moves of 2 pixels give 0 with 2 kept,
  // then 4 / 3 = 1 with 1 kept; without drag_fine_ a slow drag would never move the map.
  if (m > 1) {
    dx += drag_fine_.x;
    dy += drag_fine_.y;
    drag_fine_ = {static_cast<std::int32_t>(dx % m), static_cast<std::int32_t>(dy % m)};
    dx /= m;
    dy /= m;
  }
  Camera next = camera;
  if (options_.smooth) {
    next = render::scroll_pixels(camera, {clamp32(dx), clamp32(dy)}, without_even_rows(bounds));
  } else {
    // Whole steps only; the rest waits for more movement.
    const std::int64_t cw = std::int64_t{options_.step} * 32;
    const std::int64_t ch = std::int64_t{options_.step} * 16;
    const std::int64_t sx = dx + drag_rest_.x;
    const std::int64_t sy = dy + drag_rest_.y;
    // At step 2 a cell step is 64 by 32 pixels, so a drag of 40 both ways moves 0 across with 40
    // kept, and 32 down with 8 kept.
    drag_rest_ = {static_cast<std::int32_t>(sx % cw), static_cast<std::int32_t>(sy % ch)};
    next = render::scroll_pixels(camera, {clamp32(sx / cw * cw), clamp32(sy / ch * ch)}, bounds);
  }
  const bool moved = next != camera;
  camera = next;
  return moved;
}

// With a width of 640 and a margin of 2, positions up to 2 give -1 and those from 637 give 1. The
// low side is tested first and wins if the two bands overlap.
Point MapScroller::edge_direction(Point mouse, render::Size canvas, std::int32_t margin) {
  const std::int64_t m = std::max(0, margin);
  const auto axis = [m](std::int64_t pos, std::int64_t size) -> std::int32_t {
    if (pos <= m) return -1;
    if (pos >= size - 1 - m) return 1;
    return 0;
  };
  return {axis(mouse.x, canvas.w), axis(mouse.y, canvas.h)};
}

bool MapScroller::update(Camera& camera, std::int64_t elapsed_ms, Point mouse, bool mouse_inside, render::Size canvas,
                         const CameraBounds& bounds) {
  bool moved = false;
  if (snap_) {
    snap_ = false;
    const Camera next = render::clamp_camera(render::snap_to_cells(camera), bounds);
    moved = next != camera;
    camera = next;
  }
  Point e{};
  if (options_.edge && mouse_inside && !dragging_) {
    e = edge_direction(mouse, canvas, options_.edge_margin);
    if (!options_.smooth) {
      const auto dir = render::scroll_dir_from_vector(e);
      if (!dir) {
        // -1 means the pointer is not at an edge, so the next contact steps at once.
        edge_timer_ms_ = -1;
        return moved;
      }
      if (edge_timer_ms_ < 0) {
        edge_timer_ms_ = 0;  // the first step happens at once
      } else {
        if (elapsed_ms > 0) edge_timer_ms_ -= std::min<std::int64_t>(elapsed_ms, 250);
        if (edge_timer_ms_ > 0) return moved;
      }
      // Catches up on late updates: with repeat_ms 100 and 100 left, 250 ms bring the timer to
      // -150, and two steps raise it to 50. Adding at least 1 each time guarantees that the loop
      // ends.
      do {
        const Camera next = render::scroll_cells(camera, *dir, options_.step, bounds);
        moved = moved || next != camera;
        camera = next;
        edge_timer_ms_ += std::max(1, options_.repeat_ms);
      } while (edge_timer_ms_ <= 0);
      return moved;
    }
  } else if (!options_.smooth) {
    edge_timer_ms_ = -1;
    return moved;
  }
  // A key tapped since the last update counts as held for this one.
  std::array<bool, 8> keys = held_;
  for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = keys[i] || pressed_[i];
  pressed_.fill(false);
  const Point held = direction_of(keys);
  const Point dir{sign(std::int64_t{held.x} + e.x), sign(std::int64_t{held.y} + e.y)};
  // Called even without a direction, since that is what clears the remainder when movement stops.
  return move_smooth(camera, dir, elapsed_ms, bounds) || moved;
}

// Treats the levels as one ladder: 0 is {2, 1} and 1 to m are {1, magnify}. With a maximum of 3,
// one notch up from {2, 1} gives {1, 1}, and five up from {1, 2} stop at {1, 3}.
MapZoom step_map_zoom(MapZoom level, std::int32_t notches, std::int32_t max_magnify) {
  const std::int32_t m = std::clamp(max_magnify, 1, 3);
  const std::int64_t current = level.zoom == 2 ? 0 : std::clamp(std::max(level.magnify, 1), 1, m);
  const std::int64_t target = current + notches;
  if (target <= 0) return {2, 1};
  if (target > m) return {1, m};
  return {1, static_cast<std::int32_t>(target)};
}

// Adds dy to the rest and hands out the whole part: 0.75 + 0.5 returns 1 and leaves 0.25. A sum
// that is not finite clears the rest, so later turns work again.
std::int32_t take_wheel_notches(float& rest, float dy) {
  const float a = dy + rest;
  if (!std::isfinite(a)) {
    rest = 0;
    return 0;
  }
  // Floats of 2^23 and more have no fraction: trunc gives them back whole.
  const float whole = std::trunc(a);
  rest = a - whole;
  return static_cast<std::int32_t>(std::clamp<double>(whole, std::numeric_limits<std::int32_t>::min(),
                                                      std::numeric_limits<std::int32_t>::max()));
}

Camera zoom_camera(const Camera& camera, Point anchor, MapZoom old_level, MapZoom new_level, const CameraBounds& bounds,
                   bool smooth) {
  const std::int64_t a = std::max(1, old_level.magnify);
  const std::int64_t b = std::max(1, new_level.magnify);
  // The anchor lies anchor * zoom / magnify map pixels from the camera, and the camera moves by
  // the change in that distance. For anchor x 300, going from {2, 1} to {1, 1} gives 600 - 300 =
  // 300 to the right.
  const std::int64_t dx = std::int64_t{anchor.x} * old_level.zoom / a - std::int64_t{anchor.x} * new_level.zoom / b;
  const std::int64_t dy = std::int64_t{anchor.y} * old_level.zoom / a - std::int64_t{anchor.y} * new_level.zoom / b;
  const Point d{clamp32(dx), clamp32(dy)};
  if (smooth) return render::scroll_pixels(camera, d, without_even_rows(bounds));
  constexpr std::int32_t kLow = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kHigh = std::numeric_limits<std::int32_t>::max();
  // The widest bounds leave this move uncut; the real ones are applied after snapping, so the
  // final position obeys them.
  const Camera moved = render::scroll_pixels(camera, d, {{kLow, kLow}, {kHigh, kHigh}, false});
  return render::clamp_camera(render::snap_to_cells(moved), bounds);
}

}  // namespace vlk::ui
