// The main road on the synthetic edition, imported by the game program itself, in the build whose
// built-in de-cd manifest is the synthetic edition's (scripts/test.sh, build-synthetic/): the
// checked-in script main_road.jsonl starts a new game on the playable map from the title menu,
// builds a rail line with two stations, buys, places and schedules a train that earns fares, saves
// through the System menu, returns to the title and loads the save, every step through the
// windows' own boxes and keys. The loaded game, saved again into a second slot, has the state hash
// of the saved game run to the same tick. The checked-in script bus_line.jsonl lays a road through the eastern
// town, builds two bus stops, buys, places and schedules a bus that earns fares.
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/app/session/game_session.hpp>
#include <vlk/content/fixtures.hpp>
#include <vlk/save/save_set.hpp>
#include <vlk/sim/game_state.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>
#include <vlk/world/exe_tables.hpp>

#include "../velkor_run.hpp"

namespace {

namespace fs = std::filesystem;
using vlk::app::shell_test::run_velkor;
using vlk::app::shell_test::VelkorRun;

std::size_t steps_in(const std::string& script) {
  std::size_t steps = 0;
  for (std::size_t at = script.find("\n{"); at != std::string::npos; at = script.find("\n{", at + 1)) ++steps;
  return steps + (script.starts_with("{") ? 1 : 0);
}

// A session of the game saved in `slot`, loaded with the imported program file's tables.
std::unique_ptr<vlk::app::GameSession> load_slot(const fs::path& slot, const vlk::world::GameTables& tables) {
  return vlk::app::GameSession::load(slot, &tables, vlk::sim::RuleOptions{}, {}, nullptr, nullptr);
}

// The game's clock down to the tick.
std::tuple<int, int, int, int, int> clock_of(const vlk::sim::GameState& s) {
  return {s.year, s.month, s.day, s.hour, s.sub_tick};
}

// The synthetic CD imported by the game program into `data`; the import's exit code.
int import_cd(const vlk::testing::TempDir& dir, const fs::path& data) {
  const auto cd = vlk::content::fixtures::make_synthetic_cd(dir / "kit");
  const VelkorRun imported =
      run_velkor({"--import", cd.iso.string(), "--data", data.string(), "--no-audio", "--headless"}, dir.path());
  EXPECT_EQ(imported.exit_code, 0) << imported.err;
  return imported.exit_code;
}

// Plays the checked-in script `source` headless in a 1280x800 window on `data` with the player
// folder dir/user; fails the test unless every step ran.
void play(const vlk::testing::TempDir& dir, const fs::path& data, const fs::path& source) {
  const std::string script = vlk::testing::read_text(source);
  const std::string name = source.filename().string();
  vlk::testing::write_file(dir / name, std::vector<std::uint8_t>(script.begin(), script.end()));
  const fs::path log_file = dir / (name + ".log");
  const VelkorRun run =
      run_velkor({"--headless", "--data", data.string(), "--user-dir", (dir / "user").string(), "--window", "1280x800",
                  "--game-script", name, "--log-file", log_file.string(), "--log-level", "game_script=info"},
                 dir.path());
  const std::string log = fs::exists(log_file) ? vlk::testing::read_text(log_file) : std::string();
  ASSERT_EQ(run.exit_code, 0) << run.err << log;
  EXPECT_NE(log.find(name + ": all " + std::to_string(steps_in(script)) + " steps ran"), std::string::npos) << log;
}

TEST(SyntheticMainRoad, ScriptBuildsALineRunsATrainForFaresAndLoadsItsSaveFromTheTitle) {
  vlk::testing::require_tools({"xorriso", "sox"});
  vlk::testing::TempDir dir;
  const fs::path data = dir / "D";
  ASSERT_EQ(import_cd(dir, data), 0);
  ASSERT_NO_FATAL_FAILURE(play(dir, data, VLK_MAIN_ROAD_SCRIPT));
  const fs::path saves = dir / "user" / "saves";
  ASSERT_TRUE(fs::exists(saves / "SAV01" / "AV.DAT"));
  ASSERT_TRUE(fs::exists(saves / "SAV02" / "AV.DAT"));

  // Slot 2 holds the game the program loaded from slot 1 and saved again a few ticks later. Slot 1
  // loaded here and run to the same tick is the same game: written and loaded once more, it has
  // slot 2's state hash.
  const fs::path exe = data / "editions" / "de-cd" / "files" / "HD" / "_.EXE";
  const vlk::world::GameTables tables = vlk::world::read_exe_tables(vlk::testing::read_file(exe), "_.EXE");
  vlk::save::IoReport report;
  const vlk::sim::GameState second =
      vlk::save::SaveSet::read(saves / "SAV02", vlk::save::SetKind::save, report).av().state;
  const auto first = load_slot(saves / "SAV01", tables);
  for (int t = 0; t < 312 * 24 && clock_of(first->state()) < clock_of(second); ++t) first->tick();
  ASSERT_EQ(clock_of(first->state()), clock_of(second));
  ASSERT_TRUE(first->save(dir / "again").ok());
  const std::string hash = load_slot(saves / "SAV02", tables)->state_hash();
  EXPECT_EQ(hash.size(), 64u);
  EXPECT_EQ(load_slot(dir / "again", tables)->state_hash(), hash);
}

TEST(SyntheticMainRoad, BusScriptLaysARoadRunsABusBetweenTwoStopsForFares) {
  vlk::testing::require_tools({"xorriso", "sox"});
  vlk::testing::TempDir dir;
  const fs::path data = dir / "D";
  ASSERT_EQ(import_cd(dir, data), 0);
  play(dir, data, VLK_BUS_LINE_SCRIPT);
}

}  // namespace
