// The main road on the synthetic edition, imported by the game program itself, in the build whose
// built-in de-cd manifest is the synthetic edition's (scripts/test.sh, build-synthetic/): the
// checked-in script main_road.jsonl starts a new game on the playable map from the title menu,
// builds a rail line with two stations, buys, places and schedules a train that earns fares, saves
// through the System menu, returns to the title and loads the save, every step through the
// windows' own boxes and keys.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/content/fixtures.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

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

TEST(SyntheticMainRoad, ScriptBuildsALineRunsATrainForFaresAndLoadsItsSaveFromTheTitle) {
  vlk::testing::require_tools({"xorriso", "sox"});
  vlk::testing::TempDir dir;
  const auto cd = vlk::content::fixtures::make_synthetic_cd(dir / "kit");
  const fs::path data = dir / "D";
  const VelkorRun imported =
      run_velkor({"--import", cd.iso.string(), "--data", data.string(), "--no-audio", "--headless"}, dir.path());
  ASSERT_EQ(imported.exit_code, 0) << imported.err;

  const std::string script = vlk::testing::read_text(VLK_MAIN_ROAD_SCRIPT);
  vlk::testing::write_file(dir / "main_road.jsonl", std::vector<std::uint8_t>(script.begin(), script.end()));
  const VelkorRun run = run_velkor({"--headless", "--data", data.string(), "--user-dir", (dir / "user").string(),
                                    "--window", "1280x800", "--game-script", "main_road.jsonl", "--log-file",
                                    (dir / "velkor.log").string(), "--log-level", "game_script=info"},
                                   dir.path());
  const std::string log = fs::exists(dir / "velkor.log") ? vlk::testing::read_text(dir / "velkor.log") : std::string();
  ASSERT_EQ(run.exit_code, 0) << run.err << log;
  EXPECT_NE(log.find("main_road.jsonl: all " + std::to_string(steps_in(script)) + " steps ran"), std::string::npos)
      << log;
  EXPECT_TRUE(fs::exists(dir / "user" / "saves" / "SAV01" / "AV.DAT"));
}

}  // namespace
