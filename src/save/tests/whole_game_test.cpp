// A whole game through the save files: the fixture game written as a map folder, started as
// scenario 1, played for a month with player commands by the simulation driver over the city and
// transport worlds, saved with its sidecar and command journal, read back and saved again, and
// replayed from its journal on a fresh start of the map.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <vlk/save/catalogue_ext.hpp>
#include <vlk/save/city_values.hpp>
#include <vlk/save/command_json.hpp>
#include <vlk/save/new_game.hpp>
#include <vlk/save/save_set.hpp>
#include <vlk/save/sidecar_sections.hpp>
#include <vlk/sim/city/blocks.hpp>
#include <vlk/sim/commands/command.hpp>
#include <vlk/sim/commands/execute.hpp>
#include <vlk/sim/economy.hpp>
#include <vlk/sim/game_fixtures.hpp>
#include <vlk/sim/transport/movement.hpp>
#include <vlk/testing/support.hpp>

#include "map_set.hpp"

namespace vlk::save {
namespace {

namespace fs = std::filesystem;
namespace fx = sim::fixtures;
using vlk::testing::TempDir;

constexpr std::int64_t kMonthTicks = 31LL * 24 * 312;
constexpr std::string_view kJournalName = "COMMANDS.JSON";

// The rules of the game: Modern construction, so that a running game may change its rules.
sim::RuleOptions game_rules() {
  sim::RuleOptions rules;
  rules.modern_construction = true;
  return rules;
}

// A game held as the session holds one: the network, the city on it, the worlds and the driver.
// Held by pointer, since the city and the worlds point into it.
struct Game {
  sim::transport::Network net;
  sim::Rng setup_rng{1, sim::TermSource::game_clock};
  sim::city::City city{net};
  sim::transport::TransportWorld transport_world{net, sim::null_world()};
  sim::city::CityWorld world{city, &transport_world};
  std::unique_ptr<sim::Simulation> sim;
  AvImage image;  // the started game's AV.DAT, whose bytes the saves keep

  Game() { sim::fixtures::use_fixture_tables(net, city); }
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  // The map files and records into the network, the city's values into the city.
  void load(const SaveSet& set) {
    ASSERT_EQ(load_map_layers(set, net.map, false), std::nullopt);
    ASSERT_TRUE(set.read_network(net));
    image = set.av();
    set.read_network(image.state);
    read_city(set, image, city);
  }

  // Reads the map folder and starts scenario 1 on it, as a new game does.
  void start(const fs::path& map_folder, SaveSet& set) {
    IoReport report;
    set = SaveSet::read(map_folder, SetKind::map, report);
    ASSERT_TRUE(report.ok()) << report.summary();
    ASSERT_FALSE(set.is_save());
    load(set);
    city.rng = &setup_rng;
    LoadHooks hooks;
    hooks.rebuild_city_blocks = [this] { net.city = sim::transport::rebuild_city_blocks(net.map, net.tables); };
    hooks.after_load = [this](sim::GameState& state) { sim::city::rebuild_on_load(city, state); };
    const NewGameResult started = start_new_game(set, 1, world, hooks, game_rules());
    image = started.av;
    city.state.scenario = 1;
    sim = std::make_unique<sim::Simulation>(image.state, world, setup_rng, game_rules());
    city.rng = &sim->rng();
    world.bind_state(sim->state());
    sim->attach(&net, &city);
  }

