/*
 * Draws a map view into an 8-bit framebuffer by setting up a CellPainter and letting it visit the
 * cells. The constructor checks the graphics and tables and precomputes the car colours, and
 * check_view must pass before a view is drawn or measured, since it also makes the half-size
 * sprites. The painter gets the renderer itself, and the water switch is put back on before each
 * pass so that one pass cannot influence the next. The free functions hold the geometry that links
 * cells to pixels, which MapViewCache uses as well.
 */
#include <vlk/render/map_renderer.hpp>

#include <algorithm>
#include <array>
#include <limits>
#include <string>

#include <vlk/core/log.hpp>
#include <vlk/formats/error.hpp>
#include <vlk/render/hd_map.hpp>

#include "cell_painter.hpp"

namespace vlk::render {
namespace {

// The position of a code matters, not just its presence: position j selects entries 4j to 4j+3 of
// both recolour tables. Code 227 is at position 2 and so uses entries 8 to 11.
constexpr std::array<std::uint8_t, 12> kCarColourCodes{219, 206, 227, 174, 221, 196, 228, 189, 212, 217, 156, 211};

// Saturates instead of wrapping, so a sum made in 64 bits from extreme view values still ends up
// on the correct side.
std::int32_t clamp32(std::int64_t v) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::int32_t bound(std::int32_t v, std::int32_t limit) { return std::clamp(v, -limit, limit); }

}  // namespace

// Limits the view so that later 32-bit sums cannot overflow: 65536 cells of 32 pixels are 2097152
// pixels, and the origin and scroll add at most 16777216 each. Zoom and deepest level pass through
// unchanged; check_view judges those.
MapViewport bounded(const MapViewport& view) {
  constexpr std::int32_t kPixels = 1 << 24;
  constexpr std::int32_t kCellLimit = 1 << 16;
  MapViewport v = view;
  v.cell_x = bound(v.cell_x, kCellLimit);
  v.cell_y = bound(v.cell_y, kCellLimit);
  v.origin = {bound(v.origin.x, kPixels), bound(v.origin.y, kPixels)};
  v.scroll = {bound(v.scroll.x, kPixels), bound(v.scroll.y, kPixels)};
  v.redraw = {bound(v.redraw.x, kPixels), bound(v.redraw.y, kPixels), bound(v.redraw.w, kPixels),
              bound(v.redraw.h, kPixels)};
  return v;
}

// An id past the end and an image without pixels both give null, so a caller needs one test only.
// The pointer refers into sprites and lasts no longer than that storage.
const formats::HdImage* HdSpriteSet::find(std::uint16_t id) const {
  if (id >= sprites.size()) return nullptr;
  const formats::HdImage& image = sprites[id];
  return image.width == 0 || image.height == 0 ? nullptr : &image;
}

// view_tables_ has to be initialised before resolver_, because the latter moves tables away. The
// order of declaration in the class decides this, not the order written here.
MapRenderer::MapRenderer(const MapGraphics& graphics, world::GameTables tables)
    : graphics_(graphics), view_tables_(tables.view), resolver_(std::move(tables), graphics.tv) {
  const auto fail = [](const std::string& message) { throw formats::FormatError(message); };
  // The sprite count must match exactly, while the mask data below may be longer than needed.
  if (graphics_.sprites.size() != formats::kSpriteCount) {
    fail("map graphics hold " + std::to_string(graphics_.sprites.size()) + " sprites, expected " +
         std::to_string(formats::kSpriteCount));
  }
  if (graphics_.masks.size() < kMaskBytes) {
    fail("map graphics hold " + std::to_string(graphics_.masks.size()) + " mask bytes, expected " +
         std::to_string(kMaskBytes));
  }
  for (std::size_t i = 0; i < view_tables_.slope_shape.size(); ++i) {
    const std::uint16_t v = view_tables_.slope_shape[i];
    if (v > 8)
      fail("slope shape entry " + std::to_string(i) + " is " + std::to_string(v) + ", expected 0.." +
           std::to_string(8));
  }
  // These entries are signed, so both ends are tested, unlike the unsigned shapes above. 16 itself
  // is allowed.
  for (std::size_t i = 0; i < view_tables_.slope_colour_index.size(); ++i) {
    const std::int16_t v = view_tables_.slope_colour_index[i];
    if (v < 0 || v > 16) {
      fail("slope colour index entry " + std::to_string(i) + " is " + std::to_string(v) + ", expected 0..16");
    }
  }
  // There is a table for each possible model byte, so a lookup needs no range check. Models above
  // 53 get the identity table.
  car_remaps_.resize(256);
  for (std::size_t model = 0; model < car_remaps_.size(); ++model) {
    bool opaque = true;
    for (std::size_t v = 0; v < 256; ++v) {
      const std::uint8_t to = recolour_vehicle_pixel(view_tables_, static_cast<std::uint8_t>(model), static_cast<std::uint8_t>(v));
      car_remaps_[model][v] = to;
      // Pixel 0 is left out because it maps to itself for each model; only a visible pixel that
      // turns into 0 makes the table not opaque.
      if (v != 0 && to == 0) opaque = false;
    }
    car_remap_opaque_[model] = opaque;
  }
}

void MapRenderer::check_view(const MapViewport& view) {
  if (view.deepest_level < 0 || view.deepest_level > 15) {
    throw formats::FormatError("map view: deepest level " + std::to_string(view.deepest_level) + " is outside 0..15");
  }
  if (view.zoom != 1 && view.zoom != 2) {
    throw formats::FormatError("map view: zoom " + std::to_string(view.zoom) +
                               " is not 1 (full size) or 2 (half size)");
  }
  // The half-size sprites are made once, on the first view that needs them, so full-size drawing
  // works without the two extra files.
  if (view.zoom == 2 && half_sprites_.empty()) {
    if (graphics_.wide.size() < kWideBytes || graphics_.masks16.size() < kMask16Bytes) {
      throw formats::FormatError("map view: the half-size view needs WIDE.DAT (" + std::to_string(kWideBytes) +
                                 " bytes, have " + std::to_string(graphics_.wide.size()) + ") and MT.X16 (" +
                                 std::to_string(kMask16Bytes) + " bytes, have " +
                                 std::to_string(graphics_.masks16.size()) + ")");
    }
    // Built in a local vector and moved in at the end: if shrinking throws, half_sprites_ stays
    // empty and the next call starts again.
    std::vector<formats::Sprite> half;
    half.reserve(graphics_.sprites.size());
    for (std::size_t i = 0; i < graphics_.sprites.size(); ++i) {
      half.push_back(formats::shrink_half(graphics_.sprites[i], graphics_.wide[i] & 1u));
    }
    half_sprites_ = std::move(half);
    VLK_LOG_DEBUG("render", "half-size sprites made for {} ids", half_sprites_.size());
  }
}

void MapRenderer::draw(Framebuffer8& fb, const world::MapData& map, const MapViewport& view,
                       const MapViewState& state) {
  VLK_LOG_SCOPE("MapRenderer::draw", "cell=({}, {}) origin=({}, {}) D={} zoom={} rotated={}", view.cell_x, view.cell_y,
                view.origin.x, view.origin.y, view.deepest_level, view.zoom, view.rotated);
  check_view(view);
  overflow_.clear();
  // Every draw starts with the water switch on: what it paints never depends on an earlier draw.
  water_skip_ = true;
  CellPainter painter(*this, fb, map, view, state);
  const bool recording = hd_record_ != nullptr && view.zoom == 1;
  // The old operations are cleared even when this draw records nothing, so a half-size view does
  // not leave those of an earlier picture behind.
  if (hd_record_ != nullptr) {
    hd_record_->ops.clear();
    if (recording) painter.record(*hd_record_);
  }
  if (view.world_edge) {
    // The strips are filled before the painter runs, so that cells paint over them.
    for (const Rect& strip : world_edge_strips(view, fb.size())) {
      fb.fill_rect(strip, 0);
      if (recording) {
        HdMapOp op;
        op.kind = HdMapOp::Kind::terrain;
        op.wall = strip.h;
        // One bit for each pixel column of the strip: width 16 gives 0xFFFF, width 5 gives 0x1F.
        // The shift is done in 32 bits, so 16 is still valid.
        op.columns = static_cast<std::uint16_t>((1u << strip.w) - 1u);
        op.at = {strip.x, strip.y};
        op.box = strip;
        hd_record_->ops.push_back(op);
      } else if (hd_canvas_ != nullptr) {
        hd_canvas_->fill(strip, 0);
      }
    }
  }
  painter.run();
  painter.report();
}

// Repaints only the given parts of a picture. MapViewCache fills them with 0 first and passes the
// box of each cell, relative to the cell's screen position.
void MapRenderer::draw_cells(Framebuffer8& fb, const world::MapData& map, const MapViewport& view,
                             const MapViewState& state, const CellRange& range, std::span<const Rect> boxes,
                             std::span<const Rect> parts) {
  if (view.zoom != 1) throw formats::FormatError("map view: a part of the view is drawn at full size only");
  check_view(view);
  overflow_.clear();
  // One painter for all parts: its cars and tunnels are gathered once.
  CellPainter painter(*this, fb, map, view, state);
  for (const Rect& part : parts) {
    // Each part starts with the switch on, as a whole draw does; otherwise the result would depend
    // on the order of the parts.
    water_skip_ = true;
    MapViewport v = view;
    v.redraw = part;
    if (v.world_edge) {
      for (const Rect& strip : world_edge_strips(v, fb.size())) fb.fill_rect(strip, 0);
    }
    painter.clip_to(part);
    painter.run(range, boxes);
  }
  painter.report();
}

// Finds what each cell would paint, using an empty framebuffer. Boxes are stored relative to the
// cell's screen position, so they stay usable after a scroll. If the spans differ in length, the
// shorter one sets the count.
void MapRenderer::measure_cells(const world::MapData& map, const MapViewport& view, const MapViewState& state,
                                std::span<const Point> cells, std::span<CellBox> out) {
  if (view.zoom != 1) throw formats::FormatError("map view: cells are measured at full size only");
  check_view(view);
  Framebuffer8 none;
  CellPainter painter(*this, none, map, view, state);
  painter.measure();
  const std::size_t n = std::min(cells.size(), out.size());
  for (std::size_t i = 0; i < n; ++i) {
    const Point c = cells[i];
    // Switched on before each cell, so that finding it off afterwards shows that this very cell
    // changed it.
    water_skip_ = true;
    painter.reset_extent();
    painter.cell(c.x, c.y);
    const Rect e = painter.extent();
    const Point a = cell_screen_position(bounded(view), c.x, c.y);
    out[i].box = e.empty() ? Rect{} : Rect{e.x - a.x, e.y - a.y, e.w, e.h};
    const Rect k = painter.car_extent();
    out[i].cars = k.empty() ? Rect{} : Rect{k.x - a.x, k.y - a.y, k.w, k.h};
    out[i].carries_water = !water_skip_;
  }
  water_skip_ = true;
}

void MapRenderer::draw_sprite(Framebuffer8& fb, std::uint16_t id, Point at, int frame, Rect clip,
                              const MapViewState& state) {
  static const world::MapFiles kNoMap{};
  MapViewport view;
  view.redraw = clip;
  CellPainter painter(*this, fb, kNoMap, false, view, state);
  painter.set_phase(frame);
  painter.special(id, at.x, at.y, nullptr);
  painter.report();
}

// The ends x1 and y1 are exclusive, while x0 and y0 may be negative and are for the caller to
// clamp. At full size, with cell, origin and scroll 0 and a 640 by 480 redraw area, a is 32 and c
// is 16, giving columns 0 to 22 and rows -1 to 92.
CellRange redraw_cells(const MapViewport& view) {
  const std::int64_t a = std::int64_t{view.redraw.x} - view.origin.x + 32;
  const std::int64_t c = std::int64_t{view.redraw.y} - view.origin.y + 16;
  const std::int64_t zoom = view.zoom;
  CellRange r;
  r.x0 = clamp32(view.cell_x + a / 32 - 1);
  r.x1 = clamp32(
      std::min<std::int64_t>(127, view.cell_x + zoom * ((a + view.redraw.w) / 32) + 2 - (view.scroll.x == 0 ? 1 : 0)));
  r.y0 = clamp32(view.cell_y + c / 8 - 3);
  r.y1 = clamp32(std::min<std::int64_t>(127, view.cell_y + zoom * ((c + view.redraw.h) / 8) + 30));
  return r;
}

// Columns are 32 pixels apart, rows 8, and odd rows sit 16 further right. With origin, scroll and
// first cell 0, cell (3, 5) lands at (96, 32). Zoom plays no part.
Point cell_screen_position(const MapViewport& view, std::int32_t x, std::int32_t y) {
  return {
      clamp32(std::int64_t{view.origin.x} + 32 * (std::int64_t{x} - view.cell_x) + 16 * (y & 1) - 16 - view.scroll.x),
      clamp32(std::int64_t{view.origin.y} + 8 * (std::int64_t{y} - view.cell_y) - 8 - view.scroll.y)};
}

// Only pixels 16 to 19 and 236 to 239 can change. Pixel 18 with code 227 (position 2) reads
// recolour_low[10], and pixel 237 with code 206 (position 1) reads recolour_high[5]. Code 0 or an
// unlisted code leaves the pixel alone.
std::uint8_t recolour_vehicle_pixel(const world::ViewTables& tables, std::uint8_t model, std::uint8_t pixel) {
  const bool low = pixel >= 16 && pixel <= 19;
  const bool high = pixel >= 236 && pixel <= 239;
  if ((!low && !high) || model > 53) return pixel;
  const std::uint8_t code = tables.car_colour[model];
  if (code == 0) return pixel;
  const auto it = std::find(kCarColourCodes.begin(), kCarColourCodes.end(), code);
  if (it == kCarColourCodes.end()) return pixel;
  const auto j = static_cast<std::size_t>(it - kCarColourCodes.begin());
  return low ? tables.recolour_low[4 * j + pixel - 16u] : tables.recolour_high[4 * j + pixel - 236u];
}

// Cuts the visible redraw area into columns at most 16 wide, a limit that draw needs for its
// 16-bit column mask. An area 40 wide gives widths 16, 16 and 8.
std::vector<Rect> world_edge_strips(const MapViewport& view, Size fb) {
  std::vector<Rect> strips;
  const Rect area = intersect(view.redraw, Rect{0, 0, fb.w, fb.h});
  if (area.empty()) return strips;
  for (std::int32_t x = area.x; x < area.x + area.w; x += 16) {
    strips.push_back({x, area.y, std::min(16, area.x + area.w - x), area.h});
  }
  return strips;
}

}  // namespace vlk::render
