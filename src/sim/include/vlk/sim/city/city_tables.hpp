#pragma once
// Byte view onto the thirteen windows of the DOS game's data segment that the city model reads
// (tower heights, building prices and pieces, growth tables, subsidiaries, shares, news memory).
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include <vlk/sim/ds_windows.hpp>

namespace vlk::sim::city {

inline constexpr const auto& kCityDsRanges = world::kCityRanges;

class CityTables : public DsWindows {
 public:
  CityTables();

  std::uint8_t u8(unsigned ds) const;
  std::uint16_t u16(unsigned ds) const;
  // Writes also mark the byte as loaded.
  void set_u8(unsigned ds, std::uint8_t v);
  void set_u16(unsigned ds, std::uint16_t v);

  // u8 of every offset from begin up to end (exclusive).
  std::vector<std::uint8_t> bytes(unsigned begin, unsigned end) const;
  // The shares outstanding of company i (0..35): the word at DS 0x1AC2 + 2i; 0 for another i.
  std::uint16_t outstanding(unsigned company) const;
  // The piece word of building kind k (0..23) at a map position; 0 outside the table.
  std::uint16_t building_piece(unsigned k, int x, int y, int level) const;
  // The tower height base of tower sprites 0x98..0x9F (kind k = id - 152, the byte at DS 510 + 9k):
  // it bounds the storeys town growth gives those towers. 0 for any other id.
  std::uint8_t tower_flag(int id) const;

  bool operator==(const CityTables&) const = default;
};

// Loads the city windows of the program-file tables. Check `fully_loaded` afterwards.
void load_game_tables(CityTables& view, const world::GameTables& tables);

}  // namespace vlk::sim::city
