#pragma once
// The side panels of the map screen's (up to three) map views: a satellite map with a stage
// column and a scroll bar, buttons, a direction pad, the movement index and, for the main view, a
// picture-export box. Here are the pieces the application and the map tools share: each panel's
// event codes and their decoding, the panels' hit tables, the stage and step rules, the split of
// a wide screen into three views, the satellite map's XOR marker and hover, and the camera cell
// that keeps a followed vehicle in view.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <vlk/app/windows/map_window_view.hpp>
#include <vlk/formats/font.hpp>
#include <vlk/render/camera.hpp>
#include <vlk/render/framebuffer.hpp>
#include <vlk/render/satellite.hpp>
#include <vlk/ui/canvas.hpp>
#include <vlk/ui/hit.hpp>
#include <vlk/world/game_tables.hpp>
#include <vlk/world/map_data.hpp>

namespace vlk::app {

// A decoded panel event.
struct PanelAction {
  enum class Kind : std::uint8_t { stage = 0, button = 1, split = 2, sat_map = 3, sat_bar = 4, pad = 5, step = 6 };
  Kind kind = Kind::stage;
  int window = 0;  // the map view, 0..2
  int arg = 0;
  bool operator==(const PanelAction&) const = default;
};

// Canvas x positions of the three-view split.
struct TripleSplit {
  std::int32_t panel2 = 0;
  std::int32_t split2 = 0;
  std::int32_t panel1 = 0;
  std::int32_t split1 = 0;
  bool operator==(const TripleSplit&) const = default;
};

// Where a view's panel stands.
struct PanelGeometry {
  std::int32_t x_sat = 0;   // the satellite column's x
  std::int32_t column = 0;  // the button column's x
  int stage = 1;            // the view's satellite stage
  bool trim_fast_edge = false;
  bool bmp = false;       // show the picture-export box
  bool wide_box = false;  // the satellite box is wider at stage 3
};

// Hover flags of the panel's hit entries.
inline constexpr std::uint16_t kHoverInvert = 12;
inline constexpr std::uint16_t kHoverBmp = 11;
// The satellite box's right edge relative to `x_sat`, for stages 1..3.
inline constexpr std::array<std::int32_t, 3> kSatBoxRight{35, 75, 138};
// The third view's panel sends the first panel's codes plus this.
inline constexpr std::uint16_t kThirdPanelOffset = 1792;
// The picture-export box's code.
inline constexpr std::int32_t kPictureExportCode = 66;

// The panel action of an event code: the first panel's codes always, the second panel's with
// `dual`, codes from 1792 (the third panel's) with `triple`.
std::optional<PanelAction> decode_panel_event(std::uint16_t code, bool dual, bool triple) noexcept;
// Applies a stage code (147 smaller, 148 switch, 149 larger); true when the stage was set.
bool apply_stage_event(MapWindowView& view, int code) noexcept;
// Moves the movement index by `delta` within 1..99; false when it hit a bound.
bool apply_step_event(MapWindowView& view, int delta) noexcept;
// The width of a view's panel at a stage: 48 up to stage 1, 96 at stage 2, 160 from stage 3.
std::int32_t satellite_panel_width(int stage) noexcept;
// The split into three views, or none when the free width is below 960.
std::optional<TripleSplit> triple_split(std::int32_t left, std::int32_t right, std::int32_t width1,
                                        std::int32_t width2) noexcept;
// The movement index box of the panel whose right edge is `right`.
void draw_movement_index(ui::Canvas& canvas, const formats::BitmapFont& font, std::int32_t right, int value);
// The hit table of view `window`'s panel (kind-1 boxes, then the end marker).
ui::HitTable panel_hit_table(int window, const PanelGeometry& geometry);
// The camera cell that puts the site (x, y, level) in the middle of the view.
render::Point follow_cell(const render::Rect& view, std::int32_t rows_h, int zoom, std::int32_t x, std::int32_t y,
                          int level) noexcept;

// The overview colour of every map cell, rows of 128 from the top.
std::vector<std::uint8_t> overview_colours(const render::SatelliteMap& satellite, const world::MapData& map);
// Brings `colours`, the overview colours of `was`, to those of `now`, working out again only the
// cells whose drawing may have changed (render::mark_changed_cells): their colours read no more.
void update_overview_colours(const render::SatelliteMap& satellite, const world::MapData& was,
                             const world::MapData& now, std::vector<std::uint8_t>& colours);

// The satellite map of one view on the canvas, with the XOR marker of the map view and the XOR
// hover band under the pointer. Nothing is XOR-drawn before `draw`.
class SatelliteView {
 public:
  // Draws the scroll bar and the rows, stores the scroll actually used in the view, and draws the
  // marker. Throws what the satellite map throws for unusable data.
  void draw(render::Framebuffer8& fb, const render::SatelliteMap& satellite, const world::MapData& map,
            const render::SatelliteGeometry& geometry, MapWindowView& view, render::Point camera,
            const render::Rect& view_rect);
  // Moves the marker to the view's new place.
  void move_marker(render::Framebuffer8& fb, render::Point camera, int scroll, int zoom, const render::Rect& view_rect);
  // Sets the hover band for the pointer (none: off the panel); true when the screen changed.
  // `tables` (may be null) are needed for a band over the scroll bar.
  bool hover(render::Framebuffer8& fb, std::optional<render::Point> pointer, int zoom, const render::Rect& view_rect,
             const world::SatelliteTables* tables);
  void clear_hover(render::Framebuffer8& fb);
  // Draws the kept hover band by XOR (a second call erases it).
  void xor_hover(render::Framebuffer8& fb) const;

