// velkor-cli map render: the usage, the words and the option values it refuses before it draws
// anything. Drawing needs a known program file: those tests run in the synthetic build
// (tests/synthetic/map_render_test.cpp).
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/testing/support.hpp>

#include "cli_run.hpp"
#include "map_folder.hpp"

namespace {

namespace fs = std::filesystem;
using vlk::testing::TempDir;
using vlk_cli_test::CliRun;

// Length in bytes of the whole usage text, final newline included. The tests below compare it
// exactly and also use it to cut the usage off the end of standard error, so any edit to the usage
// text has to change this number, and the start, end or line count if they are touched.
constexpr std::size_t kUsageBytes = 2527;
constexpr const char* kUsageStart = "usage: map render <folder> --exe <_.EXE> --out <file.png> [--game <dir>]";
constexpr const char* kUsageEnd = "                   export); --view, --cut, --zoom, --rotate and --world-edge do not apply\n";

// Puts "map render" before the words. The tests pass their temporary folder as cwd, so relative
// words such as MAP01 and a.png refer to entries in it.
CliRun render(const std::vector<std::string>& args, const fs::path& cwd) {
  std::vector<std::string> words{"map", "render"};
  words.insert(words.end(), args.begin(), args.end());
  return vlk_cli_test::run_cli(words, cwd);
}

TEST(MapRenderCommand, HelpWritesTheUsageToStandardOutput) {
  const TempDir dir;
  const CliRun run = render({"--help"}, dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // Size, line count, first line and last line together pin the text without a full copy of it
  // here.
  EXPECT_EQ(run.out.size(), kUsageBytes);
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 28);
  EXPECT_TRUE(run.out.starts_with(kUsageStart)) << run.out;
  EXPECT_TRUE(run.out.ends_with(kUsageEnd)) << run.out;
  // Standard error need not be empty; it only must not carry the usage as well.
  EXPECT_EQ(run.err.find("usage:"), std::string::npos) << run.err;
}

TEST(MapRenderCommand, MissingOrExtraWordsAreUsageErrors) {
  const TempDir dir;
  vlk_cli_test::write_map_folder(dir, dir / "MAP01");
  const std::string expected = "map render: expected: render <folder> --exe <_.EXE> --out <png>";
  struct Case {
    std::vector<std::string> words;
    std::string problem;
  };
  // The first four cases lack the folder, --exe or --out, and the fifth has one folder too many;
  // all get the same message. The last two must name the option at fault instead, even though the
  // final case has no program file either.
  const std::vector<Case> cases = {
      {{}, expected},
      {{"MAP01", "--exe", "_.EXE"}, expected},
      {{"MAP01", "--out", "a.png"}, expected},
      {{"--exe", "_.EXE", "--out", "a.png"}, expected},
      {{"MAP01", "MAP02", "--exe", "_.EXE", "--out", "a.png"}, expected},
      {{"MAP01", "--exe", "_.EXE", "--out", "a.png", "--cell", "1,1"}, "map render: unknown option '--cell'"},
      {{"MAP01", "--out", "a.png", "--exe"}, "map render: option --exe needs a value"},
  };
  for (const Case& c : cases) {
    const CliRun run = render(c.words, dir.path());
    SCOPED_TRACE(c.problem + " / " + std::to_string(c.words.size()));
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(c.problem), std::string::npos) << run.err;
    // This must stop the test before the subtraction below: with 100 bytes of output, 100 - 2527
    // would wrap around as an unsigned number and substr would throw.
    ASSERT_GE(run.err.size(), kUsageBytes);
    const std::string usage = run.err.substr(run.err.size() - kUsageBytes);
    EXPECT_TRUE(usage.starts_with(kUsageStart)) << run.err;
    EXPECT_TRUE(usage.ends_with(kUsageEnd)) << run.err;
  }
  EXPECT_FALSE(fs::exists(dir / "a.png"));
}

