#pragma once
// The player's buildings as the building tools know them: which building a tool, variant and
// group stand for, its class (how it lies on the map), its subsidiary category, and the tower
// tables of storeys and height limits.
#include <cstdint>

#include <vlk/sim/city/city.hpp>

namespace vlk::sim::city {

enum class BuildingClass : std::int8_t {
  none = -1,
  footprint = 0,    // a multi-cell building whose cells all show the building id
  single = 1,       // one cell
  tower = 2,        // an anchor cell plus tower cells, storeys in the MA layer
  ski = 3,          // a ski slope over 3 x 3 cells
  water_small = 4,  // 2 x 2 lake template
  water_large = 5,  // 4 x 4 lake template
  port = 6,         // 3 x 3 port template
  pieces = 7,       // a multi-cell building whose cells show different piece sprites
};

struct BuildingKind {
  int id = -1;  // a sprite number, or for ski, water and port a template number
  BuildingClass cls = BuildingClass::none;
  bool operator==(const BuildingKind&) const = default;
};

// What a building tool is asked to do at a cursor cell.
struct BuildingRequest {
  std::int32_t tool = 0;
  std::int32_t variant = 0;
  std::int32_t group = 0;    // office group 0..2 (tool 18 only)
  std::int32_t storeys = 0;  // wanted storeys of an office tower; 0 or less: the table default
  bool remove = false;
  std::int32_t x = 0;
  std::int32_t ys = 0;  // the map row minus twice the level
  std::int32_t view_level = 3;
  bool operator==(const BuildingRequest&) const = default;
};

// Building tools.
inline constexpr int kToolFactory = 10;
inline constexpr int kToolAmusement = 11;
inline constexpr int kToolHotel = 12;
inline constexpr int kToolStores = 13;
inline constexpr int kToolLeisure = 14;
inline constexpr int kToolGreen = 15;
inline constexpr int kToolMonument = 16;
inline constexpr int kToolApartments = 17;
inline constexpr int kToolOffice = 18;
inline constexpr int kToolAirport = 22;
inline constexpr int kToolPort = 23;

// Transport tables: the variant count word of tool t at DS 15812 + 2 t.
inline constexpr unsigned kVariantCounts = 15812;

// The tool's variant count (signed word of the transport tables).
int variant_count(const City& city, int tool);
// The building of a tool button; {-1, none} for an unknown tool, a variant outside the tool's
// count (tools 22 and 23 take variant 0 only) or an office group above 2 or variant above 4.
BuildingKind building_kind(const City& city, int tool, int variant, int group);
// The subsidiary category 0..20 of a building id; -1 when it has none.
int building_category(int id) noexcept;
// The storeys word of tower ids 150..166; 0 for other ids.
int tower_table_storeys(const City& city, int id);
// The height-limit byte of tower ids 150..167; 0 for other ids. The limit of id 167 lies past the
// city windows; it is read from the transport tables, where the game's memory holds it too.
int tower_height_limit(const City& city, int id);

// A byte or word of the building tables at a data-segment offset: from the city windows, else
// from the transport view (a few building words lie just past the city windows, in a window the
// transport tables load).
std::uint8_t building_table_u8(const City& city, unsigned ds);
std::uint16_t building_table_u16(const City& city, unsigned ds);

}  // namespace vlk::sim::city