  bool drawn() const { return drawn_; }
  // The overview colours of the map as drawn (empty before `draw`).
  const std::vector<std::uint8_t>& colours() const { return colours_; }
  const render::SatelliteGeometry& geometry() const { return geometry_; }
  const std::optional<render::SatelliteRect>& marker() const { return marker_; }
  const std::optional<render::SatelliteRect>& hover_rect() const { return hover_; }
  bool hover_in_bar() const { return hover_bar_; }
  // The panel is gone from the screen: nothing is drawn by XOR until the next `draw`.
  void forget() {
    drawn_ = false;
    lose_overlays();
  }
  // A panel not yet drawn at `stage`: no marker, no hover, the other geometry fields 0.
  void reset(int stage) {
    *this = SatelliteView{};
    geometry_.stage = stage;
  }
  // Whether the map's overview colours differ from those of the last `draw` (a track, a station
  // or a building changed since); false while the view is not drawn.
  bool stale(const render::SatelliteMap& satellite, const world::MapData& map) const;
  // The map's overview colours when they differ from those drawn; nothing while they are the same
  // or the view is not drawn.
  std::optional<std::vector<std::uint8_t>> changed_colours(const render::SatelliteMap& satellite,
                                                           const world::MapData& map) const;
  // Draws again the rows whose colours differ from `colours` (what `changed_colours` gave for
  // `map`), the marker taken off and put back around them: the same pixels as a whole `draw`. The
  // hover band must be off.
  void draw_changed_rows(render::Framebuffer8& fb, const render::SatelliteMap& satellite, const world::MapData& map,
                         std::vector<std::uint8_t> colours);
  // The caller redrew the satellite rows under the marker and the hover: they are no longer on
  // the screen, and the next `move_marker` draws the marker afresh.
  void lose_overlays() {
    marker_.reset();
    hover_.reset();
    hover_bar_ = false;
  }

 private:
  bool drawn_ = false;
  render::SatelliteGeometry geometry_{};
  std::optional<render::SatelliteRect> marker_;
  std::optional<render::SatelliteRect> hover_;
  bool hover_bar_ = false;
  int scroll_ = 0;                     // the scroll of the last `draw`
  std::vector<std::uint8_t> colours_;  // the overview colour of every map cell at the last `draw`
};

}  // namespace vlk::app
