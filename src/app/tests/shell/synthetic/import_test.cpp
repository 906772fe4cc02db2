// The windowless import of the game program in the build whose built-in de-cd manifest is the
// synthetic CD edition's (scripts/test.sh, build-synthetic/).
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include <vlk/content/fixtures.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

#include "../velkor_run.hpp"

namespace {

namespace fs = std::filesystem;
using vlk::app::shell_test::run_velkor;
using vlk::testing::shell_quote;

// The game program and velkor-cli import the same disc image into separate folders, and the JSON
// documents they print are compared. The last part repeats the game's import with a target that
// must fail.
TEST(SyntheticVelkor, ImportsTheSyntheticCdWithoutAWindow) {
  vlk::testing::require_tools({"xorriso", "sox", "jq"});
  vlk::testing::TempDir dir;
  const auto cd = vlk::content::fixtures::make_synthetic_cd(dir / "kit");
  const fs::path data = dir / "D";
  const auto run = run_velkor({"--import", cd.iso.string(), "--data", data.string(), "--no-audio", "--headless"},
                              dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_TRUE(fs::is_regular_file(data / "import.json"));
  EXPECT_TRUE(fs::is_directory(data / "editions" / "de-cd"));
  const fs::path doc = dir.write("out.json", run.out);
  EXPECT_EQ(vlk::testing::sh("jq -r .status " + shell_quote(doc.string())), "ok\n");
  // With -s jq gathers every JSON value of the input into one array, so a length of 1 means that
  // standard output held a single document; a second one would give 2.
  EXPECT_EQ(vlk::testing::sh("jq -s length " + shell_quote(doc.string())), "1\n");
  const auto cli = vlk::testing::run(shell_quote((vlk::app::shell_test::velkor_program().parent_path() / "velkor-cli").string()) +
                                     " import --source " + shell_quote(cd.iso.string()) + " --target " +
                                     shell_quote((dir / "cli").string()) + " --no-audio --silent 2>/dev/null");
  ASSERT_EQ(cli.exit_code, 0);
  const fs::path cli_doc = dir.write("cli.json", cli.out);
  // keys_unsorted keeps the keys in the order of the document, so this compares the names and
  // order of the top-level keys but not their values, which may differ, as the target folders do.
  EXPECT_EQ(vlk::testing::sh("jq -c keys_unsorted " + shell_quote(doc.string())),
            vlk::testing::sh("jq -c keys_unsorted " + shell_quote(cli_doc.string())));
  EXPECT_EQ(vlk::testing::sh("jq -c '[.status,.primary,(.editions|map(.id))]' " + shell_quote(doc.string())),
            "[\"ok\",\"de-cd\",[\"de-cd\"]]\n");

  // A target below a regular file cannot be made: the import fails.
  dir.write("plain", "a file");
  const auto below = run_velkor({"--import", cd.iso.string(), "--data", (dir / "plain" / "D").string(), "--headless"},
                                dir.path());
  EXPECT_EQ(below.exit_code, 1) << below.out << below.err;
  // A failed import must still print its document: from empty output jq would print nothing, and
  // the comparison with "failed" would not hold.
  const fs::path failed = dir.write("failed.json", below.out);
  EXPECT_EQ(vlk::testing::sh("jq -r .status " + shell_quote(failed.string())), "failed\n");
}

}  // namespace
