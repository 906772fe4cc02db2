// The first player path on imported data in the build whose built-in de-cd manifest is the
// synthetic CD edition's (scripts/test.sh, build-synthetic/): velkor-cli imports the synthetic
// CD, and the application probe runs the title screen, the System menu's new-game list, a map
// row and the map screen's ticks over that data folder, headless and on a virtual X server.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

#include "imported_cd.hpp"

namespace {

namespace fs = std::filesystem;
using vlk::testing::shell_quote;

std::string path_one(const std::string& mode, const fs::path& data) {
  return "bash " + shell_quote(VLK_PATH_ONE_SCRIPT) + " " + mode + " " + shell_quote(VLK_APP_PROBE) + " --data " +
         shell_quote(data.string()) + " 2>&1";
}

TEST(SyntheticPathOne, ImportedDataRunsFromTheTitleMenuToTheMapScreensTicks) {
  vlk::testing::require_tools({"xorriso", "sox"});
  vlk::testing::TempDir dir;
  const fs::path data = dir / "data";
  ASSERT_EQ(vlk::app::shell_test::import_synthetic_cd(dir / "kit", data), 0);

  const auto headless = vlk::testing::run(path_one("--headless", data));
  EXPECT_EQ(headless.exit_code, 0) << headless.out;
  EXPECT_NE(headless.out.find("map screen: ticks "), std::string::npos) << headless.out;

  const auto x11 = vlk::testing::run(path_one("--x11", data));
  if (x11.exit_code == 77) GTEST_SKIP() << x11.out;
  EXPECT_EQ(x11.exit_code, 0) << x11.out;
  EXPECT_NE(x11.out.find("grab equals the X server's picture"), std::string::npos) << x11.out;
}

}  // namespace
