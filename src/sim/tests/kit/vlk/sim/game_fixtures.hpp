#pragma once
// A whole fixture game for runs of the complete model: the tick of the simulation driver (clock,
// economy, world chain, end check) without player commands or mod hooks, a small game with every
// kind of work (trains and buses between stations and stops, town blocks with growth sites, a
// factory, an airport, a port, share trades) wired through the world chain city world, transport
// world, null world, and byte dumps of its end state. Nothing here comes from the game.
//
// The ticker repeats the simulation driver's order of work without commands or mod hooks;
// make_simulation drives the same game with the driver itself.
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

namespace vlk::sim::fixtures {

// Ticks in one game year of 365 days.
inline constexpr std::int64_t kYearTicks = 365LL * 24 * 312;  // 2,733,120

// The driver's order of work in one tick: rule limits; the action counter under fast forward;
// the clock; on a new hour the state check (a broken state ends the game as invalid), the hourly
// and, at hour 0, the daily economy; then the world's vehicle step for the tick's slot, planes,
// ships, super projects and, on sub-ticks divisible by 78, town growth; the next vehicle slot; on
// sub-tick 0 the end check. Once the game has ended a tick only returns the outcome.
class GameTicker {
 public:
  Outcome tick(GameState& state, World& world, Rng& rng, Events& events, const RuleOptions& rules);
  Outcome outcome() const noexcept { return outcome_; }
  std::int64_t ticks() const noexcept { return ticks_; }

 private:
  Outcome outcome_ = Outcome::running;
  std::int64_t ticks_ = 0;
};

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

  // Runs `ticks` ticks; on weekday 2 at 10:00 the player buys shares, on weekday 4 sells some.
  Outcome run(std::int64_t ticks);
  // The same game driven by a simulation made with make_simulation (the trades go to its state).
  Outcome run(Simulation& sim, std::int64_t ticks);

  transport::Network net;
  Rng rng;
  city::City city;
  GameState state;
  transport::TransportWorld transport_world;
  city::CityWorld world;
  Events events;
  GameTicker ticker;
  GameWork work;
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

// A simulation driver over the fixture game, mods off: it starts from a copy of the game's state,
// generator and rules, the network and city are attached, and the city's generator and the city
// world's state are the simulation's own from then on. The game's `state`, `rng` and `ticker` no
// longer play.
std::unique_ptr<Simulation> make_simulation(FixtureGame& game);

// Byte images of the parts of a game: every field in declaration order, little-endian, lists
// with their length first. Two games in the same state give the same bytes.
std::vector<std::uint8_t> dump_state(const GameState& state);
std::vector<std::uint8_t> dump_records(const transport::Network& net);
std::vector<std::uint8_t> dump_map(const transport::MapLayers& map);
std::vector<std::uint8_t> dump_city(const city::City& city);

}  // namespace vlk::sim::fixtures
