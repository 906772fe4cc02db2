#pragma once
// The kinds of map overlay as the player sees them: the identifier that log lines use, the long
// name of menus and the short name of the overlay button, in German or English, the order in
// which the overlay key cycles through them, and the palette entry nearest to an overlay colour.
// Then the overlay of one map view: the level of every map cell computed from the running game
// (land value, population density, passenger demand, stop catchment, track material), kept until
// the game hour, the kind or the picked station changes, and tinted over the drawn map.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <vlk/formats/palette.hpp>
#include <vlk/render/overlay.hpp>
#include <vlk/sim/currency.hpp>
#include <vlk/texts/texts.hpp>

namespace vlk::formats {
class BitmapFont;
}
namespace vlk::ui {
class Canvas;
}

namespace vlk::sim {
struct GameState;
}
namespace vlk::sim::city {
class City;
}
namespace vlk::sim::transport {
class Network;
}

namespace vlk::app {

class GameSession;

// A kind above `material` counts as `material` in every lookup below.
std::string_view overlay_id(render::OverlayKind kind);
// The long name in UTF-8 (German for `de`, English otherwise); callers that draw it convert it
// to the game's code page.
std::string_view overlay_name(render::OverlayKind kind, Language language);
std::string_view overlay_short_name(render::OverlayKind kind, Language language);
// The next kind of the cycle none, land value, population, demand, catchment, material, none.
render::OverlayKind next_overlay(render::OverlayKind kind);
// The entry with the smallest squared distance to the colour; the lowest index on ties.
std::uint8_t nearest_palette_entry(const formats::Palette& palette, formats::Rgb colour);

// A stop of the network: a bus stop or a train station, by its record index.
struct StationRef {
  bool bus = false;
  std::size_t index = 0;
  bool operator==(const StationRef&) const = default;
};

// Each fills the whole grid (kind set, all levels cleared first). Population, demand and
// catchment work per 8 x 8 block; levels 1..5 are bands relative to the map's peak.
void compute_land_value(const sim::transport::Network& net, render::OverlayGrid& grid);
void compute_population(const sim::transport::Network& net, render::OverlayGrid& grid);
void compute_demand(const sim::transport::Network& net, const sim::GameState& state, render::OverlayGrid& grid);
// Level 5 the blocks a stop's passengers reach, 6 the stop's own cell, and with a given station
// 3 for the 37 x 37 square around the cell in front of it.
void compute_catchment(const sim::transport::Network& net, std::optional<StationRef> station,
                       render::OverlayGrid& grid);
// Track units per cell against a scale of 8; with a city, level 6 on the cells of its
// subsidiaries of category 0.
void compute_material(const sim::transport::Network& net, const sim::city::City* city, render::OverlayGrid& grid);

// The largest (cars - 1) / 2 of the passenger trains on the map; 0 when there is none.
int longest_half_train(const sim::transport::Network& net);
// Raises every cell of the 8 x 8 block holding (x, y) to at least `level`; nothing off the map.
void mark_block(render::OverlayGrid& grid, int x, int y, std::uint8_t level);
// The stop a cell belongs to: the nearest bus stop within 1 cell, else the nearest station within
// 4 (distance max(|dx|, |dy|), the lower index on ties).
std::optional<StationRef> station_near(const sim::transport::Network& net, int x, int y);

// The overlay of one map view. A value type: a view taking over another's overlay copies it.
class MapOverlay {
 public:
  render::OverlayKind kind() const noexcept { return kind_; }
  bool active() const noexcept { return kind_ != render::OverlayKind::none; }
  const render::OverlayGrid& grid() const noexcept { return grid_; }
  bool station_picked() const noexcept { return picked_; }
  std::size_t computations() const noexcept { return computations_; }

  // A different kind makes the grid stale.
  void set_kind(render::OverlayKind kind);
  // Steps to the next kind of the cycle and returns it.
  render::OverlayKind cycle();
  // Brings the grid up to date with the session's game hour, the kind and (for the catchment)
  // the picked station, copying `peer`'s grid when it is up to date for the same; true when the
  // grid was computed or copied, so the view must be repainted.
  bool refresh(const GameSession& session, std::optional<StationRef> station, const MapOverlay* peer);
  // Tints the view's redraw area of the drawn map; the count of changed pixels (0 while off or
  // stale).
  std::size_t tint(render::Framebuffer8& frame, const render::MapViewport& view,
                   std::span<const std::uint8_t> heights, const formats::Palette& palette);

 private:
  render::OverlayKind kind_ = render::OverlayKind::none;
  render::OverlayGrid grid_;
  render::OverlayTinter tinter_;
  bool valid_ = false;
  std::uint64_t stamp_ = 0;
  std::optional<StationRef> station_;
  bool picked_ = false;
  std::size_t computations_ = 0;
};

// What the colours of an overlay mean: its name, what is measured, the words at the two ends of
// the colour bar (both empty without a bar) and the special levels with their meaning. All texts
// are upper-case UTF-8.
struct OverlayLegend {
  std::string title;
  std::string note;
  std::string low;
  std::string high;
  std::vector<std::pair<int, std::string>> items;
};

// German for `de`, English otherwise; `picked` tells a catchment grid of one picked station.
OverlayLegend overlay_legend(render::OverlayKind kind, Language language, bool picked);
// The legend box with its top-left corner at `at`, in the small 8-row font (colour 187 on 15,
// a 1-pixel frame, the colour bar and the item swatches in the palette entries nearest to the
// overlay's colours). Draws nothing when `dry_run`; returns the box's size either way.
render::Size draw_overlay_legend(ui::Canvas& canvas, const formats::BitmapFont& font, const formats::Palette& palette,
                                 render::Point at, render::OverlayKind kind, Language language, bool picked,
                                 bool dry_run);

// The open intervals of both axes intersect.
bool rects_overlap(const render::Rect& a, const render::Rect& b);
// Where a legend box of `size` goes in a map view whose free part ends at `bottom`: right-aligned
// 4 pixels inside the view with its bottom at the overlay button's (y 402), else directly above
// that, else the first free place of a search from the bottom up and from the left, in steps of 8;
// when nothing is free, the first place, covered or not. A place must lie inside and meet no
// blocked rectangle.
render::Rect place_legend_box(render::Rect view, std::int32_t bottom, std::span<const render::Rect> blocked,
                              render::Size size);

// The overlay button's 8 x 7 icon, row by row: '.' keeps the pixel, '#' the frame colour, 'a' to
// 'e' the overlay's colours of levels 1 to 5, 'Y' yellow, 'O' orange, 'B' dark blue, 'C' middle
// blue. All rows are empty for `none`.
struct OverlayIcon {
  std::array<std::string_view, 7> rows{};
};

// The land-value icon shows the game's currency.
OverlayIcon overlay_icon(render::OverlayKind kind, sim::Currency currency);

}  // namespace vlk::app
