#pragma once
// City fixtures on top of the transport kit: the city table windows of the synthetic program file
// with made-up block weights, sprite kinds and building prices, and a small town (network, city,
// game state and generator wired together) on a blank map. Nothing here comes from the game.
#include <array>
#include <cstdint>
#include <utility>

#include <vlk/sim/city/city.hpp>
#include <vlk/sim/city/city_tables.hpp>
#include <vlk/sim/game_state.hpp>
#include <vlk/sim/rng.hpp>
#include <vlk/sim/transport_fixtures.hpp>

namespace vlk::sim::fixtures {

// Cell sprites of the synthetic city set and their block weights (DS 14428 + sprite).
namespace city_sprite {
inline constexpr std::uint8_t kPlain = 1;        // weight 0, takes material piles
inline constexpr std::uint8_t kPileGround = 11;  // weight 0, ground of factory piles
inline constexpr std::uint8_t kHouse = 20;       // weight 7: s0 + 7
inline constexpr std::uint8_t kShop = 21;        // weight 26: s1 + 6
inline constexpr std::uint8_t kOffice = 22;      // weight 46: s2 + 6
inline constexpr std::uint8_t kFactory = 23;     // weight 66: s3 + 6
inline constexpr std::uint8_t kPark = 24;        // weight 86: s4 + 6
inline constexpr std::uint8_t kKind240 = 30;     // sprite kind 240: land class + 5
inline constexpr std::uint8_t kKind241 = 31;     // sprite kind 241: + 4
inline constexpr std::uint8_t kKind253 = 32;     // sprite kind 253: + 3
inline constexpr std::uint8_t kFactoryA = 56;
inline constexpr std::uint8_t kFactoryB = 59;
inline constexpr std::uint8_t kTower = 150;
inline constexpr std::uint8_t kStage = 184;
}  // namespace city_sprite

// The building tables of the synthetic program file: footprints, piece words, variant counts,
// cursor snaps, tower tables, tower cells, lake, port and ski templates.
namespace building {
inline constexpr unsigned kFootprintBytes = 13932;
inline constexpr unsigned kPieceWords = 13660;
// Footprint bytes of ids 168..191 (extent along u in the low nibble): 170 is 3 along u and 2 along
// v; the pieces before 173 sum to 32, so the small lake's template (DS 13724) is 173's pieces.
inline constexpr std::array<std::uint8_t, 24> kFootprints{0x22, 0x22, 0x23, 0x33, 0x33, 0x22, 0x22, 0x11,
                                                          0x11, 0x11, 0x22, 0x11, 0x11, 0x11, 0x11, 0x11,
                                                          0x11, 0x11, 0x22, 0x11, 0x11, 0x11, 0x11, 0x11};
// Piece word i is kPieceBase + i (its low byte the sprite).
inline constexpr std::uint16_t kPieceBase = 0x40;
inline constexpr std::array<std::pair<int, int>, 11> kVariantCounts{
    {{10, 2}, {11, 4}, {12, 6}, {13, 6}, {14, 5}, {15, 6}, {16, 3}, {17, 3}, {18, 5}, {22, 1}, {23, 1}}};
inline constexpr std::uint16_t kSkiSprite = 0x70;  // slope s, step n: 0x70 + 4 s + n
}  // namespace building

// The passage track sprite (weight 10 through the passage rule: s0 + 10).
inline constexpr std::uint8_t kPassageTrack = 48;
inline constexpr std::uint8_t kPassageWeight = 10;
// Building price i is 1000 + 10 i.
inline constexpr std::int16_t building_price(unsigned i) { return static_cast<std::int16_t>(1000 + 10 * i); }

world::fixtures::ExeContent city_exe_content();
// A blank map whose every corner height is 4 x `ground`: every cell's ground level is `ground`.
world::MapFiles flat_map_files(int ground);
// The city view of the synthetic program file (throws when a window is missing).
city::CityTables city_tables(const world::fixtures::ExeContent& content = city_exe_content());

// A network, a city with the kit's tables (`init_from_tables` done), a game state and a generator,
// wired as the session wires them. Not copyable: the city points at the network and generator.
struct Town {
  transport::Network net;
  Rng rng{12345, TermSource::game_clock};
  city::City city;
  GameState state;

  explicit Town(const world::MapFiles& files = world::fixtures::blank_map_files(), bool with_rng = true);
  Town(const Town&) = delete;
  Town& operator=(const Town&) = delete;

  // Paints the cell sprite (the row of the cell's current stack with one level changed).
  void sprite(int x, int y, int level, std::uint8_t s);
  void track(int x, int y, int level, std::uint8_t t);
  // Every corner of the map at `level` (flat ground), and sprite s at that level on the cells of
  // the box from `from` to `to`.
  void flat(int level, std::uint8_t s, transport::Cell from, transport::Cell to);
  // Every growth type byte to `type` and every growth chance to `chance` (10 or more: the first
  // draw always chooses).
  void growth_table(std::uint8_t type, std::int8_t chance);
  // Growth site k (stations 0..59, bus stops 60..99) at a cell and level with a budget statistic.
  void site(int k, transport::Cell c, int level, std::uint16_t budget);
  std::uint16_t budget(int k) const;
  // Open water (cell sprite 52 at level 3, nothing else in the stack) on the cells x0..x1, y0..y1.
  void sea(int x0, int y0, int x1, int y1);
  // Sets every block weight to w (in the city and transport views).
  void all_weights(std::uint8_t w);
};

}  // namespace vlk::sim::fixtures
