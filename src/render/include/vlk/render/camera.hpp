#pragma once
// The camera of a map view: the cell at the view's top-left and the pixel scroll inside it. Every
// movement of a map view (scroll codes, held keys, the screen edge, the wheel, dragging, centring,
// turning the view) goes through these pure functions, which move a camera in pixels or cells and
// clamp it into the bounds of its view. Cells are 32 pixels wide and rows 8 pixels apart, so a
// whole cell height is two rows. Arithmetic is done in 64 bits and results are clamped, so any
// input (pointer positions and wheel values come from the platform) gives a valid camera.
#include <cstdint>
#include <optional>

#include <vlk/render/framebuffer.hpp>
#include <vlk/render/map_renderer.hpp>

namespace vlk::render {

struct Camera {
  std::int32_t cell_x = 0;  // the cell at the view's top-left
  std::int32_t cell_y = 0;
  Point offset{};           // pixel scroll inside that cell: 0..31 across, 0..7 down

  // The absolute pixel position (cell_x * 32 + offset.x, cell_y * 8 + offset.y), clamped to the
  // 32-bit range.
  Point pixel() const;
  // The camera of an absolute pixel position; cells are floors, so negative positions give
  // negative cells and an offset inside the cell.
  static Camera from_pixel(Point p);

  bool operator==(const Camera&) const = default;
};

// The cells a camera may show at its top-left: pixel positions from min * (32, 8) to
// max * (32, 8), and with `even_rows` only even rows.
struct CameraBounds {
  Point min{};
  Point max{};
  bool even_rows = false;

  bool operator==(const CameraBounds&) const = default;
};

struct CameraLimitOptions {
  bool single_window = false;              // only one map window is shown
  std::optional<std::int32_t> dual_shift;  // a horizontal shift of this window's columns, pixels
};

enum class ScrollDir : std::uint8_t {
  up = 0,
  down = 1,
  left = 2,
  right = 3,
  up_left = 4,
  up_right = 5,
  down_left = 6,
  down_right = 7,
};

// The whole cell columns and rows that fit into a view.
Size visible_cells(Size view);
// The bounds of a single view of that size; zoom 2 is the half-size map, anything else counts as 1.
CameraBounds camera_bounds(Size view, int zoom);
// The bounds of one of the map screen's windows: those of camera_bounds, widened three columns to
// the left for a single window right of the 128-pixel left panel, moved left by a dual shift.
CameraBounds camera_limits(Rect view, int zoom, const CameraLimitOptions& options);
// The camera moved into the bounds; a maximum below the minimum gives the minimum.
Camera clamp_camera(const Camera& camera, const CameraBounds& bounds);
Camera scroll_pixels(const Camera& camera, Point delta, const CameraBounds& bounds);
// Moves by `step` (forced into 1..99) whole columns across or whole cell heights (two rows) down.
Camera scroll_cells(const Camera& camera, ScrollDir dir, int step, const CameraBounds& bounds);
Camera snap_to_cells(const Camera& camera);
// The camera that shows `cell` in the middle of a view of that size, clamped.
Camera centre_on(Point cell, Size view, const CameraBounds& bounds);
// The camera of the same map area in the view turned by 180 degrees (and back), clamped.
Camera rotated_camera(const Camera& camera, Rect view, int zoom, const CameraBounds& bounds);
// What the renderer draws for a camera: the whole view redrawn from its corner, scrolled by the
// camera's offset; world edge, portal tunnels and pixel clip off.
MapViewport make_viewport(const Camera& camera, Rect view, int deepest_level, int zoom, bool rotated);
// up (0, -1), down (0, 1), left (-1, 0), right (1, 0) and the diagonals; (0, 0) for other values.
Point direction_vector(ScrollDir dir);
// The map-scroll event codes 211..219 in numeric-keypad order (the digits 49..57 alike); the
// centre 215 (53) and every other code give none.
std::optional<ScrollDir> scroll_dir_from_code(std::uint16_t code);
// The direction of a vector's signs; none for (0, 0).
std::optional<ScrollDir> scroll_dir_from_vector(Point v);

}  // namespace vlk::render
