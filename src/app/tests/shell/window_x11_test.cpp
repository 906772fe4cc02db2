// The game program's window on a virtual X server, for data this build cannot use: the start-up
// error window shows until the player presses Escape. The script skips (77) without its tools.
#include <string>

#include <gtest/gtest.h>

#include <vlk/testing/support.hpp>

#include "game_folder.hpp"
#include "velkor_run.hpp"

namespace vlk::app {
namespace {

using testing::shell_quote;

TEST(VelkorWindow, UnusableDataShowsTheErrorWindowUntilEscape) {
  const testing::TempDir dir;
  // The folder's program file is a build that the known-builds table of this build does not hold.
  const shell_test::GameFolder folder(dir / "D");
  const auto run = testing::run("bash " + shell_quote(VLK_VELKOR_X11_SCRIPT) + " refused " +
                                shell_quote(shell_test::velkor_program().string()) + " " +
                                shell_quote(folder.root.string()) + " 2>&1");
  if (run.exit_code == 77) GTEST_SKIP() << run.out;
  EXPECT_EQ(run.exit_code, 0) << run.out;
}

}  // namespace
}  // namespace vlk::app
