#pragma once
// The map view: draws a 128 x 128 map in the staggered isometric layout (cells 32 pixels wide,
// rows 8 pixels apart, odd rows shifted by 16, 16 pixels a height level) into the 8-bit frame
// buffer, back to front, with its sprites, terrain masks, cut-away levels, half-size view, rotated
// view and portal tunnels; optionally also onto an HD canvas and into a trace for tests.
#include <array>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include <vlk/formats/hd_image.hpp>
#include <vlk/formats/palette.hpp>
#include <vlk/formats/sprites.hpp>
#include <vlk/render/framebuffer.hpp>
#include <vlk/render/hd_canvas.hpp>
#include <vlk/render/map_graphics.hpp>
#include <vlk/render/portal_tunnels.hpp>
#include <vlk/world/game_tables.hpp>
#include <vlk/world/map_data.hpp>
#include <vlk/world/sprite_resolver.hpp>

namespace vlk::render {

// What one map draw shows.
struct MapViewport {
  std::int32_t cell_x = 0;  // the view's reference cell
  std::int32_t cell_y = 0;
  Point origin{};                   // frame-buffer pixel the reference cell is laid out from
  Rect redraw{};                    // frame-buffer rectangle to paint
  std::int32_t deepest_level = 15;  // the cut level D, 0..15 (15 shows everything)
  std::int32_t zoom = 1;            // 1 full size, 2 half size
  bool rotated = false;             // the map turned by 180 degrees
  Point scroll{};                   // pixel offset subtracted from every cell position
  bool world_edge = false;          // fill the redraw area with index 0 first
  bool portal_tunnels = false;      // draw the tunnels from portals to the map's edge
  bool pixel_clip = false;          // clip terrain per pixel rather than in 8-pixel groups

  bool operator==(const MapViewport&) const = default;
};

// The two game-state words the map view needs.
struct MapViewState {
  std::uint16_t mesh = 0;       // grid mode: added to sprite ids 0 and 1, colours grid pixels
  std::uint16_t sprite_c7 = 0;  // drawn wherever the map asks for sprite 199

  bool operator==(const MapViewState&) const = default;
};

// Cells x0 <= x < x1, y0 <= y < y1.
struct CellRange {
  std::int32_t x0 = 0;
  std::int32_t x1 = 0;
  std::int32_t y0 = 0;
  std::int32_t y1 = 0;
  bool operator==(const CellRange&) const = default;
};

// One traced draw operation.
struct MapDrawCall {
  enum class Kind : std::uint8_t { sprite = 0, terrain = 1 };
  Kind kind = Kind::sprite;
  std::int32_t cell_x = 0;  // view coordinates
  std::int32_t cell_y = 0;
  std::int32_t level = 0;
  std::uint16_t id = 0;  // the sprite blitted (after variants, mirroring, rotation); 0 for terrain
  Point at{};            // sprite: top-left pixel; terrain: the cell's anchor
  bool mirrored = false;
  std::array<std::int32_t, 4> corners{};  // terrain: corner heights after the cut
  std::array<std::int32_t, 5> flags{};    // terrain: p7, p8, p11, p12, p13

  bool operator==(const MapDrawCall&) const = default;
};

// High-resolution sprites of one scale, indexed by sprite id.
struct HdSpriteSet {
  std::int32_t scale = 1;
  std::vector<formats::HdImage> sprites;
  const formats::Palette* reference = nullptr;

  // The image of a sprite id, or null when there is none (or it is empty).
  const formats::HdImage* find(std::uint16_t id) const;
};

class CellPainter;
struct HdMapRecording;

class MapRenderer {
 public:
  struct Pixel {
    Point at{};
    std::uint8_t index = 0;
    bool operator==(const Pixel&) const = default;
  };

  // Keeps `graphics` by reference (it must outlive the renderer). Throws vlk::formats::FormatError
  // when the resolver refuses the tables or TV.DAT, the graphics do not hold 512 sprites and
  // 18432 mask bytes, or a slope table entry is out of range.
  MapRenderer(const MapGraphics& graphics, world::GameTables tables);
  // The renderer keeps a reference to its graphics: a temporary would dangle.
  MapRenderer(MapGraphics&& graphics, world::GameTables tables) = delete;
  MapRenderer(const MapRenderer&) = delete;
  MapRenderer& operator=(const MapRenderer&) = delete;

