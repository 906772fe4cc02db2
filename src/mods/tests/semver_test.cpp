/*
 * Checks version texts from parsing through precedence to range matching, with tables of literals.
 * The helper v hands parsed values to the ordering and range tests, while the refusal tables call
 * the parsers directly, because there an empty result is the expected answer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <vlk/mods/semver.hpp>

namespace vlk::mods {
namespace {

// A text that does not parse is recorded as a failure without stopping the test; the caller goes
// on with a default Semver.
Semver v(std::string_view text) {
  auto r = parse_semver(text);
  EXPECT_TRUE(r) << text;
  return r.value_or(Semver{});
}

TEST(Semver, ParsesOnlyTheNarrowGrammar) {
  // A core number of nine digits passes and one of ten does not. Empty identifiers and leading
  // zeros are accepted after the hyphen, though 01.2.3 is refused.
  for (const char* good : {"1.2.3", "0.0.0", "999999999.0.0", "1.0.0-rc.1", "1.0.0-a..b", "1.0.0-01"})
    EXPECT_TRUE(parse_semver(good)) << good;
  for (const char* bad : {"1.2", "1.2.3.4", "01.2.3", "1.02.3", "v1.2.3", "1.2.3+build", "1.2.3-", "1234567890.0.0",
                          "1.2.3 ", "1.0.0-a_b", ""})
    EXPECT_FALSE(parse_semver(bad)) << bad;
  EXPECT_EQ(v("1.0.0-rc.1").prerelease, "rc.1");
  EXPECT_EQ(v("1.2.3").to_string(), "1.2.3");
  EXPECT_EQ(v("1.0.0-rc.1").to_string(), "1.0.0-rc.1");
}

TEST(Semver, PrecedenceOrder) {
  const std::vector<std::string> order = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                                          "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0",
                                          "1.0.1", "1.1.0", "2.0.0"};
  for (std::size_t i = 0; i < order.size(); ++i) {
    for (std::size_t j = 0; j < order.size(); ++j) {
      const int expected = i < j ? -1 : (i > j ? 1 : 0);
      EXPECT_EQ(compare_versions(v(order[i]), v(order[j])), expected) << order[i] << " vs " << order[j];
    }
  }
  // Leading zeros do not count, and a trailing empty identifier equals none. The last pair has 20
  // and 21 digits, too long for 64 bits, so the comparison must not depend on converting them.
  EXPECT_EQ(compare_versions(v("1.0.0-1"), v("1.0.0-01")), 0);
  EXPECT_EQ(compare_versions(v("1.0.0-a."), v("1.0.0-a")), 0);
  EXPECT_EQ(compare_versions(v("1.0.0-99999999999999999999"), v("1.0.0-100000000000000000000")), -1);
}

TEST(VersionRange, ContainsTable) {
  struct Case {
    const char* range;
    const char* version;
    bool holds;
  };
  // Ranges look past the prerelease: 1.2.3-beta satisfies >=1.2.3 although compare_versions would
  // put it below 1.2.3. A caret on 0.2.3 stops before 0.3.0, and on 0.0.3 before 0.0.4.
  const std::vector<Case> cases = {
      {"^1.2.3", "1.2.3", true},   {"^1.2.3", "1.9.9", true},   {"^1.2.3", "1.2.2", false},
      {"^1.2.3", "2.0.0", false},  {"^0.2.3", "0.2.9", true},   {"^0.2.3", "0.3.0", false},
      {"^0.0.3", "0.0.3", true},   {"^0.0.3", "0.0.4", false},  {"^0.0.3", "0.0.2", false},
      {"~1.2.3", "1.2.9", true},   {"~1.2.3", "1.3.0", false},  {"1.2.3", "1.2.3", true},
      {"1.2.3", "1.2.4", false},   {"=1.2.3", "1.2.3", true},   {"=1.2.3", "1.2.2", false},
      {">=1.2.0 <2.0.0", "1.5.0", true}, {">=1.2.0 <2.0.0", "2.0.0", false}, {"<=1.0.0", "1.0.0", true},
      {">1.0.0", "1.0.0", false},  {"1.2.3", "1.2.3-beta", true}, {"^1.2.3", "1.2.3-beta", true},
      {">=1.2.3", "1.2.3-beta", true}, {"*", "0.0.0", true},   {"*", "7.8.9-x", true},
  };
  for (const auto& c : cases) {
    const auto r = VersionRange::parse(c.range);
    ASSERT_TRUE(r) << c.range;
    EXPECT_EQ(r->contains(v(c.version)), c.holds) << c.range << " " << c.version;
    EXPECT_EQ(r->text(), c.range);
  }
  EXPECT_TRUE(VersionRange::parse("*")->any());
  EXPECT_FALSE(VersionRange::parse("^1.0.0")->any());
}

TEST(VersionRange, RefusesMalformedTexts) {
  // Comparators are separated by exactly one space, and a bare version cannot be joined with
  // another comparator.
  for (const char* bad : {"", " *", "^1.2.3-beta", ">= 1.2.3", ">=1.0.0  <2.0.0", ">=1.0.0 ", "1.0.0 <2.0.0", ">=",
                          "^1.2", "x", "~1.2.3 "})
    EXPECT_FALSE(VersionRange::parse(bad)) << bad;
}

}  // namespace
}  // namespace vlk::mods
