#pragma once
// The editor's map view: where the map picture sits on the 8-bit canvas and which part of the map
// it shows (camera, zoom, deepest drawn level, the view turned by 180 degrees), the map data of a
// document as the map renderer draws it, the square footprint of a brush and the outline shapes
// (grid, brush, cursor, markers, selection) that the editor paints over the picture.
//
// The camera is always kept in unrotated map coordinates; every camera operation clamps it into
// the bounds of the current area and zoom, which are recomputed each time.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <vlk/render/camera.hpp>
#include <vlk/render/framebuffer.hpp>
#include <vlk/render/map_renderer.hpp>
#include <vlk/render/picking.hpp>
#include <vlk/world/map_data.hpp>

namespace vlk::editor {
class Document;
}

namespace vlk::editor_ui {

class MapView {
 public:
  // The smallest area the view accepts, in canvas pixels.
  static constexpr std::int32_t kMinWidth = 32;
  static constexpr std::int32_t kMinHeight = 16;

  const render::Rect& area() const noexcept { return area_; }
  const render::Camera& camera() const noexcept { return camera_; }
  int zoom() const noexcept { return zoom_; }
  int deepest_level() const noexcept { return deepest_; }
  bool rotated() const noexcept { return rotated_; }

  // The camera's limits for the current area and zoom: those of a single map window, with the
  // maximum never below the minimum, and odd rows allowed.
  render::CameraBounds bounds() const;
  // Stores the area (at least 32 x 16 pixels) and moves the camera back inside.
  void set_area(render::Rect area);
  void set_camera(const render::Camera& camera);
  void scroll_pixels(render::Point delta);
  // `steps` whole cells (1..99) in a direction.
  void scroll_cells(render::ScrollDir dir, int steps);
  // Shows the map cell in the middle of the area, in the rotated view as well.
  void centre_on(render::Point cell);
  // 2 is the half-size map; every other value gives the normal size.
  void set_zoom(int zoom);
  // Clamped to 0..15; the camera stays.
  void set_deepest_level(int level);
  // Stores the flag; the camera stays as it is (it is never rotated itself).
  void set_rotated(bool rotated) noexcept { rotated_ = rotated; }
  // What the renderer draws: the area, from the camera (turned when the view is), clipped per pixel.
  render::MapViewport viewport() const;

 private:
  render::Rect area_{0, 0, 640, 480};
  render::Camera camera_{8, 0, {0, 0}};
  int zoom_ = 1;
  int deepest_ = 15;
  bool rotated_ = false;
};

// Which overlays the editor draws.
struct OverlayOptions {
  bool enabled = true;
  bool cursor = true;
  bool brush = true;
  bool grid = false;
  bool markers = true;
};

enum class OverlayKind : std::uint8_t { grid = 0, brush = 1, cursor = 2, marker = 3, selection = 4 };

struct OverlayShape {
  OverlayKind kind = OverlayKind::grid;
  render::Diamond diamond;
  bool operator==(const OverlayShape&) const = default;
};

// What the overlays of one frame show.
struct OverlayInput {
  std::optional<render::Point> cursor;     // the cell under the pointer
  std::optional<render::Point> selection;  // the cell the inspector shows
  int brush = 1;                           // side of the square brush, in cells
  bool show_brush = false;                 // the current tool paints with a brush
  std::span<const render::Point> markers;  // cells to mark, in order
  std::optional<int> working_level;        // diamonds flat at this level instead of the ground
};

// The document's current map as the renderer reads it: the file image's map files, the piece
// layer, the extra buses' vehicle records when any is in use, and the extended catalogue's rows
// and type layer when the catalogue outgrew the game's files. Passes on what
// world::MapData::from_files throws.
world::MapData map_data(const editor::Document& doc);

// Fills the viewport's redraw rectangle with index 0 and draws the map into it.
void draw_map_picture(render::MapRenderer& renderer, render::Framebuffer8& fb, const world::MapData& map,
                      const render::MapViewport& viewport, const render::MapViewState& state);

// The cells of a square brush of `size` (1..9) cells around `centre`, rows then columns ascending;
// an even size reaches one further toward +x and +y. Cells off the map are left out.
std::vector<render::Point> brush_cells(render::Point centre, int size);

// The outline shapes over the map picture: grid, markers, selection, brush and cursor, in this
// order. `heights` is the map's height layer (128 x 128 bytes).
std::vector<OverlayShape> build_overlays(const render::MapViewport& viewport, std::span<const std::uint8_t> heights,
                                         const OverlayOptions& options, const OverlayInput& input);

}  // namespace vlk::editor_ui