  // The running game written into `set` the way a save does it, then the folder and the journal.
  void save(SaveSet& set, const sim::GameState& state, const sim::RuleOptions& rules,
            const std::vector<sim::cmd::Issued>& journal, const fs::path& folder) {
    store_map_layers(net.map, set);
    set.write_network(net);
    set.write_network(state);
    image.state = state;
    write_city(city, image, set);
    set.set_av(image, AvWriteMode::canonical);
    set.sidecar().options = options_to_json(rules);
    IoReport report;
    set.write(folder, WriteKind::save_folder, report);
    ASSERT_TRUE(report.ok()) << report.summary();
    const std::string text = commands_to_json(journal).dump(true);
    vlk::testing::write_file(folder / kJournalName, std::vector<std::uint8_t>(text.begin(), text.end()));
  }
};

// The fixture game as a map folder of the 13 files: its map files and records, and AV.DAT with its
// state and city values.
void write_fixture_map(const fs::path& folder) {
  const auto game = fx::make_fixture_game(1);
  const fx::FixtureMap map = fx::fixture_map(*game);
  SaveSet set = testing::map_set(map.files, map.records);
  AvImage image = decode_av(set.file(SaveFile::av));
  image.state = game->state;
  write_city(game->city, image, set);
  set.set_av(image, AvWriteMode::canonical);
  IoReport report;
  set.write(folder, WriteKind::map_folder, report);
  ASSERT_TRUE(report.ok()) << report.summary();
}

// Plays a month with player commands between ticks: on the first working day at 10:00 a loan, a
// train bought, a train renamed and fast forward on; the next day a rule change; three days later
// fast forward off. Every command must be carried out.
void play_month(sim::Simulation& sim) {
  const sim::cmd::Command commands[][3] = {
      {sim::cmd::LoanTake{100'000, 1}, sim::cmd::VehicleBuy{12, fx::model::kTrain, 2},
       sim::cmd::VehicleRename{0, sim::cmd::make_name_text("Express")}},
      {sim::cmd::SetFastForward{1}, sim::cmd::make_set_rule("tweak.cash_64bit", 1), sim::cmd::SetPause{0}},
      {sim::cmd::SetFastForward{0}, sim::cmd::SetSpeed{60}, sim::cmd::SetPause{0}},
  };
  std::size_t next = 0;
  std::uint16_t last_day = 0;
  for (std::int64_t t = 0; t < kMonthTicks; ++t) {
    const sim::GameState& s = sim.state();
    const bool office = s.hour == 10 && s.sub_tick == 0 && s.weekday >= 1 && s.weekday <= 5;
    if (office && next < std::size(commands) && s.day != last_day) {
      for (const sim::cmd::Command& c : commands[next]) {
        EXPECT_EQ(sim.execute_now(c, false).reason, sim::cmd::Reason::none) << sim::cmd::to_string(c);
      }
      last_day = s.day;
      ++next;
    }
    ASSERT_EQ(sim.tick(), sim::Outcome::running);
  }
  EXPECT_EQ(next, std::size(commands));
}

// Whether two files hold the same bytes, as the cmp tool sees them.
bool same_bytes(const fs::path& a, const fs::path& b) {
  const std::string line = "cmp -s '" + a.string() + "' '" + b.string() + "'";
  return std::system(line.c_str()) == 0;
}

TEST(WholeGame, MonthSavedReadBackAndReplayedFromItsJournal) {
  TempDir dir;
  write_fixture_map(dir / "MAP01");
  for (std::size_t i = 0; i < kMapFileCount; ++i) {
    EXPECT_TRUE(fs::exists(dir / "MAP01" / std::string(kSpecs[i].name))) << kSpecs[i].name;
  }
  EXPECT_FALSE(fs::exists(dir / "MAP01" / std::string(kSpecs[kMapFileCount].name)));

  // The recorded game.
  Game played;
  SaveSet set;
  played.start(dir / "MAP01", set);
  ASSERT_TRUE(set.is_save());
  EXPECT_EQ(played.image.word(0), 1);
  // The map brought the fixture game's city: its airport, its port and its factory.
  EXPECT_EQ(played.city.state.stats.airport, 1);
  EXPECT_EQ(played.city.state.stats.ports, 1);
  EXPECT_EQ(played.city.state.subs.total(), 1u);
  ASSERT_NO_FATAL_FAILURE(play_month(*played.sim));
  const sim::GameState& state = played.sim->state();
  EXPECT_TRUE(played.sim->rules().tweak.cash_64bit);
  EXPECT_FALSE(state.fast_forward);
  EXPECT_EQ(state.loan_slots[0].amount, 100'000);
  EXPECT_NE(played.net.vehicles[12].model, 0);
  ASSERT_EQ(played.sim->journal().size(), 9u);
  played.save(set, state, played.sim->rules(), played.sim->journal(), dir / "SAV01");
  EXPECT_TRUE(fs::exists(dir / "SAV01" / std::string(kSidecarFileName)));

  // Read back: the same game, and saved again without a tick, the same bytes.
  {
    IoReport report;
    SaveSet back = SaveSet::read(dir / "SAV01", SetKind::save, report);
    ASSERT_TRUE(report.ok()) << report.summary();
    ASSERT_TRUE(back.is_save());
    Game loaded;
    ASSERT_NO_FATAL_FAILURE(loaded.load(back));
    // The rules in force come back from the sidecar, and with them the money limits.
    sim::RuleOptions rules = options_from_json(back.sidecar().options, nullptr);
    rules.modern_construction = true;
    EXPECT_TRUE(rules.tweak.cash_64bit);
    sim::economy::apply_rule_limits(loaded.image.state, rules);
    EXPECT_EQ(loaded.net.city.size_class, played.net.city.size_class);
    // The state, but for the values that AV.DAT does not hold: the track length, which a load
    // counts again from the map, the row of a land valuation in progress, which a load sets back
    // to 0, and the planes' turn counters.
    sim::GameState saved_state = state;
    saved_state.track_length = 0;
    saved_state.land_row = 0;
    saved_state.planes.countdown = sim::Planes{}.countdown;
    saved_state.planes.last = sim::Planes{}.last;
    EXPECT_GT(state.track_length, 0);
    EXPECT_EQ(loaded.image.state, saved_state);
    // The network's saved parts, and its city block inputs as the load rebuilds them.
    EXPECT_TRUE(loaded.net.map == played.net.map);
    EXPECT_TRUE(loaded.net.vehicles == played.net.vehicles);
    EXPECT_TRUE(loaded.net.stations == played.net.stations);
    EXPECT_TRUE(loaded.net.bus_stops == played.net.bus_stops);
    EXPECT_TRUE(loaded.net.ap == played.net.ap);
    EXPECT_TRUE(loaded.net.pb == played.net.pb);
    EXPECT_TRUE(loaded.net.freight == played.net.freight);
    EXPECT_TRUE(loaded.net.extra_buses == played.net.extra_buses);
    loaded.net.city = sim::transport::rebuild_city_blocks(loaded.net.map, loaded.net.tables);
    EXPECT_TRUE(loaded.net.city == played.net.city);
    EXPECT_TRUE(loaded.net.news == played.net.news);
    // The city's saved values.
    const sim::city::CityState& got = loaded.city.state;
    const sim::city::CityState& had = played.city.state;
    EXPECT_EQ(got.scenario, 1);
    EXPECT_EQ(got.subs, had.subs);
    EXPECT_GT(got.subs.total(), 0u);  // the factory
    EXPECT_EQ((std::array{got.scan_index, got.stage_index, got.factory_phase, got.stats.airport, got.stats.ports}),
              (std::array{had.scan_index, had.stage_index, had.factory_phase, had.stats.airport, had.stats.ports}));
    EXPECT_EQ((std::array{got.market.trend, got.market.outside_holder, got.market.majority_a, got.market.majority_b}),
              (std::array{had.market.trend, had.market.outside_holder, had.market.majority_a, had.market.majority_b}));
    EXPECT_EQ(got.market.ref_index, had.market.ref_index);
    for (std::size_t j = 1; j <= 149; ++j) {
      EXPECT_EQ((std::array{got.news.ci(j), got.news.ce(j), got.news.cj(j)}),
                (std::array{had.news.ci(j), had.news.ce(j), had.news.cj(j)}))
          << j;
    }
    const std::vector<sim::cmd::Issued> journal =
        parse_commands(vlk::testing::read_text(dir / "SAV01" / kJournalName));
    EXPECT_EQ(journal, played.sim->journal());
    loaded.save(back, loaded.image.state, rules, journal, dir / "SAV02");
  }
  std::vector<std::string> names{std::string(kSidecarFileName), std::string(kJournalName)};
  for (const FileSpec& spec : file_specs()) names.emplace_back(spec.name);
  for (const std::string& name : names) {
    EXPECT_TRUE(same_bytes(dir / "SAV01" / name, dir / "SAV02" / name)) << name;
  }

  // The journal replayed on a fresh start of the map gives the same game.
  Game replayed;
  SaveSet fresh;
  replayed.start(dir / "MAP01", fresh);
  for (const sim::cmd::Issued& issued : parse_commands(vlk::testing::read_text(dir / "SAV01" / kJournalName))) {
    ASSERT_TRUE(replayed.sim->schedule(issued));
  }
  replayed.sim->set_input_locked(true);
  ASSERT_EQ(replayed.sim->run_ticks(static_cast<std::uint64_t>(kMonthTicks)), sim::Outcome::running);
  replayed.sim->run_due_commands();
  EXPECT_EQ(replayed.sim->journal(), played.sim->journal());
  EXPECT_EQ(replayed.sim->state(), state);
  EXPECT_EQ(fx::dump_state(replayed.sim->state()), fx::dump_state(state));
  EXPECT_TRUE(fx::same_network(replayed.net, played.net));
  EXPECT_EQ(fx::dump_city(replayed.city), fx::dump_city(played.city));
}

}  // namespace
}  // namespace vlk::save
