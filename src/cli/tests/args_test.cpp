/*
 * Pins how parse_args sorts words into value options, flags and positional words, the exact
 * message of each refusal, and the order in which default_mods_dir consults the environment. The
 * argument cases share one small set of known options through the parse helper, while the folder
 * case changes the environment of the test process itself.
 */
#include <vlk/cli/args.hpp>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/cli/mods_folder.hpp>

namespace {

using vlk::cli::parse_args;

constexpr std::string_view kValues[] = {"--out", "--mods-dir"};
constexpr std::string_view kFlags[] = {"--json", "--strict"};

std::optional<vlk::cli::ParsedArgs> parse(std::vector<std::string_view> words, std::string& error) {
  return parse_args(words, kValues, kFlags, error);
}

TEST(CliParseArgs, MixesOptionsFlagsAndPositionalWords) {
  // A marker text, to show that a successful parse does not touch error.
  std::string error = "untouched";
  const auto parsed = parse({"a", "--json", "--out", "x.png", "-", "-v", "", "--strict", "--json", "b",
                             "--mods-dir=m=1", "--out=y", "--out", "--json"},
                            error);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(error, "untouched");
  EXPECT_EQ(parsed->positional, (std::vector<std::string>{"a", "-", "-v", "", "b"}));
  EXPECT_TRUE(parsed->has("--json"));
  EXPECT_TRUE(parsed->has("--strict"));
  // "--json" appears twice as a flag but is stored once; its last appearance is the value of
  // "--out".
  EXPECT_EQ(parsed->flags.size(), 2u);
  // The value after a value option is taken whatever it looks like.
  EXPECT_EQ(parsed->all("--out"), (std::vector<std::string>{"x.png", "y", "--json"}));
  EXPECT_EQ(parsed->value("--out"), "--json");
  // The word is split at its first "=", so the value keeps the second one.
  EXPECT_EQ(parsed->value("--mods-dir"), "m=1");
  // has() answers for flags only, even though "--out" was given three times.
  EXPECT_FALSE(parsed->has("--out"));
  EXPECT_FALSE(parsed->value("--missing"));
  EXPECT_TRUE(parsed->all("--missing").empty());
}

TEST(CliParseArgs, RefusesBadWordsWithTheirMessage) {
  struct Case {
    std::vector<std::string_view> words;
    std::string message;
  };
  // "--outx=3" guards against matching by prefix, and the last row shows that the first bad word
  // is the one reported.
  const Case cases[] = {
      {{"a", "--out"}, "option --out needs a value"},
      {{"a", "--out", ""}, "option --out needs a value, not an empty one"},
      {{"--out=", "a"}, "option --out needs a value, not an empty one"},
      {{"--foo"}, "unknown option '--foo'"},
      {{"--"}, "unknown option '--'"},
      {{"--json=1"}, "unknown option '--json=1'"},
      {{"--outx=3"}, "unknown option '--outx=3'"},
      {{"--json", "--bad", "--out"}, "unknown option '--bad'"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(parse(c.words, error)) << c.message;
    EXPECT_EQ(error, c.message);
  }
}

TEST(CliModsFolder, FollowsXdgThenHomeThenUserdata) {
  const char* saved_xdg = std::getenv("XDG_DATA_HOME");
  const char* saved_home = std::getenv("HOME");
  // Copied before the first setenv, because later changes to the environment may invalidate
  // getenv's pointers.
  const std::string xdg = saved_xdg ? saved_xdg : "";
  const std::string home = saved_home ? saved_home : "";

  setenv("XDG_DATA_HOME", "/data", 1);
  setenv("HOME", "/home/p", 1);
  EXPECT_EQ(vlk::cli::default_mods_dir(), "/data/Velkor/mods");
  setenv("XDG_DATA_HOME", "", 1);
  EXPECT_EQ(vlk::cli::default_mods_dir(), "/home/p/.local/share/Velkor/mods");
  unsetenv("XDG_DATA_HOME");
  setenv("HOME", "", 1);
  EXPECT_EQ(vlk::cli::default_mods_dir(), "userdata/mods");

  // XDG_DATA_HOME is already unset here, so it needs no else branch; HOME was left empty and does.
  if (saved_xdg) setenv("XDG_DATA_HOME", xdg.c_str(), 1);
  if (saved_home) {
    setenv("HOME", home.c_str(), 1);
  } else {
    unsetenv("HOME");
  }
}

}  // namespace
