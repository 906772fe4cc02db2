// A click on a built station on the synthetic edition, in the build whose built-in de-cd manifest
// is the synthetic edition's (scripts/test.sh, build-synthetic/): the checked-in script
// station_click.jsonl starts a new game on the playable map, lays a rail line, builds a station on
// it and clicks the station's building, which must open the station window. It runs in the
// Classic and in the Modern presentation.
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

// The script lies beside the main road's.
fs::path station_script() { return fs::path(VLK_MAIN_ROAD_SCRIPT).parent_path() / "station_click.jsonl"; }

std::size_t steps_in(const std::string& script) {
  std::size_t steps = 0;
  for (std::size_t at = script.find("\n{"); at != std::string::npos; at = script.find("\n{", at + 1)) ++steps;
  return steps + (script.starts_with("{") ? 1 : 0);
}

TEST(SyntheticStationClick, ClickOnABuiltStationOpensItsWindowInBothPresentations) {
  vlk::testing::require_tools({"xorriso", "sox"});
  vlk::testing::TempDir dir;
  const auto cd = vlk::content::fixtures::make_synthetic_cd(dir / "kit");
  const fs::path data = dir / "D";
  const VelkorRun imported =
      run_velkor({"--import", cd.iso.string(), "--data", data.string(), "--no-audio", "--headless"}, dir.path());
  ASSERT_EQ(imported.exit_code, 0) << imported.err;

  const std::string script = vlk::testing::read_text(station_script());
  vlk::testing::write_file(dir / "station_click.jsonl", std::vector<std::uint8_t>(script.begin(), script.end()));
  for (const std::vector<std::string>& presentation :
       {std::vector<std::string>{"--classic"}, std::vector<std::string>{"--window", "1280x800"}}) {
    const std::string name = presentation.front().substr(2);
    const fs::path log_file = dir / (name + ".log");
    std::vector<std::string> args{
        "--headless",      "--data",      data.string(),     "--user-dir",          (dir / ("user-" + name)).string(),
        "--new-game",      "1",           "--game-script",   "station_click.jsonl", "--log-file",
        log_file.string(), "--log-level", "game_script=info"};
    args.insert(args.end(), presentation.begin(), presentation.end());
    const VelkorRun run = run_velkor(args, dir.path());
    const std::string log = fs::exists(log_file) ? vlk::testing::read_text(log_file) : std::string();
    ASSERT_EQ(run.exit_code, 0) << name << "\n" << run.err << log;
    EXPECT_NE(log.find("station_click.jsonl: all " + std::to_string(steps_in(script)) + " steps ran"),
              std::string::npos)
        << name << "\n"
        << log;
  }
}

}  // namespace
