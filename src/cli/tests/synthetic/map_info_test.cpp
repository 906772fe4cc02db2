// map info --exe in the build where the synthetic program file is a known build.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include <vlk/content/fixtures.hpp>
#include <vlk/testing/support.hpp>

#include "../cli_run.hpp"
#include "../map_folder.hpp"

namespace {

namespace fs = std::filesystem;

// Counts overlapping matches too, because the search resumes one character after the last hit:
// "aa" is found twice in "aaa".
std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(SyntheticBuild, MapInfoResolvesTheSpritesOfACellWithoutTvDat) {
  const vlk::testing::TempDir dir;
  vlk_cli_test::write_map_folder(dir, dir / "MAP01");
  dir.write("game/_.EXE", vlk::content::fixtures::synthetic_exe().bytes);
  const vlk_cli_test::CliRun run =
      vlk_cli_test::run_cli({"map", "info", "MAP01", "--exe", "game/_.EXE", "--cell", "3,4"}, dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // The ids are fixed, while {*} leaves the values they resolve to open.
  EXPECT_TRUE(vlk::testing::contains_pattern(
      run.out, "  level  0 type   id 0x10 -> 0x{*}\n  level  1 track  id 0x21 -> 0x{*}\n"))
      << run.out;
  EXPECT_EQ(run.out.find("mirrored "), std::string::npos) << run.out;
  // The note is expected once for the run, although the cell lists two sprites, and it goes to
  // standard error while the exit code stays 0.
  EXPECT_EQ(occurrences(run.err, "map: no TV.DAT at 'game/TV.DAT', sprites are not mirrored"), 1u) << run.err;
}

TEST(SyntheticBuild, MapInfoRefusesATvDatOfTheWrongSize) {
  const vlk::testing::TempDir dir;
  vlk_cli_test::write_map_folder(dir, dir / "MAP01");
  dir.write("game/_.EXE", vlk::content::fixtures::synthetic_exe().bytes);
  // A TV.DAT that is present with a wrong size is an error with exit code 1, unlike the absent one
  // above, which only brings a note.
  dir.write("game/TV.DAT", std::string(1000, '\xff'));
  const vlk_cli_test::CliRun run =
      vlk_cli_test::run_cli({"map", "info", "MAP01", "--exe", "game/_.EXE", "--cell", "3,4"}, dir.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("game/TV.DAT: TV.DAT must be 512 bytes, found 1000"), std::string::npos) << run.err;
}

}  // namespace
