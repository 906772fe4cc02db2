// A click on a built station on the synthetic edition, in the build whose built-in de-cd manifest
// is the synthetic edition's (scripts/test.sh, build-synthetic/): the checked-in script
// station_click.jsonl starts a new game on the playable map from the title menu, lays a rail line,
// builds a station on it and clicks the station's building, which must open the station window.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/content/fixtures.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

#include "../velkor_run.hpp"
#include "imported_cd.hpp"

namespace {

namespace fs = std::filesystem;
using vlk::app::shell_test::run_velkor;
using vlk::app::shell_test::steps_in;
using vlk::app::shell_test::VelkorRun;

// The script lies beside the main road's.
fs::path station_script() { return fs::path(VLK_MAIN_ROAD_SCRIPT).parent_path() / "station_click.jsonl"; }

TEST(SyntheticStationClick, ScriptBuildsAStationAndItsClickOpensTheStationWindow) {
  vlk::testing::require_tools({"xorriso", "sox"});
  vlk::testing::TempDir dir;
  const fs::path data = dir / "D";
  const VelkorRun imported = vlk::app::shell_test::import_synthetic_with_velkor(dir.path());
  ASSERT_EQ(imported.exit_code, 0) << imported.err;

  const std::string script = vlk::testing::read_text(station_script());
  vlk::testing::write_file(dir / "station_click.jsonl", std::vector<std::uint8_t>(script.begin(), script.end()));
  const VelkorRun run = run_velkor({"--headless", "--data", data.string(), "--user-dir", (dir / "user").string(),
                                    "--window", "1280x800", "--game-script", "station_click.jsonl", "--log-file",
                                    (dir / "velkor.log").string(), "--log-level", "game_script=info"},
                                   dir.path());
  const std::string log = fs::exists(dir / "velkor.log") ? vlk::testing::read_text(dir / "velkor.log") : std::string();
  ASSERT_EQ(run.exit_code, 0) << run.err << log;
  EXPECT_NE(log.find("station_click.jsonl: all " + std::to_string(steps_in(script)) + " steps ran"), std::string::npos)
      << log;
}

}  // namespace
