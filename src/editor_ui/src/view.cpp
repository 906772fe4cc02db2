/*
 * Holds the map view's camera, gathers a document's data for the renderer, and builds the shapes
 * laid over the map picture. MapView keeps its camera unrotated and passes every change through
 * the limits from bounds(), which depend on the current area and zoom; viewport() turns the camera
 * only on the way out. That viewport then feeds both draw_map_picture and build_overlays. map_data
 * goes through document_files, which starts from the document's file slots and adds or replaces
 * parts when the document uses extended data.
 */
#include <vlk/editor_ui/view.hpp>

#include <algorithm>
#include <cstddef>
#include <utility>

#include <vlk/core/log.hpp>
#include <vlk/editor/document.hpp>
#include <vlk/save/save_set.hpp>

#include "document_files.hpp"

namespace vlk::editor_ui {
namespace {

constexpr std::int32_t kLastCell = 127;

// A half turn of the map, and its own inverse: (10, 20) becomes (117, 107), and mirroring that
// gives (10, 20) again.
render::Point mirrored(render::Point cell) { return {kLastCell - cell.x, kLastCell - cell.y}; }

const std::vector<std::uint8_t>& slot(const editor::Document& doc, save::SaveFile file) {
  return doc.files()[static_cast<std::size_t>(file)];
}

}  // namespace

// ---- MapView ----

render::CameraBounds MapView::bounds() const {
  // The limits are computed afresh from area_ and zoom_ on each call, so a setter must store its
  // new value before it clamps the camera.
  render::CameraBounds b = render::camera_limits(area_, zoom_, {.single_window = true, .dual_shift = std::nullopt});
  // Raising max to min keeps the range from being inverted; an axis with no room to scroll then
  // has a single allowed position.
  b.max.x = std::max(b.max.x, b.min.x);
  b.max.y = std::max(b.max.y, b.min.y);
  b.even_rows = false;
  return b;
}

void MapView::set_area(render::Rect area) {
  area.w = std::max(area.w, kMinWidth);
  area.h = std::max(area.h, kMinHeight);
  area_ = area;
  camera_ = render::clamp_camera(camera_, bounds());
}

void MapView::set_camera(const render::Camera& camera) { camera_ = render::clamp_camera(camera, bounds()); }

void MapView::scroll_pixels(render::Point delta) { camera_ = render::scroll_pixels(camera_, delta, bounds()); }

void MapView::scroll_cells(render::ScrollDir dir, int steps) {
  camera_ = render::scroll_cells(camera_, dir, steps, bounds());
}

// In a rotated view the cell appears at its mirrored place, so the camera is first centred there.
// rotated_camera then converts the result back to the unrotated form that camera_ holds, and
// viewport() applies the same conversion again for display.
void MapView::centre_on(render::Point cell) {
  const render::CameraBounds b = bounds();
  const render::Size size{zoom_ * area_.w, zoom_ * area_.h};
  if (!rotated_) {
    camera_ = render::centre_on(cell, size, b);
    return;
  }
  const render::Camera turned = render::centre_on(mirrored(cell), size, b);
  camera_ = render::rotated_camera(turned, area_, zoom_, b);
}

void MapView::set_zoom(int zoom) {
  // Any value other than 2 falls back to 1, so zoom_ can't become 0 or negative here and upset the
  // sizes multiplied by it.
  zoom_ = zoom == 2 ? 2 : 1;
  camera_ = render::clamp_camera(camera_, bounds());
}

void MapView::set_deepest_level(int level) { deepest_ = std::clamp(level, 0, 15); }

render::MapViewport MapView::viewport() const {
  const render::Camera camera = rotated_ ? render::rotated_camera(camera_, area_, zoom_, bounds()) : camera_;
  render::MapViewport v = render::make_viewport(camera, area_, deepest_, zoom_, rotated_);
  v.pixel_clip = true;
  return v;
}

// ---- map data ----

world::MapFiles detail::document_files(const editor::Document& doc) {
  using save::SaveFile;
  world::MapFiles files;
  files.mb = slot(doc, SaveFile::mb);
  files.mr = slot(doc, SaveFile::mr);
  files.mh = slot(doc, SaveFile::mh);
  files.ma = slot(doc, SaveFile::ma);
  files.db = slot(doc, SaveFile::db);
  files.dr = slot(doc, SaveFile::dr);
  files.dc = slot(doc, SaveFile::dc);
  files.av = slot(doc, SaveFile::av);
  files.at = slot(doc, SaveFile::at);
  const sim::transport::MapLayers& layers = doc.map();
  files.pieces = layers.pieces;
  const sim::transport::Network& net = doc.network();
  if (net.extra_buses_used()) {
    // The vehicles beyond the game's 52 slots, in slot order.
    for (std::size_t i = world::kVehicleSlots; i < net.vehicles.size(); ++i) {
      const auto record = net.vehicles[i].to_bytes();
      // The records are joined end to end with no separator, so a reader has to split them by
      // record size.
      files.at_extra.insert(files.at_extra.end(), record.begin(), record.end());
    }
  }
  if (layers.extended()) {
    // This replaces the db bytes copied from the file slot above, so it has to come after that
    // assignment.
    files.db = layers.db;
    files.mx = layers.mx;
  }
  return files;
}

world::MapData map_data(const editor::Document& doc) {
  return world::MapData::from_files(detail::document_files(doc), doc.av().name());
}

void draw_map_picture(render::MapRenderer& renderer, render::Framebuffer8& fb, const world::MapData& map,
                      const render::MapViewport& viewport, const render::MapViewState& state) {
  // The redraw area is cleared first so that pixels the renderer leaves alone don't keep the
  // previous picture.
  fb.fill_rect(viewport.redraw, 0);
  renderer.draw(fb, map, viewport, state);
}

// ---- brush and overlays ----

std::vector<render::Point> brush_cells(render::Point centre, int size) {
  size = std::clamp(size, 1, 9);
  // Integer division truncates toward zero, so an odd brush is centred and an even one reaches one
  // cell further to the positive side: size 3 covers offsets -1 to 1, size 4 covers -1 to 2.
  const int first = (1 - size) / 2;
  std::vector<render::Point> cells;
  cells.reserve(static_cast<std::size_t>(size * size));
  for (int dy = first; dy < first + size; ++dy) {
    for (int dx = first; dx < first + size; ++dx) {
      const render::Point cell{centre.x + dx, centre.y + dy};
      // Cells off the map are dropped, not moved to the edge, so a size 3 brush centred on (0, 0)
      // yields four cells.
      if (cell.x < 0 || cell.x > kLastCell || cell.y < 0 || cell.y > kLastCell) continue;
      cells.push_back(cell);
    }
  }
  return cells;
}

// Shapes are appended in a fixed order: grid, markers, selection, brush, cursor. Code that paints
// them in sequence therefore puts the cursor on top.
std::vector<OverlayShape> build_overlays(const render::MapViewport& viewport, std::span<const std::uint8_t> heights,
                                         const OverlayOptions& options, const OverlayInput& input) {
  std::vector<OverlayShape> shapes;
  if (!options.enabled) return shapes;
  const auto add = [&](OverlayKind kind, render::Point cell) {
    shapes.push_back({kind, render::cell_diamond(viewport, heights, cell, input.working_level)});
  };
  if (options.grid) {
    const render::CellRange range = render::redraw_cells(viewport);
    for (std::int32_t row = std::max(range.y0, 0); row < std::min(range.y1, kLastCell); ++row) {
      for (std::int32_t column = std::max(range.x0, 0); column < std::min(range.x1, kLastCell); ++column) {
        // cell_diamond mirrors a rotated view's cells; hand it the map cell shown at this place.
        const render::Point cell{column, row};
        add(OverlayKind::grid, viewport.rotated ? mirrored(cell) : cell);
      }
    }
  }
  if (options.markers) {
    for (const render::Point cell : input.markers) add(OverlayKind::marker, cell);
  }
  if (input.selection) add(OverlayKind::selection, *input.selection);
  if (input.cursor) {
    // A brush of size 1 covers just the cursor's own cell, so it adds no shape of its own.
    if (options.brush && input.show_brush && input.brush > 1) {
      for (const render::Point cell : brush_cells(*input.cursor, input.brush)) add(OverlayKind::brush, cell);
    }
    if (options.cursor) add(OverlayKind::cursor, *input.cursor);
  }
  VLK_LOG_TRACE("editor.ui", "overlays: {} shapes", shapes.size());
  return shapes;
}

}  // namespace vlk::editor_ui
