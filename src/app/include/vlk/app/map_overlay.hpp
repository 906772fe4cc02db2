#pragma once
// The kinds of map overlay as the player sees them: the identifier that log lines use, the long
// name of menus and the short name of the overlay button, in German or English, the order in
// which the overlay key cycles through them, and the palette entry nearest to an overlay colour.
// Then the overlay of one map view: the level of every map cell computed from the running game
// (land value, population density, passenger demand, stop catchment, track material), kept until
// the game hour, the kind or the picked station changes, and tinted over the drawn map.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include <vlk/app/texts.hpp>
#include <vlk/formats/palette.hpp>
#include <vlk/render/overlay.hpp>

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

}  // namespace vlk::app
