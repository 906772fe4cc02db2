// The number options of every command: one strict reader, and through the real program a usage
// error (exit 2) that names the option and the value before any file is read or written.
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/cli/args.hpp>
#include <vlk/testing/support.hpp>

#include "../src/numbers.hpp"
#include "cli_run.hpp"

namespace {

using vlk::testing::TempDir;
using vlk_cli_test::CliRun;

TEST(NumberOption, WholeNumbersOnly) {
  struct Case {
    std::string_view text;
    std::optional<std::int64_t> value;
  };
  // The limits of a 64-bit number are read exactly, and one past the maximum gives no value
  // instead of wrapping round. Leading zeros stay decimal, so 007 is 7. A plus sign, spaces on
  // either side, a fraction or a hexadecimal prefix refuse the whole text; no leading part such as
  // the 12 of 12abc is used.
  const Case cases[] = {
      {"0", 0},         {"12", 12},        {"-7", -7},  {"007", 7},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"9223372036854775808", std::nullopt},
      {"", std::nullopt}, {"-", std::nullopt}, {"+5", std::nullopt}, {" 7", std::nullopt},
      {"7 ", std::nullopt}, {"12abc", std::nullopt}, {"abc", std::nullopt}, {"1.5", std::nullopt},
      {"0x10", std::nullopt}, {"--3", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(vlk::cli::parse_whole(c.text), c.value) << c.text;

  // Both halves follow the same strict reading, and exactly one comma has to stand between them; a
  // missing half, a third number or a space refuses the pair.
  EXPECT_EQ(vlk::cli::parse_pair("3,-4"), (std::pair<std::int64_t, std::int64_t>{3, -4}));
  for (const std::string_view bad : {"3", "3,", ",4", "3,4,5", "3;4", " 3,4"}) {
    EXPECT_FALSE(vlk::cli::parse_pair(bad)) << bad;
  }
}

TEST(NumberOption, AbsentKeepsTheDefaultAndBadValuesAreNamed) {
  // Lists the options that take a value, so the parser knows that the word after --n belongs to
  // it.
  constexpr std::string_view kValues[] = {"--n"};
  std::string error;
  // The result is dereferenced without a test, so this helper may be given only words that the
  // parser accepts; the refused empty value below calls the parser directly.
  const auto parse = [&](std::vector<std::string_view> words) {
    return *vlk::cli::parse_args(words, kValues, {}, error);
  };
  std::string problem;
  int value = 5;
  // An option that is not given counts as success and leaves the variable alone, so the caller's
  // starting value serves as the default.
  EXPECT_TRUE(vlk::cli::number_option(parse({}), "--n", 1, 9, value, problem));
  EXPECT_EQ(value, 5);
  // When an option is repeated the last one counts, here 9 over 2, whichever spelling is used. The
  // 9 also shows that the upper limit is itself allowed.
  EXPECT_TRUE(vlk::cli::number_option(parse({"--n", "2", "--n=9"}), "--n", 1, 9, value, problem));
  EXPECT_EQ(value, 9);
  EXPECT_EQ(problem, "");
  // An empty value is refused by the parser before the number is looked at.
  std::vector<std::string_view> empty{"--n", ""};
  EXPECT_FALSE(vlk::cli::parse_args(empty, kValues, {}, error));
  // 0 and 10 lie just outside the range 1..9, while the other two are no whole numbers; all get
  // the same message with the range and the text as typed.
  for (const std::string_view bad : {"0", "10", "x", "3 "}) {
    value = 5;
    EXPECT_FALSE(vlk::cli::number_option(parse({"--n", bad}), "--n", 1, 9, value, problem)) << bad;
    // A refused value must not reach the variable, not even one such as 10 that could be read as a
    // number.
    EXPECT_EQ(value, 5);
    EXPECT_EQ(problem, "--n expects a whole number in 1..9 (got '" + std::string(bad) + "')");
  }
  // The value reaches the log escaped.
  EXPECT_FALSE(vlk::cli::number_option(parse({"--n", "1\x1b]0;x\x07"}), "--n", 1, 9, value, problem));
  EXPECT_EQ(problem, "--n expects a whole number in 1..9 (got '1\\x1b]0;x\\x07')");
}

// Every number option of every command, through the program: exit 2, the option and the value in
// the error line, and nothing read or written (the files named do not exist).
TEST(NumberOption, EveryCommandRefusesBadNumbersAsUsageErrors) {
  const TempDir dir;
  // This input exists, unlike the other names in the cases such as nosource and nomap, so here it
  // cannot be a missing file that stops the command.
  dir.write("picture.256", "x");
  struct Case {
    std::vector<std::string> words;
    std::string line;
  };
  // Many values sit one step outside their range, such as 2147483648, 128 or 2000000001; others
  // have trailing letters or an exponent like 1e6. Cells fail in two stages: 1,x is no pair and
  // gets the short message, while 999,999 is a pair outside the map and gets the message with
  // 0..127. Zoom and mesh name their two allowed values, so a mesh of 2 is refused although it
  // lies between 0 and 4.
  const std::vector<Case> cases = {
      {{"make-manifest", "nosource", "x-de", "--name", "X", "--language", "de", "--priority", "abc"},
       "make-manifest: --priority expects a whole number in -2147483648..2147483647 (got 'abc')"},
      {{"make-manifest", "nosource", "x-de", "--name", "X", "--language", "de", "--priority", "12x"},
       "make-manifest: --priority expects a whole number in -2147483648..2147483647 (got '12x')"},
      {{"make-manifest", "nosource", "x-de", "--name", "X", "--language", "de", "--priority", "2147483648"},
       "make-manifest: --priority expects a whole number in -2147483648..2147483647 (got '2147483648')"},
      {{"asset", "export", "picture.256", "--out", "out/p.png", "--bank", "2x"},
       "asset export: --bank '2x' is not a number"},
      {{"asset", "export", "picture.256", "--out", "out/p.png", "--bank", "-1"},
       "asset export: --bank '-1' is not a number"},
      {{"import", "--source", "nosource", "--target", "out", "--flac-level", "9"},
       "import: --flac-level '9' must be 0..8"},
      {{"import", "--source", "nosource", "--target", "out", "--flac-level", "x"},
       "import: --flac-level 'x' must be 0..8"},
      {{"map", "info", "nomap", "--cell", "1,x"}, "map: --cell expects x,y (got '1,x')"},
      {{"map", "info", "nomap", "--cell", "999,999"}, "map: --cell expects x,y with 0..127 (got '999,999')"},
      {{"map", "info", "nomap", "--cell", "-1,0"}, "map: --cell expects x,y with 0..127 (got '-1,0')"},
      {{"map", "render", "nomap", "--exe", "no.exe", "--out", "out/m.png", "--view", "1,128"},
       "map render: --view expects x,y with 0..127 (got '1,128')"},
      {{"map", "render", "nomap", "--exe", "no.exe", "--out", "out/m.png", "--bank", "8"},
       "map render: --bank expects 0..7 (got '8')"},
      {{"map", "render", "nomap", "--exe", "no.exe", "--out", "out/m.png", "--cut", "+3"},
       "map render: --cut expects 0..15 (got '+3')"},
      {{"map", "render", "nomap", "--exe", "no.exe", "--out", "out/m.png", "--level", "16"},
       "map render: --level expects 0..15 (got '16')"},
      {{"map", "render", "nomap", "--exe", "no.exe", "--out", "out/m.png", "--zoom", "3"},
       "map render: --zoom expects 1 or 2 (got '3')"},
      {{"map", "render", "nomap", "--exe", "no.exe", "--out", "out/m.png", "--mesh", "2"},
       "map render: --mesh expects 0 or 4 (got '2')"},
      {{"map", "render", "nomap", "--exe", "no.exe", "--out", "out/m.png", "--scale", "1x"},
       "map render: --scale expects 1..4 (got '1x')"},
      {{"save", "newgame", "nomap", "--out", "out", "--scenario", "3x"},
       "save newgame: --scenario expects a whole number 1..10 (got '3x')"},
      {{"sim", "run", "--days", "10x"}, "sim run: --days expects a whole number in 0..364270 (got '10x')"},
      {{"sim", "run", "--years", "999", "--map", "nomap", "--exe", "no.exe"},
       "sim run: --years expects a whole number in 0..998 (got '999')"},
      {{"sim", "run", "--days", "1", "--cash", "2000000001"},
       "sim run: --cash expects a whole number in -1000000000..2000000000 (got '2000000001')"},
      {{"sim", "run", "--days", "1", "--income", "-1"},
       "sim run: --income expects a whole number in 0..1000000000 (got '-1')"},
      {{"sim", "run", "--days", "1", "--loan", "1e6"},
       "sim run: --loan expects a whole number in 0..999999999 (got '1e6')"},
      {{"sim", "run", "--days", "1", "--loan", "5", "--term", "4"},
       "sim run: --term expects a whole number in 1..3 (got '4')"},
  };
  // All cases share one folder, so an output left behind by one command would make the later cases
  // fail as well.
  for (const Case& c : cases) {
    const CliRun r = vlk_cli_test::run_cli(c.words, dir.path());
    EXPECT_EQ(r.exit_code, 2) << c.line << "\n" << r.err;
    EXPECT_NE(r.err.find(c.line), std::string::npos) << c.line << "\n" << r.err;
    EXPECT_EQ(r.out, "") << c.line;
    // The word would mark a command that started its work and broke off; a usage error has to come
    // before that.
    EXPECT_EQ(r.err.find("failed:"), std::string::npos) << r.err;
    // Every output path in the cases is out or lies below it, so this one test covers them all,
    // including folders made ahead of a write.
    EXPECT_FALSE(std::filesystem::exists(dir / "out")) << c.line;
  }
}

}  // namespace
