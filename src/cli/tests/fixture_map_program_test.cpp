// velkor-fixture-map as a user meets it: --help prints the usage, a word that begins with "-" is
// refused and never becomes a folder, and a folder name writes a map folder.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include <vlk/testing/support.hpp>

#include "cli_run.hpp"

namespace {

namespace fs = std::filesystem;
using vlk::testing::shell_quote;
using vlk::testing::TempDir;

vlk::testing::CommandResult fixture_map(const TempDir& dir, const std::string& words) {
  const fs::path program = vlk_cli_test::cli_program().parent_path() / "velkor-fixture-map";
  return vlk::testing::run("cd " + shell_quote(dir.path().string()) + " && " + shell_quote(program.string()) + " " +
                           words + " 2>" + shell_quote((dir / "err").string()));
}

TEST(FixtureMapProgram, HelpPrintsUsageAndDashWordsAreRefused) {
  const TempDir dir;
  for (const std::string help : {"--help", "-h"}) {
    const auto r = fixture_map(dir, help);
    EXPECT_EQ(r.exit_code, 0) << help;
    EXPECT_TRUE(r.out.starts_with("usage: velkor-fixture-map <folder>\n")) << r.out;
  }
  for (const std::string bad : {"--out", "-x", "''", "", "a b"}) {
    const auto r = fixture_map(dir, bad);
    EXPECT_EQ(r.exit_code, 2) << bad;
    EXPECT_TRUE(vlk::testing::read_text(dir / "err").find("usage: velkor-fixture-map <folder>\n") != std::string::npos)
        << bad;
  }
  const auto dashed = fixture_map(dir, "--xyz");
  EXPECT_EQ(dashed.exit_code, 2);
  EXPECT_EQ(vlk::testing::read_text(dir / "err").substr(0, 44), "velkor-fixture-map: unknown option '--xyz'\nu");
  // Only the file written for standard error is there: no folder named after an option.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

  const auto written = fixture_map(dir, "MAP01");
  EXPECT_EQ(written.exit_code, 0);
  EXPECT_TRUE(fs::is_regular_file(dir / "MAP01/AV.DAT"));
}

}  // namespace
