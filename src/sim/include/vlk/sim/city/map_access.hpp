#pragma once
// The city's view of the map layers as the DOS game's memory held them. The city code computes
// cells just outside the 128 x 128 map near its edge; those reads land where the DOS game's
// memory would put them (the map frame MB | MR | MH, the data segment around MA, the catalogues
// DB | DC | DR), and writes to such places are refused unless they reach a modelled byte.
// Also the city's shared helpers: its random draw, corner heights, news flags and the search
// that takes building material from piles or puts it down.
#include <array>
#include <cstdint>
#include <optional>

#include <vlk/sim/city/city.hpp>

namespace vlk::sim::city {

// MA byte of a cell: bit 7 a growing tower, bits 4..6 its target storeys, bits 0..2 the storeys
// built, bit 3 the tower belongs to the player.
inline constexpr std::uint8_t kMaTower = 0x80;
inline constexpr std::uint8_t kMaPlayer = 0x08;

// Material piles: track sprites 251..254 hold 1..4 units.
inline constexpr std::uint8_t kPileMin = 251;
inline constexpr std::uint8_t kPileMax = 254;

std::uint8_t ma_read(const transport::Network& net, int x, int y);
std::uint8_t ma_read(const City& city, int x, int y);
void ma_write(transport::Network& net, int x, int y, std::uint8_t value);
void ma_write(City& city, int x, int y, std::uint8_t value);

std::uint8_t frame_byte(const transport::MapLayers& map, unsigned offset);
std::uint8_t mb_read(const transport::MapLayers& map, int x, int y);
std::uint16_t mr_read(const transport::MapLayers& map, int x, int y);
unsigned type_read(const transport::MapLayers& map, int x, int y);
std::uint8_t db_read(const transport::MapLayers& map, unsigned index);
int landclass_at(const transport::MapLayers& map, int x, int y);

std::uint8_t sprite_at(const transport::MapLayers& map, int x, int y, int level);
std::uint8_t track_at(const transport::MapLayers& map, int x, int y, int level);
bool set_sprite(transport::MapLayers& map, int x, int y, int level, std::uint8_t sprite);
bool set_track(transport::MapLayers& map, int x, int y, int level, std::uint8_t sprite);

namespace detail {

std::optional<int> lin(int x, int y) noexcept;
// North, west, east and south corner heights (0..63), coordinates clamped to the map.
std::array<int, 4> corners(const transport::MapLayers& map, int x, int y) noexcept;
int ground_level(const transport::MapLayers& map, int x, int y) noexcept;
bool flat(const transport::MapLayers& map, int x, int y) noexcept;

// The city's random draw: random_range (lo, hi) with the term hour x 312 + sub-tick. Without an
// attached generator it returns lo (reported once per run).
std::int16_t rr(City& city, const GameState& state, int lo, int hi);
// Forgets which of the city's once-per-run reports were made (tests).
void reset_reports() noexcept;

// The one-byte news flags at DS 0x253D..0x2559.
bool flag(const City& city, const GameState& state, unsigned ds);
void set_flag(City& city, GameState& state, unsigned ds, bool on);

// Moves up to min(amount, 4) units between the cell and its piles; the units moved (or, dry, the
// units that could be moved).
int material_cell(City& city, int x, int y, int level, int amount, bool take, int target, bool dry);
// Walks a square spiral of `radius` rings around the cell until |amount| units are moved (a
// negative amount is a dry run); the units still missing.
int material_ring(City& city, int x, int y, int level, int amount, bool take, int radius, int target);

// The square spiral around (x, y) that the material search and the goods piles walk: rings
// 1..rings, first direction 1, two legs of `ring` steps per ring, the direction turning by 2 after
// each leg. Calls visit (cell) on every cell reached, cells off the map included, until it returns
// true; whether it did.
template <class Visit>
bool spiral(const transport::Tables& tables, int x, int y, int rings, Visit&& visit) {
  int d = 1;
  transport::Cell at{x, y};
  for (int ring = 1; ring <= rings; ++ring) {
    for (int leg = 0; leg < 2; ++leg) {
      for (int step = 0; step < ring; ++step) {
        at = transport::neighbour(tables, at.x, at.y, d);
        if (visit(at)) return true;
      }
      d = (d + 2) % 8;
    }
  }
  return false;
}

}  // namespace detail
}  // namespace vlk::sim::city
