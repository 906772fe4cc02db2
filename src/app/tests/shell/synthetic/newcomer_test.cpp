// A newcomer's first game on the synthetic edition, in the build whose built-in de-cd manifest is
// the synthetic edition's (scripts/test.sh, build-synthetic/): the checked-in script
// newcomer.jsonl presses Alt+2, lays a rail line that the overview map shows at once, opens a
// station's window from a click on its roof and saves under a name typed with capitals, which the
// save keeps.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/app/save_store/slot_folders.hpp>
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

fs::path newcomer_script() { return fs::path(VLK_MAIN_ROAD_SCRIPT).parent_path() / "newcomer.jsonl"; }

TEST(SyntheticNewcomer, ScriptTypesCapitalsUsesAltTwoAndOpensItsStationByTheRoof) {
  vlk::testing::require_tools({"xorriso", "sox"});
  vlk::testing::TempDir dir;
  const fs::path data = dir / "D";
  const VelkorRun imported = vlk::app::shell_test::import_synthetic_with_velkor(dir.path());
  ASSERT_EQ(imported.exit_code, 0) << imported.err;

  // The player switched the toolbar off (the edition's own default has it on).
  const fs::path user = dir / "user";
  fs::create_directories(user);
  (void)dir.write("user/velkor.json", R"({"quick_menu": false})");
  const std::string script = vlk::testing::read_text(newcomer_script());
  (void)dir.write("newcomer.jsonl", script);
  const VelkorRun run = run_velkor({"--headless", "--data", data.string(), "--user-dir", user.string(), "--window",
                                    "1280x800", "--game-script", "newcomer.jsonl", "--log-file",
                                    (dir / "velkor.log").string(), "--log-level", "game_script=info"},
                                   dir.path());
  const std::string log = fs::exists(dir / "velkor.log") ? vlk::testing::read_text(dir / "velkor.log") : std::string();
  ASSERT_EQ(run.exit_code, 0) << run.err << log;
  EXPECT_NE(log.find("newcomer.jsonl: all " + std::to_string(steps_in(script)) + " steps ran"), std::string::npos)
      << log;
  const std::optional<vlk::app::SlotMeta> meta = vlk::app::read_slot_meta(user / "saves" / "SAV01");
  ASSERT_TRUE(meta.has_value());
  EXPECT_EQ(meta->label, "BAHN ZWEI");
}

// A tap shorter than a frame is a click (and a key press) like any other: the checked-in script
// quick_taps.jsonl sends press and release in one frame through the real input path.
TEST(SyntheticNewcomer, QuickTapsInOneFrameOpenToolsAndScroll) {
  vlk::testing::require_tools({"xorriso", "sox"});
  vlk::testing::TempDir dir;
  const fs::path data = dir / "D";
  const VelkorRun imported = vlk::app::shell_test::import_synthetic_with_velkor(dir.path());
  ASSERT_EQ(imported.exit_code, 0) << imported.err;
  const std::string script =
      vlk::testing::read_text(fs::path(VLK_MAIN_ROAD_SCRIPT).parent_path() / "quick_taps.jsonl");
  (void)dir.write("quick_taps.jsonl", script);
  const VelkorRun run = run_velkor({"--headless", "--data", data.string(), "--user-dir", (dir / "user").string(),
                                    "--window", "1280x800", "--game-script", "quick_taps.jsonl", "--log-file",
                                    (dir / "velkor.log").string()},
                                   dir.path());
  const std::string log = fs::exists(dir / "velkor.log") ? vlk::testing::read_text(dir / "velkor.log") : std::string();
  ASSERT_EQ(run.exit_code, 0) << run.err << log;
  EXPECT_NE(log.find("quick_taps.jsonl: all " + std::to_string(steps_in(script)) + " steps ran"), std::string::npos)
      << log;
}

}  // namespace
