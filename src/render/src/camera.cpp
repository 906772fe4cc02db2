#include <vlk/render/camera.hpp>

#include <algorithm>
#include <limits>

namespace vlk::render {
namespace {

struct Pixel64 {
  std::int64_t x = 0;
  std::int64_t y = 0;
};

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::int32_t clamp32(std::int64_t v) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

Pixel64 pixel64(const Camera& c) {
  return {std::int64_t{c.cell_x} * 32 + c.offset.x, std::int64_t{c.cell_y} * 8 + c.offset.y};
}

// Positions of cells within the 32-bit range: |x| <= 2^36, |y| <= 2^34.
Camera from_pixel64(Pixel64 p) {
  const std::int64_t cx = floor_div(p.x, 32);
  const std::int64_t cy = floor_div(p.y, 8);
  return {clamp32(cx), clamp32(cy), {static_cast<std::int32_t>(p.x - cx * 32), static_cast<std::int32_t>(p.y - cy * 8)}};
}

int factor(int zoom) { return zoom == 2 ? 2 : 1; }

Camera clamp_pixel(Pixel64 p, const CameraBounds& b) {
  const std::int64_t x0 = std::int64_t{b.min.x} * 32;
  const std::int64_t x1 = std::int64_t{std::max(b.min.x, b.max.x)} * 32;
  const std::int64_t y0 = std::int64_t{b.min.y} * 8;
  const std::int64_t y1 = std::int64_t{std::max(b.min.y, b.max.y)} * 8;
  p.x = std::min(std::max(p.x, x0), x1);
  p.y = std::min(std::max(p.y, y0), y1);
  Camera r = from_pixel64(p);
  // Clearing the lowest bit takes an odd row one up, also below zero (-1 becomes -2).
  if (b.even_rows) r.cell_y = static_cast<std::int32_t>(r.cell_y & ~std::int32_t{1});
  return r;
}

}  // namespace

Point Camera::pixel() const {
  const Pixel64 p = pixel64(*this);
  return {clamp32(p.x), clamp32(p.y)};
}

Camera Camera::from_pixel(Point p) { return from_pixel64({p.x, p.y}); }

Size visible_cells(Size view) { return {std::max(0, view.w) / 32, std::max(0, view.h) / 8}; }

CameraBounds camera_bounds(Size view, int zoom) {
  const std::int64_t cw = zoom == 2 ? 16 : 32;
  const std::int64_t z = factor(zoom);
  const std::int64_t w = view.w;
  const std::int64_t h = view.h;
  CameraBounds b;
  b.min = {1, 0};
  b.max = {clamp32(125 + (-w) / cw), clamp32(114 + z * ((-h) / 8) + (h % 8 == 0 ? 1 : 0))};
  b.even_rows = true;
  return b;
}

CameraBounds camera_limits(Rect view, int zoom, const CameraLimitOptions& options) {
  CameraBounds b = camera_bounds({view.w, view.h}, zoom);
  const std::int64_t z = factor(zoom);
  if (view.x == 128 && options.single_window) {
    b.min.x = clamp32(1 - 3 * z);
    b.max.x = clamp32(b.max.x - 3 * z);
  }
  if (options.dual_shift) {
    const std::int64_t d = z * (std::int64_t{*options.dual_shift} / 32);
    b.min.x = clamp32(b.min.x - d);
    b.max.x = clamp32(b.max.x - d);
  }
  return b;
}

Camera clamp_camera(const Camera& camera, const CameraBounds& bounds) { return clamp_pixel(pixel64(camera), bounds); }

Camera scroll_pixels(const Camera& camera, Point delta, const CameraBounds& bounds) {
  Pixel64 p = pixel64(camera);
  p.x += delta.x;
  p.y += delta.y;
  return clamp_pixel(p, bounds);
}

Camera scroll_cells(const Camera& camera, ScrollDir dir, int step, const CameraBounds& bounds) {
  const std::int64_t s = std::clamp(step, 1, 99);
  const Point d = direction_vector(dir);
  Pixel64 p = pixel64(camera);
  p.x += s * d.x * 32;
  p.y += s * d.y * 16;
  return clamp_pixel(p, bounds);
}

Camera snap_to_cells(const Camera& camera) { return {camera.cell_x, camera.cell_y, {0, 0}}; }

Camera centre_on(Point cell, Size view, const CameraBounds& bounds) {
  const std::int64_t cx = std::int64_t{cell.x} - std::max(0, view.w) / 64;
  const std::int64_t cy = std::int64_t{cell.y} - std::max(0, view.h) / 16;
  return clamp_pixel({cx * 32, cy * 8}, bounds);
}

Camera rotated_camera(const Camera& camera, Rect view, int zoom, const CameraBounds& bounds) {
  const std::int64_t z = factor(zoom);
  const std::int64_t cx = 2 * (64 - z * (std::int64_t{view.x} / 32)) - camera.cell_x - z * (std::int64_t{view.w} / 32);
  const std::int64_t cy = std::min<std::int64_t>(118 - std::int64_t{camera.cell_y}, 114) - z * (std::int64_t{view.h} / 8);
  return clamp_pixel({cx * 32, cy * 8}, bounds);
}

MapViewport make_viewport(const Camera& camera, Rect view, int deepest_level, int zoom, bool rotated) {
  MapViewport v;
  v.cell_x = camera.cell_x;
  v.cell_y = camera.cell_y;
  v.origin = {view.x, view.y};
  v.redraw = view;
  v.deepest_level = deepest_level;
  v.zoom = zoom;
  v.rotated = rotated;
  v.scroll = camera.offset;
  v.world_edge = false;
  v.portal_tunnels = false;
  v.pixel_clip = false;
  return v;
}

Point direction_vector(ScrollDir dir) {
  switch (dir) {
    case ScrollDir::up:
      return {0, -1};
    case ScrollDir::down:
      return {0, 1};
    case ScrollDir::left:
      return {-1, 0};
    case ScrollDir::right:
      return {1, 0};
    case ScrollDir::up_left:
      return {-1, -1};
    case ScrollDir::up_right:
      return {1, -1};
    case ScrollDir::down_left:
      return {-1, 1};
    case ScrollDir::down_right:
      return {1, 1};
  }
  return {0, 0};
}

std::optional<ScrollDir> scroll_dir_from_code(std::uint16_t code) {
  if (code >= 49 && code <= 57) code = static_cast<std::uint16_t>(code + 162);
  switch (code) {
    case 211:
      return ScrollDir::down_left;
    case 212:
      return ScrollDir::down;
    case 213:
      return ScrollDir::down_right;
    case 214:
      return ScrollDir::left;
    case 216:
      return ScrollDir::right;
    case 217:
      return ScrollDir::up_left;
    case 218:
      return ScrollDir::up;
    case 219:
      return ScrollDir::up_right;
    default:
      return std::nullopt;
  }
}

std::optional<ScrollDir> scroll_dir_from_vector(Point v) {
  if (v.y < 0) return v.x < 0 ? ScrollDir::up_left : (v.x == 0 ? ScrollDir::up : ScrollDir::up_right);
  if (v.y > 0) return v.x < 0 ? ScrollDir::down_left : (v.x == 0 ? ScrollDir::down : ScrollDir::down_right);
  if (v.x < 0) return ScrollDir::left;
  if (v.x > 0) return ScrollDir::right;
  return std::nullopt;
}

}  // namespace vlk::render
