#pragma once
// Byte view onto the thirteen windows of the DOS game's data segment that the city model reads
// (tower heights, building prices and pieces, growth tables, subsidiaries, shares, news memory).
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include <vlk/sim/ds_windows.hpp>

namespace vlk::sim::city {

inline constexpr std::array<DsRange, 13> kCityDsRanges{{
    {510, 656},
    {3842, 4006},
    {4062, 4096},
    {5680, 5702},
    {6850, 6922},
    {7218, 7730},
    {13660, 14124},
    {14428, 14684},
    {14736, 14808},
    {15246, 15812},
    {15874, 15916},
    {15916, 15992},
    {21536, 22472},
}};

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
  // The piece word of building kind k (0..23) at a map position; 0 outside the table.
  std::uint16_t building_piece(unsigned k, int x, int y, int level) const;

  bool operator==(const CityTables&) const = default;
};

}  // namespace vlk::sim::city
