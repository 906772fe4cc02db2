#pragma once
// The satellite (overview) panel: a small picture of the whole 128 x 128 map, two pixels per cell
// column and one per cell row, in three panel widths (stages 1..3, stage 3 widened on larger
// canvases), with a scroll bar under it when the panel is too narrow for all columns and XOR
// rectangles that mark the main view and the pointer's band; plus the full-width route map.
// Colours and thumb sizes come from the program file's satellite tables.
#include <array>
#include <cstdint>

#include <vlk/render/framebuffer.hpp>
#include <vlk/world/game_tables.hpp>
#include <vlk/world/map_data.hpp>

namespace vlk::render {

// Box right edges per stage, counted from the panel's left edge.
inline constexpr std::array<std::int32_t, 3> kBoxRight{35, 75, 138};
// The right frame of the stage-1 rows.
inline constexpr std::array<std::uint8_t, 6> kRightFrame{187, 191, 191, 191, 187, 187};
// Program-file data address of stage 1's thumb step (stages 2 and 3 follow).
inline constexpr std::uint16_t kThumbStepAddress = 0x4899;

struct SatelliteGeometry {
  int stage = 1;           // 1..3
  std::int32_t x1 = 0;     // the map box's columns and rows, inclusive
  std::int32_t x2 = 0;
  std::int32_t y1 = 0;
  std::int32_t y2 = 0;
  std::int32_t bar_y1 = 0;  // the scroll bar's rows
  std::int32_t bar_y2 = 0;
  std::int32_t columns = 0;  // map columns shown
  bool wide = false;         // stage 3 widened
  bool operator==(const SatelliteGeometry&) const = default;
};

// Inclusive corners.
struct SatelliteRect {
  std::int32_t x0 = 0;
  std::int32_t y0 = 0;
  std::int32_t x1 = 0;
  std::int32_t y1 = 0;
  bool operator==(const SatelliteRect&) const = default;
};

struct SatelliteThumb {
  std::int32_t x0 = 0;  // the thumb's columns, inclusive
  std::int32_t x1 = 0;
  int scroll = 0;       // the scroll value it stands for
  bool operator==(const SatelliteThumb&) const = default;
};

// The panel geometry of a stage (forced into 1..3) with its top-left corner at `panel`; only
// stage 3 is widened by `wide_box`.
SatelliteGeometry satellite_geometry(int stage, Point panel, bool wide_box);
bool satellite_in_box(const SatelliteGeometry& g, Point p);
bool satellite_in_bar(const SatelliteGeometry& g, Point p);
// The thumb of a scroll value, kept inside the box.
SatelliteThumb satellite_thumb(const SatelliteGeometry& g, const world::SatelliteTables& tables, int scroll);
// The scroll value of the thumb anchored at column x (0 left of the box).
int satellite_scroll_at(const SatelliteGeometry& g, const world::SatelliteTables& tables, std::int32_t x);
// The rectangle that marks a map view whose top-left cell is `camera`.
SatelliteRect satellite_marker(const SatelliteGeometry& g, int scroll, Point camera, Rect view, int zoom);
// The pointer's band of the size of a map view, snapped to even columns and kept in the box.
SatelliteRect satellite_hover(const SatelliteGeometry& g, Point cursor, Rect view, int zoom);
// The pointer's band over the scroll bar: the thumb's extents, 3 rows up and 4 down.
SatelliteRect satellite_bar_hover(const SatelliteGeometry& g, const world::SatelliteTables& tables, Point cursor);
// The top-left cell of the main view's camera for a click in the box.
Point satellite_click_camera(const SatelliteGeometry& g, int scroll, Point cursor, Rect view, int zoom,
                             int column_adjust);

class SatelliteMap {
 public:
  // Throws vlk::formats::FormatError when a stage's thumb step is 0.
  explicit SatelliteMap(const world::SatelliteTables& tables);

  const world::SatelliteTables& tables() const { return tables_; }

  // The overview colour of a cell: the topmost coloured track sprite, else the ground's colour at
  // the cell's lowest corner; 195 for no colour, an empty type or one the map does not hold.
  std::uint8_t cell_colour(const world::MapData& map, int x, int y) const;
  // The route map's colour: track colours (with `remap` 213, 255, 212 become 235, 226, 213), 178
  // for an empty or unknown type, the ground's colour when it is 211, else 0.
  std::uint8_t route_colour(const world::MapData& map, int x, int y, bool remap) const;

  // Map rows row_begin <= r < row_end (only 6..126 are shown) into the box, from column `scroll`.
  void draw_rows(Framebuffer8& fb, const world::MapData& map, const SatelliteGeometry& g, int scroll, int row_begin,
                 int row_end) const;
  // The scroll bar with its thumb; returns the thumb's scroll value (a scroll beyond the end
  // comes back clamped).
  int draw_bar(Framebuffer8& fb, const SatelliteGeometry& g, int scroll) const;
  // The route map of all 128 columns and rows 6..126 with its top-left corner at `at`.
  void draw_route_map(Framebuffer8& fb, const world::MapData& map, Point at) const;

  // The outline of `r` XORed with `colour` inside `clip` (inclusive) and the frame buffer; the
  // corners are XORed twice, and drawing the same rectangle again restores the picture.
  static void xor_rect(Framebuffer8& fb, const SatelliteRect& clip, const SatelliteRect& r, std::uint8_t colour);
  // Inside the map box, colour 15.
  static void xor_rect(Framebuffer8& fb, const SatelliteGeometry& g, const SatelliteRect& r);

 private:
  // The topmost track sprite's colour of the cell's track entry, or 0.
  std::uint8_t track_colour(const world::MapData& map, int x, int y) const;
  // The ground's colour at the cell's lowest corner, or none (-1) for an empty or unknown type.
  int ground_colour(const world::MapData& map, int x, int y) const;
  std::uint8_t shown_colour(const world::MapData& map, std::int64_t column, int row) const;

  world::SatelliteTables tables_;
};

}  // namespace vlk::render
