#pragma once
// A whole fixture game for runs of the complete model through the simulation driver (clock,
// economy, world chain, command queue, end check), mods off unless a test installs them: a small
// game with every kind of work (trains and buses between stations and stops, town blocks with
// growth sites, a factory, an airport, a port, share trades) wired through the world chain city
// world, transport world, null world, and byte dumps of its end state. Nothing here comes from
// the game.
#include <cstdint>
#include <memory>
#include <vector>

#include <vlk/sim/city/city.hpp>
#include <vlk/sim/city/city_world.hpp>
#include <vlk/sim/economy.hpp>
#include <vlk/sim/game_state.hpp>
#include <vlk/sim/rng.hpp>
#include <vlk/sim/rule_options.hpp>
#include <vlk/sim/simulation.hpp>
#include <vlk/sim/transport/network.hpp>
#include <vlk/sim/transport/transport_world.hpp>
#include <vlk/sim/transport_fixtures.hpp>
#include <vlk/sim/world.hpp>
#include <vlk/world/game_tables.hpp>

namespace vlk::sim::fixtures {

// Ticks in one game year of 365 days.
inline constexpr std::int64_t kYearTicks = 365LL * 24 * 312;  // 2,733,120

// What a run did, for checks that it did real work.
struct GameWork {
  std::uint64_t moves = 0;
  std::uint64_t growth_steps = 0;
  std::uint64_t news = 0;
  std::uint64_t landings = 0;
  std::uint64_t ship_voyages = 0;
  std::uint64_t trades = 0;
  std::uint64_t events = 0;
};

// The fixture game: held by pointer, since the city and the worlds point into it.
class FixtureGame {
 public:
  // The game on the fixture map with the generator seeded by `seed`.
  explicit FixtureGame(std::uint32_t seed);
  FixtureGame(const FixtureGame&) = delete;
  FixtureGame& operator=(const FixtureGame&) = delete;

  // Runs up to `ticks` ticks of the game's simulation, fewer when the game ends; on weekday 2 at
  // 10:00 the player buys shares, on weekday 4 sells some. Afterwards `state` and `rng` are copies
  // of the simulation's state and generator, and `events` holds every event raised so far.
  Outcome run(std::int64_t ticks);
  // The game's simulation driver, made by make_simulation when first asked for or run: changes
  // made to `state`, `rng`, the network or the city before then are the game it starts from.
  // From then on the simulation holds the game; changes to `state` and `rng` no longer play.
  Simulation& simulation();

  transport::Network net;
  Rng rng;
  city::City city;
  GameState state;
  transport::TransportWorld transport_world;
  city::CityWorld world;
  Events events;
  GameWork work;
  // The game's simulation once made; a test may reset it to go on with a fresh driver from the
  // copies in `state` and `rng` (after the game has ended, say).
  std::unique_ptr<Simulation> sim;
};

std::unique_ptr<FixtureGame> make_fixture_game(std::uint32_t seed);

// The fixture game's map as the DOS game's map files and record files (AV.DAT left empty: the
// game state's encoding belongs to the save files), for writing it as a map folder.
struct FixtureMap {
  world::MapFiles files;
  Records records;
};
FixtureMap fixture_map(const FixtureGame& game);
// The fixture game's program-file tables on a network and city loaded from such a folder: the
// transport and city tables, the city's values from them, and the game's growth chances.
void use_fixture_tables(transport::Network& net, city::City& city);
// The same tables as the program-file reader gives them from a synthetic program file, for code
// that loads its tables itself (the game session).
world::GameTables fixture_game_tables();

// A simulation driver over the fixture game, mods off: it starts from a copy of the game's state,
// generator and rules, the network and city are attached, and the city's generator and the city
// world's state are the simulation's own from then on. The game's `state` and `rng` no longer
// play. FixtureGame::simulation makes the game's own driver with it.
std::unique_ptr<Simulation> make_simulation(FixtureGame& game);

// Byte images of the parts of a game: every field in declaration order, little-endian, lists
// with their length first. Two games in the same state give the same bytes.
std::vector<std::uint8_t> dump_state(const GameState& state);
std::vector<std::uint8_t> dump_records(const transport::Network& net);
std::vector<std::uint8_t> dump_map(const transport::MapLayers& map);
std::vector<std::uint8_t> dump_city(const city::City& city);

}  // namespace vlk::sim::fixtures
