#pragma once
// The working object of one map draw (and of one single-sprite draw): walks the cells of the
// redraw range back to front and each cell's 16 levels bottom up, deciding per level between
// terrain, a cell-type sprite, track with its vehicles, a tower, or a portal tunnel. All sprite
// drawing ends in `blit`, which clips, mirrors, recolours cars and feeds the frame buffer, the
// HD canvas and the trace.
#include <array>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include <vlk/render/map_renderer.hpp>
#include <vlk/render/portal_tunnels.hpp>
#include <vlk/render/terrain.hpp>

namespace vlk::render {

// The viewport with every coordinate limited to +-2^24 (cells to +-2^16), so that no position
// sum of a draw can overflow; such views lie far outside any frame buffer either way.
MapViewport bounded(const MapViewport& view);

class CellPainter {
 public:
  enum class Next : std::uint8_t { level = 0, stop_cell = 1 };

  // Over a map that passed MapData::from_files: collects its cars and, when asked, its tunnels.
  CellPainter(MapRenderer& r, Framebuffer8& fb, const world::MapData& map, const MapViewport& view,
              const MapViewState& state);
  // Over raw files (an empty set for single sprites). Layers of the wrong size are not read: the
  // painter then paints no cells.
  CellPainter(MapRenderer& r, Framebuffer8& fb, const world::MapFiles& files, bool map_rotated, const MapViewport& view,
              const MapViewState& state);
  CellPainter(const CellPainter&) = delete;
  CellPainter& operator=(const CellPainter&) = delete;

  // At full size: records into `rec` from now on instead of painting the HD canvas directly; the
  // recording's clip becomes the pixel clip. Half-size painters record nothing.
  void record(HdMapRecording& rec);
  void run();
  // Walks `range` instead of the view's own range; with `boxes` (indexed y * 128 + x, each relative
  // to its cell's anchor) it passes over the cells whose box misses the clip rectangle.
  void run(const CellRange& range, std::span<const Rect> boxes);
  void cell(std::int32_t x, std::int32_t y);
  // From now on nothing is painted and nothing clips: every cell drawn only widens `extent`.
  void measure();
  // Paints only within `part` (frame-buffer pixels) from now on, as a view whose redraw
  // rectangle is `part` would.
  void clip_to(const Rect& part);
  // The box of everything painted since the last reset, in frame-buffer pixels.
  Rect extent() const;
  // The box of the vehicles painted since the last reset.
  Rect car_extent() const;
  void reset_extent();
  void special(std::uint16_t id, std::int32_t sx, std::int32_t sy, const world::VehicleCar* car);
  void blit(std::uint16_t id, std::int32_t x, std::int32_t y, bool mirrored, std::int32_t rows,
            const world::VehicleCar* car);
  // The animation phase of single-sprite draws.
  void set_phase(std::int32_t f) { f_ = f & 3; }
  // Logs the draw's skipped cells and sprites, once each with a count.
  void report() const;
  bool layers_usable() const { return layers_ok_; }
  std::size_t tunnel_count() const { return tunnels_ != nullptr ? tunnels_->size() : 0; }

 private:
  struct Problem {
    std::uint64_t count = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t level = 0;
    std::uint32_t value = 0;
  };

  Point map_cell() const;
  std::size_t map_index() const;
  std::uint32_t key(std::int32_t level) const;
  std::uint16_t mr_word(std::size_t cell) const;
  std::int32_t vertex(std::int32_t vx, std::int32_t vy) const;
  void find_tunnels();

  bool bare_slope_ground(std::uint16_t code, std::uint16_t track, std::int32_t k, std::int32_t level) const;
  Next sprite_part(std::uint16_t id, std::uint16_t track, std::int32_t k, std::int32_t& level, std::int32_t& yc);
  Next tower(std::uint16_t id, std::int32_t& level, std::int32_t& yc);
  void level_sprite(std::uint16_t id, std::int32_t level, std::int32_t yc, std::int32_t visible_level);
  void vehicles(std::int32_t yc, std::uint16_t track);
  Point halved(std::int32_t x, std::int32_t y) const;

  bool terrain_part(std::uint16_t id, std::int32_t k, std::int32_t yc);
  void terrain(std::int32_t p7, std::int32_t p8, std::int32_t p11);
  void full_half(const TerrainHalf& h, bool right, std::int32_t hx, std::int32_t flag);
  // Records a full-size half whose visible columns are c0 <= c < c1.
  void record_half(const TerrainHalf& h, bool right, std::int32_t hx, std::int32_t flag, std::int32_t c0,
                   std::int32_t c1);
  // Up to 8 half-size pixels of one row from x: mask values 0 skip, 2 take `grid`, others `plain`
  // (no mask: all `plain`); clipped, and listed in the overflow below the redraw rectangle.
  void half_span(std::int32_t x, std::int32_t y, const std::uint8_t* mask, std::uint8_t grid, std::uint8_t plain);
  std::array<std::int32_t, 4> cut_corners() const;
  bool is_terrain_id(std::uint16_t id) const;
  void widen(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1);

  MapRenderer& r_;
  const world::ViewTables& t_;
  Framebuffer8& fb_;
  const world::MapFiles& files_;
  MapViewport view_;
  MapViewState state_;
  std::int32_t d_ = 15;
  bool half_ = false;
  bool rot_ = false;
  HdCanvas* hd_ = nullptr;
  const HdSpriteSet* hd_set_ = nullptr;
  HdMapRecording* rec_ = nullptr;
  std::int32_t clip_x0_ = 0, clip_y0_ = 0, clip_x1_ = 0, clip_y1_ = 0;
  std::int32_t terrain_x0_ = 0, terrain_x1_ = 0;
  std::int32_t half_terrain_y1_ = 0;
  std::int32_t vclip_y0_ = 0, vclip_y1_ = 0;
  std::unordered_map<std::uint32_t, std::vector<world::VehicleCar>> cars_;
  const std::unordered_map<std::uint32_t, PortalTunnel>* tunnels_ = nullptr;  // the renderer's, while found
  std::int32_t x_ = 0, y_ = 0, level_ = 0;
  std::uint32_t type_ = 0;
  std::uint16_t entry_ = 0, mr_view_ = 0;
  std::int32_t f_ = 0;
  std::array<std::int32_t, 4> raw_{};
  std::int32_t raw_low_ = 0, m_ = 0;
  bool water3_ = false;
  std::int32_t sx_ = 0, sy_ = 0;
  bool layers_ok_ = false;
  struct Extent {
    std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    void reset();
    void widen(std::int64_t ax0, std::int64_t ay0, std::int64_t ax1, std::int64_t ay1);
    Rect rect() const;
  };

  bool measuring_ = false;
  bool drawing_cars_ = false;
  Extent all_;
  Extent cars_ext_;
  std::size_t cell_types_ = 0;
  Problem bad_type_;
  Problem bad_sprite_;
  Problem bad_variant_;
  std::vector<std::uint8_t> line_;  // one mirrored or recoloured sprite row
};

}  // namespace vlk::render
