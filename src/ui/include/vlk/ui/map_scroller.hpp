#pragma once
// Moves the map camera for everything that scrolls the map: the game's map-scroll codes and digit
// keys, held direction keys (smooth scrolling), the pointer resting at the canvas edge, the wheel
// and dragging. The game scrolled in whole cells; the comfort options add pixel-exact movement.
// The scroller keeps what smooth movement, the wheel and magnified dragging leave over between
// frames. Every call says whether the camera moved, so the caller knows to redraw the map. Wheel
// and pointer values come from the platform: all arithmetic is done in 64 bits and clamped, and
// values that are not finite count as nothing.
#include <array>
#include <cstdint>

#include <vlk/render/camera.hpp>
#include <vlk/render/framebuffer.hpp>

namespace vlk::ui {

struct ScrollOptions {
  bool smooth = false;  // held keys scroll pixel by pixel; steps are not snapped to whole cells
  bool drag = false;    // dragging with the mouse scrolls
  bool edge = false;    // the pointer at the canvas edge scrolls
  bool wheel = false;   // the wheel scrolls (otherwise the caller zooms with it)
  std::int32_t step = 1;         // cells per scroll step, 1..99
  std::int32_t speed = 480;      // smooth scrolling, pixels per second across (half that down)
  std::int32_t repeat_ms = 125;  // interval of repeated edge steps
  std::int32_t edge_margin = 2;  // width of the edge zone in pixels

  // The game's own behaviour: whole-cell steps, no comfort options.
  static ScrollOptions classic() { return {}; }
  bool any_extra() const { return smooth || drag || edge || wheel; }
  bool operator==(const ScrollOptions&) const = default;
};

// A rung of the zoom ladder: half size (zoom 2), normal, magnified x2 and x3 (zoom 1).
struct MapZoom {
  std::int32_t zoom = 1;     // 1 normal, 2 half size
  std::int32_t magnify = 1;  // 1..3
  bool operator==(const MapZoom&) const = default;
};

class MapScroller {
 public:
  // Switching smooth scrolling off snaps the camera to whole cells at the next update; without
  // smooth scrolling held keys are released, without dragging a drag ends.
  void set_options(const ScrollOptions& options);
  const ScrollOptions& options() const { return options_; }
  // The magnification (1..3) that dragging and smooth movement divide by.
  void set_magnify(std::int32_t factor);

  // A map-scroll code (211..219 or the digits 49..57): one step of `step` cells. The centre key
  // (215, 53) only clamps the camera and answers true. With smooth scrolling only the digits
  // scroll here; the keypad codes are held keys then.
  bool scroll_code(render::Camera& camera, std::uint16_t code, const render::CameraBounds& bounds) const;
  // Codes 230/231 (window 0) or 232/233 (other windows) make the step one larger or smaller.
  bool movement_index_code(std::uint16_t code, int window);

  // A direction key goes down or up; presses count only with smooth scrolling. A key pressed and
  // let go again before the next `update` still moves the map for that update.
  void set_key_held(render::ScrollDir dir, bool held);
  void release_keys();
  // The held directions summed, each component reduced to its sign.
  render::Point held_direction() const;
  // Smooth movement towards `dir` for `elapsed_ms` (at most 250 count).
  bool move_smooth(render::Camera& camera, render::Point dir, std::int64_t elapsed_ms,
                   const render::CameraBounds& bounds);
  // The wheel; with `shift` the vertical wheel scrolls sideways. Nothing without the wheel option.
  bool wheel(render::Camera& camera, float dx, float dy, bool shift, const render::CameraBounds& bounds);

  void drag_begin(render::Point at);
  bool drag_move(render::Camera& camera, render::Point at, const render::CameraBounds& bounds);
  void drag_end() { dragging_ = false; }
  bool dragging() const { return dragging_; }

  // -1, 0 or 1 per axis: whether the pointer lies within `margin` pixels of an edge.
  static render::Point edge_direction(render::Point mouse, render::Size canvas, std::int32_t margin);
  // Once a frame: the snap after smooth scrolling was switched off, edge scrolling and held keys.
  bool update(render::Camera& camera, std::int64_t elapsed_ms, render::Point mouse, bool mouse_inside,
              render::Size canvas, const render::CameraBounds& bounds);

  // What is left over between frames (for tests and diagnostics).
  render::Point remainder() const { return remainder_; }
  render::Point drag_fine() const { return drag_fine_; }

 private:
  // The directions of `keys` summed, each component reduced to its sign.
  static render::Point direction_of(const std::array<bool, 8>& keys);

  ScrollOptions options_{};
  std::array<bool, 8> held_{};
  std::array<bool, 8> pressed_{};  // went down since the last update
  render::Point remainder_{};  // thousandths of a pixel
  float wheel_x_ = 0;
  float wheel_y_ = 0;
  bool dragging_ = false;
  render::Point drag_last_{};
  render::Point drag_rest_{};
  render::Point drag_fine_{};
  std::int32_t magnify_ = 1;
  std::int64_t edge_timer_ms_ = -1;
  bool snap_ = false;
};

// The rung `notches` steps away on the ladder half size, normal, x2 .. x max_magnify (1..3).
MapZoom step_map_zoom(MapZoom level, std::int32_t notches, std::int32_t max_magnify);
// Takes the whole notches out of the wheel movement plus `rest`; the fraction stays in `rest`.
std::int32_t take_wheel_notches(float& rest, float dy);
// The camera that keeps the map point under `anchor` (a position in the view) in place when the
// zoom changes; snapped to whole cells unless smooth, clamped.
render::Camera zoom_camera(const render::Camera& camera, render::Point anchor, MapZoom old_level, MapZoom new_level,
                           const render::CameraBounds& bounds, bool smooth);

}  // namespace vlk::ui
