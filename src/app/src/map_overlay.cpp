#include <array>
#include <cstddef>

#include <vlk/app/map_overlay.hpp>

namespace vlk::app {
namespace {

struct KindNames {
  std::string_view id;
  std::string_view de;
  std::string_view en;
  std::string_view short_de;
  std::string_view short_en;
};

constexpr std::array<KindNames, 6> kKinds{{
    {"none", "AUS", "OFF", "AUS", "OFF"},
    {"land_value", "BODENWERT", "LAND VALUE", "WERT", "LAND"},
    {"population", "BEVÖLKERUNGSDICHTE", "POPULATION DENSITY", "DICHT", "DENS"},
    {"demand", "FAHRGASTNACHFRAGE", "PASSENGER DEMAND", "NACHF", "DEM"},
    {"catchment", "EINZUGSGEBIET", "CATCHMENT", "EINZG", "AREA"},
    {"material", "MATERIAL", "MATERIAL", "MATER", "MATL"},
}};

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

render::OverlayKind next_overlay(render::OverlayKind kind) {
  const auto i = static_cast<std::size_t>(kind);
  const std::size_t at = i < kKinds.size() ? i : kKinds.size() - 1;
  return static_cast<render::OverlayKind>((at + 1) % kKinds.size());
}

std::uint8_t nearest_palette_entry(const formats::Palette& palette, formats::Rgb colour) {
  return render::nearest_palette_entry(palette, colour.r, colour.g, colour.b);
}

}  // namespace vlk::app