TEST(MapRenderCommand, BadOptionValuesAreRefusedWithoutUsage) {
  const TempDir dir;
  vlk_cli_test::write_map_folder(dir, dir / "MAP01");
  struct Case {
    std::vector<std::string> options;
    std::string message;
  };
  // Values sit just past a limit (128, 8, 16, 5) or are not plain digits: a sign, a space, a
  // trailing letter, a missing or third number. 99999999999 does not fit in 32 bits and must still
  // be refused with its digits quoted unchanged.
  const std::vector<Case> cases = {
      {{"--view", "128,0"}, "map render: --view expects x,y with 0..127 (got '128,0')"},
      {{"--view", "+5,5"}, "map render: --view expects x,y with 0..127 (got '+5,5')"},
      {{"--view", "5,"}, "map render: --view expects x,y with 0..127 (got '5,')"},
      {{"--view", "5"}, "map render: --view expects x,y with 0..127 (got '5')"},
      {{"--view", "5, 5"}, "map render: --view expects x,y with 0..127 (got '5, 5')"},
      {{"--view", "-1,5"}, "map render: --view expects x,y with 0..127 (got '-1,5')"},
      {{"--view", "5,5,5"}, "map render: --view expects x,y with 0..127 (got '5,5,5')"},
      {{"--bank", "8"}, "map render: --bank expects 0..7 (got '8')"},
      {{"--bank", "3x"}, "map render: --bank expects 0..7 (got '3x')"},
      {{"--level", "16"}, "map render: --level expects 0..15 (got '16')"},
      {{"--level", "3", "--cut", "-1"}, "map render: --cut expects 0..15 (got '-1')"},
      {{"--zoom", "3"}, "map render: --zoom expects 1 or 2 (got '3')"},
      {{"--mesh", "2"}, "map render: --mesh expects 0 or 4 (got '2')"},
      {{"--scale", "5"}, "map render: --scale expects 1..4 (got '5')"},
      {{"--scale", "0"}, "map render: --scale expects 1..4 (got '0')"},
      {{"--scale", "99999999999"}, "map render: --scale expects 1..4 (got '99999999999')"},
      // The whole map at scale 4 would be wider than a canvas can be.
      {{"--full", "--scale", "4"}, "map render: --scale expects 1..3 with --full (got '4')"},
  };
  for (const Case& c : cases) {
    // The command is complete before the tested options are added, so only their values can be
    // refused. No game folder exists here, so exit code 2 also shows that the values are checked
    // before the program file is needed.
    std::vector<std::string> words{"MAP01", "--exe", "game/_.EXE", "--out", "a.png"};
    words.insert(words.end(), c.options.begin(), c.options.end());
    const CliRun run = render(words, dir.path());
    SCOPED_TRACE(c.message);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("usage:"), std::string::npos) << run.err;
  }
  // All cases share one folder, so a single look at the end covers every run.
  EXPECT_FALSE(fs::exists(dir / "a.png"));
  // Every number is checked before the map folder is read.
  for (const std::string option : {"--bank", "--zoom", "--cut", "--scale"}) {
    // 99 is out of range for all four options, and the folder does not exist: a message about the
    // option proves the order.
    const CliRun missing = render({"nowhere", "--exe", "game/_.EXE", "--out", "a.png", option, "99"}, dir.path());
    EXPECT_EQ(missing.exit_code, 2) << option;
    EXPECT_NE(missing.err.find(option + " expects"), std::string::npos) << missing.err;
  }
  // Accepted values go on until a missing game file ends the command.
  const CliRun good = render({"MAP01", "--exe", "game/_.EXE", "--out", "a.png", "--view", "127,127", "--bank", "0",
                              "--cut", "0", "--zoom", "2", "--mesh", "0", "--scale", "4"},
                             dir.path());
  // Exit code 1 separates a failure while working from the 2 of a refused command line. The values
  // lie on their limits, and scale 4 is accepted because --full is absent.
  EXPECT_EQ(good.exit_code, 1);
  EXPECT_EQ(good.err.find("expects"), std::string::npos) << good.err;
  EXPECT_FALSE(fs::exists(dir / "a.png"));
}

}  // namespace
