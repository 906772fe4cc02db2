// velkor-cli mod rules --exe on the synthetic edition's program file, which this build knows.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/content/fixtures.hpp>
#include <vlk/sim/rule_set.hpp>
#include <vlk/testing/support.hpp>

#include "../cli_run.hpp"

namespace {

// Runs the mod rules command on the fixture's program file and holds its markdown output against
// the rule catalogue: two heading lines, then as many lines as the catalogue has keys, beginning
// with the first key.
TEST(ModRulesSynthetic, ExeGivesOneLinePerRuleKey) {
  vlk::testing::TempDir dir;
  dir.write("game/_.EXE", vlk::content::fixtures::synthetic_exe().bytes);
  const auto r = vlk_cli_test::run_cli({"mod", "rules", "--exe", "game/_.EXE", "--markdown"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < r.out.size()) {
    const std::size_t end = r.out.find('\n', at);
    // Output without a final newline must stop the test here: npos + 1 wraps to 0, and the loop
    // would start again from the top.
    ASSERT_NE(end, std::string::npos);
    lines.push_back(r.out.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(lines.size(), 2 + vlk::sim::RuleSet::catalogue().size());
  EXPECT_EQ(lines[0], "# vanilla rules of game/_.EXE (catalogue version 3)");
  EXPECT_TRUE(lines[1].starts_with("# rules hash ")) << lines[1];
  EXPECT_TRUE(lines[2].starts_with(vlk::sim::RuleSet::catalogue().front().key + " ")) << lines[2];
}

}  // namespace
