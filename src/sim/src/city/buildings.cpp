/*
 * Turns a tool, variant and group into a building id and class, and ids into subsidiary categories
 * and tower data. building_kind comes first for a request; its id then feeds building_category and
 * the tower lookups. Nothing here changes the city, and a tool, variant or id without a match
 * gives an empty kind, -1 or 0.
 */
#include <vlk/sim/city/buildings.hpp>

#include <array>

namespace vlk::sim::city {
namespace {

constexpr unsigned kTowerStoreys = 3762;  // word per id
constexpr int kTowerFirst = 150;
constexpr int kTowerLastStoreys = 166;
constexpr int kTowerLastLimit = 167;

struct IdRange {
  int first;
  int last;
};

// The subsidiary categories in order: a building belongs to the first range holding its id.
constexpr std::array<IdRange, 21> kRanges{{{168, 169},
                                          {170, 171},
                                          {172, 172},
                                          {173, 173},
                                          {240, 242},
                                          {235, 237},
                                          {224, 226},
                                          {243, 245},
                                          {232, 234},
                                          {174, 175},
                                          {0, 1},
                                          {2, 2},
                                          {150, 150},
                                          {151, 151},
                                          {178, 178},
                                          {248, 250},
                                          {147, 149},
                                          {227, 229},
                                          {152, 156},
                                          {157, 161},
                                          {162, 166}}};

// The ranges are half open: an address equal to end is already outside.
bool in_city_windows(unsigned ds) noexcept {
  for (const auto& r : kCityDsRanges)
    if (ds >= r.begin && ds < r.end) return true;
  return false;
}

// Three ids per row of variants: v mod 3 plus the row's base; none past the rows.
template <std::size_t N>
BuildingKind row_of_three(int variant, const std::array<int, N>& bases) {
  // Variant 4 with bases 240, 235, 224 is place 1 of row 1, so 235 + 1 = 236; variant 9 would be
  // row 3 and has no building. building_kind has turned away negative variants before.
  const auto row = static_cast<std::size_t>(variant / 3);
  if (row >= N) return {};
  return {variant % 3 + bases[row], BuildingClass::single};
}

}  // namespace

int variant_count(const City& city, int tool) {
  if (tool < 0 || tool > 255) return 0;
  // Read as signed, so a word from 0x8000 up gives a negative count, which tool_selection_price
  // answers with 0.
  return static_cast<std::int16_t>(city.net->tables.u16(kVariantCounts + 2 * static_cast<unsigned>(tool)));
}

// An id is unique only together with its class: the port and the second ski slope both have id 1.
BuildingKind building_kind(const City& city, int tool, int variant, int group) {
  using C = BuildingClass;
  if (variant < 0) return {};
  if (tool == kToolAirport) return variant == 0 ? BuildingKind{186, C::pieces} : BuildingKind{};
  if (tool == kToolPort) return variant == 0 ? BuildingKind{1, C::port} : BuildingKind{};
  if (tool < kToolFactory || tool > kToolOffice || variant >= variant_count(city, tool)) return {};
  const int v = variant;
  switch (tool) {
    case kToolFactory:
      return {168 + v, C::pieces};
    case kToolAmusement:
      return {170 + v, v == 3 ? C::water_small : C::footprint};
    case kToolHotel:
      return row_of_three(v, std::array{240, 235, 224});
    case kToolStores:
      return row_of_three(v, std::array{243, 232});
    case kToolLeisure:
      if (v == 2 || v == 3) return {v - 2, C::ski};
      if (v == 4) return {2, C::water_large};
      return {174 + v, C::footprint};
    case kToolGreen:
      if (v <= 3) return {180 + v, C::pieces};
      // Variants 4 and 5 share id 184, so the id does not lead back to the variant.
      if (v <= 5) return {184, C::footprint};
      return {184 + v, C::footprint};
    case kToolMonument:
      return v == 2 ? BuildingKind{178, C::footprint} : BuildingKind{150 + v, C::tower};
    case kToolApartments:
      return row_of_three(v, std::array{248, 147, 227});
    case kToolOffice:
      if (group < 0 || group > 2 || v > 4) return {};
      return {152 + 5 * group + v, C::tower};
    default:
      return {};
  }
}

// The position in kRanges is the category number. Other code relies on it, with 13 for id 151 and
// 18 to 20 for the office towers, so the ranges must keep their order.
int building_category(int id) noexcept {
  for (std::size_t c = 0; c < kRanges.size(); ++c)
    if (id >= kRanges[c].first && id <= kRanges[c].last) return static_cast<int>(c);
  return -1;
}

int tower_table_storeys(const City& city, int id) {
  if (id < kTowerFirst || id > kTowerLastStoreys) return 0;
  return city.tables.u16(kTowerStoreys + 2 * static_cast<unsigned>(id));
}

int tower_height_limit(const City& city, int id) {
  if (id < kTowerFirst || id > kTowerLastLimit) return 0;
  // Each id has 9 bytes: id 150 reads address 9 * 150 - 840 = 510, id 151 reads 519.
  return building_table_u8(city, static_cast<unsigned>(9 * id - 840));
}

std::uint8_t building_table_u8(const City& city, unsigned ds) {
  return in_city_windows(ds) ? city.tables.u8(ds) : city.net->tables.u8(ds);
}

std::uint16_t building_table_u16(const City& city, unsigned ds) {
  // Low byte first: 0x34 and then 0x12 give 0x1234. The table is chosen for each byte, so a word
  // across the end of a window takes its halves from both.
  return static_cast<std::uint16_t>(building_table_u8(city, ds) | building_table_u8(city, ds + 1) << 8);
}

}  // namespace vlk::sim::city
