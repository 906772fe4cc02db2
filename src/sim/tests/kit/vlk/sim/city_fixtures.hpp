#pragma once
// City fixtures on top of the transport kit: the city table windows of the synthetic program file
// with made-up block weights, sprite kinds and building prices, and a small town (network, city,
// game state and generator wired together) on a blank map. Nothing here comes from the game.
#include <cstdint>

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

// The passage track sprite (weight 10 through the passage rule: s0 + 10).
inline constexpr std::uint8_t kPassageTrack = 48;
inline constexpr std::uint8_t kPassageWeight = 10;
// Building price i is 1000 + 10 i.
inline constexpr std::int16_t building_price(unsigned i) { return static_cast<std::int16_t>(1000 + 10 * i); }

world::fixtures::ExeContent city_exe_content();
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
  // Open water (cell sprite 52 at level 3, nothing else in the stack) on the cells x0..x1, y0..y1.
  void sea(int x0, int y0, int x1, int y1);
  // Sets every block weight to w (in the city and transport views).
  void all_weights(std::uint8_t w);
};

}  // namespace vlk::sim::fixtures
