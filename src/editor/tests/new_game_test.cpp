/*
 * Covers the start of a game from an editor document and the short trial run that plays it for
 * some days. The first test switches the map's remake-only options on and off and compares the
 * resulting start states. The others look at what a trial run reports on failure, for zero days
 * and for a map with vehicles, and that the document is unchanged afterwards. The last one repeats
 * a day tick by tick on a separate network object and expects the same moves, boardings and cash.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <vlk/editor/new_game.hpp>
#include <vlk/save/json.hpp>
#include <vlk/sim/rng.hpp>
#include <vlk/sim/simulation.hpp>
#include <vlk/sim/transport/transport_world.hpp>
#include <vlk/testing/support.hpp>

#include "editor_kit.hpp"
#include "fixture_map.hpp"

namespace vlk::editor {
namespace {

namespace fs = std::filesystem;
using save::Json;
using testkit::game_tables;
using testing::error_text;

// A blank document whose AV.DAT scenario word is `profile` (0 included).
std::unique_ptr<Document> with_profile(const fs::path& folder, unsigned profile) {
  // The set starts out with scenario 1, and then its first AV.DAT byte is overwritten. It goes
  // through a folder on disk so that the document is opened like any saved map. The cast keeps the
  // low 8 bits, so pass values up to 255.
  save::SaveSet set = testkit::blank_map_set(1, "GAME");
  set.file(save::SaveFile::av)[0] = static_cast<std::uint8_t>(profile);
  testkit::write_set(set, folder);
  save::IoReport report;
  return Document::open(folder, game_tables(), report);
}

TEST(EditorNewGame, RemakeOnlyOptionsAndTheScenarioNumber) {
  testing::TempDir dir;
  const std::unique_ptr<Document> doc = Document::create_blank(game_tables(), 2, "NEW");
  doc->set_map_info(Json::parse(R"({"remake_only":{"start_cash":123456,"start_date":{"year":1990,"month":13,"day":1}}})"));
  EXPECT_TRUE(error_text([&] { (void)new_game(*doc, true, sim::null_world(), sim::RuleOptions{}); })
                  .starts_with("remake-only options: start date 1990-13-1: "));
  // Without remake_only the map's options are not read at all.
  const save::NewGameResult plain = new_game(*doc, false, sim::null_world(), sim::RuleOptions{});
  doc->set_map_info(Json::parse(R"({"remake_only":{"start_cash":123456,"start_date":{"year":20,"month":5,"day":9}}})"));
  const save::NewGameResult remade = new_game(*doc, true, sim::null_world(), sim::RuleOptions{});
  EXPECT_EQ(remade.av.state.cash, 123456);
  EXPECT_EQ(remade.av.state.year, 20u);
  EXPECT_EQ(remade.av.state.month, 5u);
  EXPECT_EQ(remade.av.state.day, 9u);
  EXPECT_NE(plain.av.state.cash, 123456);
  // The map info has changed since `plain` was made. Equal states show that none of it reaches the
  // game without the flag.
  EXPECT_EQ(new_game(*doc, false, sim::null_world(), sim::RuleOptions{}).av.state, plain.av.state);

  const std::unique_ptr<Document> zero = with_profile(dir / "zero", 0);
  EXPECT_EQ(error_text([&] { (void)new_game(*zero, false, sim::null_world(), sim::RuleOptions{}); }),
            "scenario number 0 outside 1..10");
  // The flag makes no difference to the scenario check: number 0 is refused with the options on as
  // well.
  EXPECT_THROW((void)new_game(*zero, true, sim::null_world(), sim::RuleOptions{}), EditorError);
}

TEST(EditorSmokeRun, StartsStopsAndCounts) {
  testing::TempDir dir;
  const std::unique_ptr<Document> zero = with_profile(dir / "zero", 0);
  testing::LogCapture log;
  // What new_game reports by throwing comes back here as a result with ok false, 0 days and the
  // same reason inside the message.
  const SmokeResult failed = smoke_run(*zero, 5, sim::RuleOptions{});
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.days, 0u);
  EXPECT_EQ(failed.message, "the run stopped after 0 days: scenario number 0 outside 1..10");
  EXPECT_EQ(log.count("smoke run of GAME: the run stopped after 0 days"), 1u);

  const std::unique_ptr<Document> doc = Document::create_blank(game_tables(), 1, "SMOKE");
  doc->set_map_info(Json::parse(R"({"remake_only":{"start_cash":777000}})"));
  const SmokeResult none = smoke_run(*doc, 0, sim::RuleOptions{});
  // Zero days is a valid request that ends well without playing. The cash of 777000 comes from the
  // map's remake-only options, so a trial run applies them.
  EXPECT_EQ(none, (SmokeResult{true, 0, sim::Outcome::running, "", 0, 0, 0, 777000}));

  const SmokeResult one = smoke_run(*doc, 1, sim::RuleOptions{});
  ASSERT_TRUE(one.ok) << one.message;
  EXPECT_EQ(one.days, 1u);
  // A map without vehicles still completes its day, with 0 moves in the summary line.
  EXPECT_EQ(log.count("smoke run: 1 days, 0 moves, cash "), 1u);
}

TEST(EditorSmokeRun, VehiclesOfTheFixtureGameMoveAndTheDocumentStays) {
  testing::TempDir dir;
  vlk_cli_test::write_fixture_map(dir / "fixture", {{0, 1}});
  save::IoReport report;
  const std::unique_ptr<Document> doc = Document::open(dir / "fixture", game_tables(), report);
  // Both values are taken before the first run so that the checks after it can show the document's
  // network and files were not played on.
  const sim::transport::Counters counters = doc->network().counters;
  const std::string hash = doc->state_hash();
  const SmokeResult run = smoke_run(*doc, 2, sim::RuleOptions{});
  ASSERT_TRUE(run.ok) << run.message;
  EXPECT_EQ(run.days, 2u);
  EXPECT_GT(run.moves, 0u);
  // A second run on the same document must repeat the first in every compared field, which would
  // fail if a run left traces behind or drew different random numbers.
  EXPECT_EQ(smoke_run(*doc, 2, sim::RuleOptions{}), run);
  EXPECT_EQ(doc->network().counters, counters);
  EXPECT_EQ(doc->state_hash(), hash);

  // One day ends with the first tick that leaves the clock at hour 0, sub-tick 0: the same game
  // played by hand up to that tick.
  sim::transport::Network net = doc->network();
  sim::transport::TransportWorld world(net, sim::null_world());
  const save::NewGameResult start = new_game(*doc, true, world, sim::RuleOptions{});
  // The comparison at the end relies on this seed and term source giving the same random numbers
  // as the trial run.
  sim::Simulation simulation(start.av.state, world, sim::Rng(1, sim::TermSource::game_clock), sim::RuleOptions{});
  simulation.attach(&net, nullptr);
  std::uint64_t ticks = 0;
  // At least one tick has to run before the clock is looked at; a game that starts at hour 0,
  // sub-tick 0 would otherwise end its day at once.
  do {
    ASSERT_EQ(simulation.tick(), sim::Outcome::running);
    ++ticks;
  } while (simulation.state().hour != 0 || simulation.state().sub_tick != 0);
  const SmokeResult one = smoke_run(*doc, 1, sim::RuleOptions{});
  ASSERT_TRUE(one.ok) << one.message;
  // The counters are running totals and may already be above zero in the opened map, so only their
  // growth since then belongs to the day.
  EXPECT_EQ(one.moves, net.counters.moves - counters.moves) << ticks << " ticks";
  EXPECT_EQ(one.boardings, net.counters.boardings - counters.boardings);
  EXPECT_EQ(one.cash, static_cast<std::int64_t>(simulation.state().cash));
}

}  // namespace
}  // namespace vlk::editor