  // Paints the view. Throws vlk::formats::FormatError for a cut level outside 0..15, a zoom other
  // than 1 or 2, or a half-size draw without WIDE.DAT and MT.X16. A bad cell type or sprite id is
  // logged once per draw (with a count and the first case) and skipped.
  void draw(Framebuffer8& fb, const world::MapData& map, const MapViewport& view, const MapViewState& state);
  // Paints parts of the view, each as `draw` would paint it there with the part as its redraw
  // rectangle (`view.redraw` is not read): `range` is the cell range of the whole view
  // (redraw_cells of it), walked in the same order; cells whose box in `boxes` (128 x 128, indexed
  // y * 128 + x, relative to the cell's anchor, as `measure_cells` gives them) misses a part are
  // passed over. Full size only; nothing is recorded for HD.
  void draw_cells(Framebuffer8& fb, const world::MapData& map, const MapViewport& view, const MapViewState& state,
                  const CellRange& range, std::span<const Rect> boxes, std::span<const Rect> parts);
  // What a cell paints at full size, unclipped, relative to its anchor (cell_screen_position);
  // `cars` is the part of it its vehicles paint; `carries_water` tells that the cell leaves the
  // water switch off for the next cell, so that what that cell paints depends on this one.
  struct CellBox {
    Rect box{};
    Rect cars{};
    bool carries_water = false;
    bool operator==(const CellBox&) const = default;
  };
  // Measures the listed cells (view coordinates) of the view; `out` gets one box per cell. Throws
  // vlk::formats::FormatError as `draw` does, and for a half-size view.
  void measure_cells(const world::MapData& map, const MapViewport& view, const MapViewState& state,
                     std::span<const Point> cells, std::span<CellBox> out);
  // One map sprite without a map, drawn at `at` (plus its y offset) as the map would draw it,
  // clipped to `clip` and the frame buffer; `frame` (modulo 4) animates water and slopes.
  void draw_sprite(Framebuffer8& fb, std::uint16_t id, Point at, int frame, Rect clip, const MapViewState& state);

  // Pixels the last draw wrote on the row just below its redraw rectangle (half size only).
  const std::vector<Pixel>& overflow() const { return overflow_; }
  // Optional outputs; null switches one off. The caller keeps them alive while set.
  void set_hd(HdCanvas* canvas, const HdSpriteSet* sprites) {
    hd_canvas_ = canvas;
    hd_sprites_ = sprites;
  }
  HdCanvas* hd_canvas() const { return hd_canvas_; }
  const HdSpriteSet* hd_sprites() const { return hd_sprites_; }
  void set_trace(std::vector<MapDrawCall>* trace) { trace_ = trace; }
  std::vector<MapDrawCall>* trace() const { return trace_; }
  // While set, full-size draws record their operations there (emptied at the start of every
  // draw; half-size draws leave it empty) and paint no HD canvas directly.
  void record_hd(HdMapRecording* recording) { hd_record_ = recording; }
  HdMapRecording* hd_recording() const { return hd_record_; }
  // Paints the operations `which` (indices into the recording) onto the canvas within `clip`
  // (frame-buffer pixels), with the HD sprites when their scale is the canvas's.
  void replay_hd(HdCanvas& canvas, const HdSpriteSet* sprites, const HdMapRecording& recording,
                 std::span<const std::uint32_t> which, Rect clip) const;
  // Drops the half-size sprites made from the graphics, after their sprites were replaced.
  void graphics_changed() {
    half_sprites_.clear();
    ++generation_;
  }
  // Counts the calls of graphics_changed: pictures kept from an older count are stale.
  std::uint64_t generation() const noexcept { return generation_; }

  const world::ViewTables& view_tables() const { return view_tables_; }
  // Every pixel value of a car of that model in the model's colours (recolour_vehicle_pixel),
  // worked out once for the renderer's tables.
  const std::array<std::uint8_t, 256>& car_remap(std::uint8_t model) const { return car_remaps_[model]; }
  // Whether that remap keeps every opaque pixel (non-zero) opaque.
  bool car_remap_opaque(std::uint8_t model) const { return car_remap_opaque_[model]; }
  const MapGraphics& graphics() const { return graphics_; }

 private:
  friend class CellPainter;

  void check_view(const MapViewport& view);

  const MapGraphics& graphics_;
  world::ViewTables view_tables_;
  std::vector<std::array<std::uint8_t, 256>> car_remaps_;  // one for each model byte
  std::array<bool, 256> car_remap_opaque_{};
  world::SpriteResolver resolver_;
  std::vector<MapDrawCall>* trace_ = nullptr;
  HdCanvas* hd_canvas_ = nullptr;
  const HdSpriteSet* hd_sprites_ = nullptr;
  HdMapRecording* hd_record_ = nullptr;
  std::vector<formats::Sprite> half_sprites_;
  std::vector<Pixel> overflow_;
  bool water_skip_ = true;
  std::uint64_t generation_ = 0;
  // The portal tunnels of the track layers last drawn with them, keyed by level cell
  // ((y * 128 + x) * 16 + level): found again only when those layers change, not for every draw.
  struct KeptTunnels {
    bool valid = false;
    std::vector<std::uint8_t> mr;
    std::vector<std::uint8_t> dr;
    std::unordered_map<std::uint32_t, PortalTunnel> cells;
  };
  KeptTunnels tunnels_;
};

// The cells that can touch the viewport's redraw rectangle. Column and row 127 are never included.
CellRange redraw_cells(const MapViewport& view);
// A cell's anchor at full size: the left edge of its column and the base line of level 0.
Point cell_screen_position(const MapViewport& view, std::int32_t x, std::int32_t y);
// A vehicle car's pixel in its model's colours (pixels 16..19 and 236..239 only).
std::uint8_t recolour_vehicle_pixel(const world::ViewTables& tables, std::uint8_t model, std::uint8_t pixel);
// The vertical strips, 16 pixels wide from left to right (the last narrower), in which a world
// edge fills the redraw rectangle clipped to the frame buffer.
std::vector<Rect> world_edge_strips(const MapViewport& view, Size fb);

}  // namespace vlk::render
