/*
 * Names the map overlays, switches between them and keeps the level grid that tints the map.
 * refresh() has to run before tint(): it fills the grid through the compute functions or copies it
 * from a peer overlay, and tint() draws nothing until the grid is valid. A grid is tied to its
 * kind, its session and game hour and, for the catchment, the picked station. As long as these
 * stay the same, refresh() returns false and does no work.
 */
#include <array>
#include <cstddef>

#include <vlk/app/map_overlay.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/core/log.hpp>
#include <vlk/sim/game_state.hpp>

namespace vlk::app {
namespace {

struct KindNames {
  std::string_view id;
  std::string_view de;
  std::string_view en;
  std::string_view short_de;
  std::string_view short_en;
};

// The row order must follow the numeric values of render::OverlayKind, because names() and
// next_overlay() index by the cast value.
constexpr std::array<KindNames, 6> kKinds{{
    {"none", "AUS", "OFF", "AUS", "OFF"},
    {"land_value", "BODENWERT", "LAND VALUE", "WERT", "LAND"},
    {"population", "BEVÖLKERUNGSDICHTE", "POPULATION DENSITY", "DICHT", "DENS"},
    {"demand", "FAHRGASTNACHFRAGE", "PASSENGER DEMAND", "NACHF", "DEM"},
    {"catchment", "EINZUGSGEBIET", "CATCHMENT", "EINZG", "AREA"},
    {"material", "MATERIAL", "MATERIAL", "MATER", "MATL"},
}};

// A value past the table falls back to the last row: 9 is read as row 5, material, instead of
// reading outside the array.
const KindNames& names(render::OverlayKind kind) {
  const auto i = static_cast<std::size_t>(kind);
  return kKinds[i < kKinds.size() ? i : kKinds.size() - 1];
}

}  // namespace

std::string_view overlay_id(render::OverlayKind kind) { return names(kind).id; }

std::string_view overlay_name(render::OverlayKind kind, Language language) {
  return language == Language::de ? names(kind).de : names(kind).en;
}

std::string_view overlay_short_name(render::OverlayKind kind, Language language) {
  return language == Language::de ? names(kind).short_de : names(kind).short_en;
}

// Wraps round after the last kind: 5 gives (5 + 1) % 6 = 0. Out-of-range values count as the last
// row here too, so 9 also leads to 0.
render::OverlayKind next_overlay(render::OverlayKind kind) {
  const auto i = static_cast<std::size_t>(kind);
  const std::size_t at = i < kKinds.size() ? i : kKinds.size() - 1;
  return static_cast<render::OverlayKind>((at + 1) % kKinds.size());
}

std::uint8_t nearest_palette_entry(const formats::Palette& palette, formats::Rgb colour) {
  return render::nearest_palette_entry(palette, colour.r, colour.g, colour.b);
}

// Setting the current kind again keeps its grid. A real change only marks the grid invalid; the
// levels are replaced by the next refresh().
void MapOverlay::set_kind(render::OverlayKind kind) {
  if (kind == kind_) return;
  kind_ = kind;
  valid_ = false;
}

render::OverlayKind MapOverlay::cycle() {
  set_kind(next_overlay(kind_));
  VLK_LOG_INFO("app", "map overlay: {}", overlay_id(kind_));
  return kind_;
}

// Returns true when the grid was replaced, by copy or by computation, and false when there is
// nothing to update.
bool MapOverlay::refresh(const GameSession& session, std::optional<StationRef> station, const MapOverlay* peer) {
  if (kind_ == render::OverlayKind::none) return false;
  // The stamp packs the hour from bit 0, day from 8, month from 16, year from 24 and session id
  // from 40. Session 1 in year 2, month 3, day 4, hour 5 gives 0x10002030405.
  const sim::GameState& state = session.state();
  // One grid per game hour of this session.
  const std::uint64_t stamp = (session.id() << 40) ^ (std::uint64_t{state.year} << 24) ^
                              (std::uint64_t{state.month} << 16) ^ (std::uint64_t{state.day} << 8) ^
                              std::uint64_t{state.hour};
  // The station counts for the catchment only, so a station passed along with another kind never
  // forces a new grid.
  const bool picked = kind_ == render::OverlayKind::catchment && station.has_value();
  // Both sides without a station also count as equal; *station is read only when picked proves
  // that it holds a value.
  const auto same_station = [&](const std::optional<StationRef>& held) {
    return held.has_value() == picked && (!picked || *held == *station);
  };
  if (valid_ && stamp_ == stamp && same_station(station_)) return false;

  const std::optional<StationRef> keep = picked ? station : std::nullopt;
  // A peer's grid is taken over only if kind, stamp and station all agree. This path leaves
  // computations_ alone, so the counter shows real computations.
  if (peer != nullptr && peer != this && peer->valid_ && peer->kind_ == kind_ && peer->stamp_ == stamp &&
      same_station(peer->station_)) {
    grid_ = peer->grid_;
    stamp_ = stamp;
    valid_ = true;
    station_ = keep;
    picked_ = picked;
    return true;
  }

  VLK_LOG_SCOPE("MapOverlay::refresh", "kind={} stamp={:#x} station={}", overlay_id(kind_), stamp,
                picked ? static_cast<long long>(station->index) : -1LL);
  const sim::transport::Network* net = session.network();
  if (net == nullptr) {
    // Without a network the levels are zeroed at their present size. The grid still becomes valid,
    // so this is not repeated until the hour or kind changes.
    grid_.kind = kind_;
    grid_.level.assign(grid_.level.size(), 0);
  } else {
    switch (kind_) {
      case render::OverlayKind::land_value: compute_land_value(*net, grid_); break;
      case render::OverlayKind::population: compute_population(*net, grid_); break;
      case render::OverlayKind::demand: compute_demand(*net, state, grid_); break;
      case render::OverlayKind::catchment: compute_catchment(*net, keep, grid_); break;
      default: compute_material(*net, session.city(), grid_); break;
    }
  }
  ++computations_;
  stamp_ = stamp;
  valid_ = true;
  station_ = keep;
  picked_ = picked;
  return true;
}

std::size_t MapOverlay::tint(render::Framebuffer8& frame, const render::MapViewport& view,
                             std::span<const std::uint8_t> heights, const formats::Palette& palette) {
  if (kind_ == render::OverlayKind::none || !valid_) return 0;
  tinter_.set_palette(palette);
  return tinter_.apply(frame, view, heights, grid_);
}

}  // namespace vlk::app
