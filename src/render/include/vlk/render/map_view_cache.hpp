#pragma once
// The picture of one map view kept between frames: after a game tick or a scroll only what
// changed is painted again. It keeps the layers, the cars and the view it last showed, and for
// every cell the box of what that cell paints and of what its vehicles paint; a cell whose layers
// or corner heights changed is painted again within its old and new box, a cell whose vehicles
// alone changed within their old and new boxes, a scroll moves the pixels and paints the
// uncovered strips and the boxes of the cells that entered or left the view's cell range. Each
// part is painted with the whole view's cell range, in the same order, so the picture equals a
// whole drawing of the view pixel for pixel. Whatever the cache cannot follow (other tables, cut
// level, rotation, half size, a changed portal tunnel, a cell whose drawing depends on the cell
// before it) makes it draw the whole view.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include <vlk/render/framebuffer.hpp>
#include <vlk/render/map_renderer.hpp>
#include <vlk/world/map_data.hpp>

namespace vlk::render {

// Sets `mark` in `cells` (128 x 128, y * 128 + x) for every cell whose own drawing may differ
// between two maps' layers: a changed MB, MR, MA, MX or piece entry, a changed height at one of
// its corners, or a changed row of its cell type or track entry in the sprite tables. Every cell
// is marked when the layers do not have their full sizes or the two maps' table sizes differ.
// True when any cell was marked.
bool mark_changed_cells(const world::MapFiles& was, const world::MapFiles& now, std::span<std::uint8_t> cells,
                        std::uint8_t mark);

class MapViewCache {
 public:
  struct Update {
    bool whole = false;       // the whole view was drawn
    bool moved = false;       // the pixels were moved for a scroll
    std::size_t parts = 0;    // rectangles painted again (without a whole drawing)
    std::int64_t pixels = 0;  // their pixels
    Rect bounds{};            // the box around them
    std::string_view why;     // with `whole`: what the picture could not follow
  };

  // Brings the picture (of frame-buffer size `size`) up to date with `map` for `view`, whose
  // redraw rectangle is the whole view; only the pixels inside it are kept. Throws what the
  // renderer throws.
  Update update(MapRenderer& renderer, const world::MapData& map, const MapViewport& view, const MapViewState& state,
                Size size);
  // The picture in frame-buffer coordinates; the view's rectangle holds the map.
  const Framebuffer8& picture() const noexcept { return picture_; }
  // What the last update did.
  const Update& last() const noexcept { return last_; }
  // Forgets everything: the next update draws the whole view.
  void clear();

 private:

  Update draw_whole(MapRenderer& renderer, const world::MapData& map, const MapViewport& view,
                    const MapViewState& state, Size size, std::string_view why);
  // What keeps the picture from following the change; empty when it can.
  std::string_view changed_setting(const MapRenderer& renderer, const world::MapData& map, const MapViewport& view,
                                   const MapViewState& state, Size size) const;
  // Measures every cell of the range that has no box yet; false when a cell's drawing depends on
  // the cell before it.
  bool measure_range(MapRenderer& renderer, const world::MapData& map, const MapViewport& view, const CellRange& range);
  void remember(const world::MapData& map);

  Update update_parts(MapRenderer& renderer, const world::MapData& map, const MapViewport& view,
                      const MapViewState& state, Size size);

  Framebuffer8 picture_;
  Update last_{};
  bool valid_ = false;
  const MapRenderer* renderer_ = nullptr;
  const MapGraphics* graphics_ = nullptr;
  std::uint64_t generation_ = 0;
  MapViewport view_{};
  MapViewState state_{};
  CellRange range_{};
  world::MapFiles copy_;  // the layers and sprite tables drawn (only those fields are kept)
  std::vector<world::VehicleCar> cars_;  // sorted by cell, in drawing order within a cell
  std::vector<std::uint32_t> tunnels_;   // what the portal tunnels depend on
  std::vector<Rect> boxes_;              // 128 x 128, relative to each cell's anchor
  std::vector<Rect> car_boxes_;          // the part of each box that the cell's vehicles paint
  std::vector<std::uint8_t> measured_;   // 128 x 128
};

}  // namespace vlk::render
