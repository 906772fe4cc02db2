/*
 * Tests the fixed list of validation rules, the Markdown table made from it, and the Collector
 * that turns reported findings into a sorted and capped list. The catalogue's order matters beyond
 * its own test, because finish() sorts findings by it. Its oddity flag also decides which rules a
 * Collector built with true lowers to info. The Markdown test compares against a stored reference
 * file, so a change to a rule's text or flags needs that file changed too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <vlk/editor/rules.hpp>
#include <vlk/testing/support.hpp>

#include "validation/collector.hpp"

namespace vlk::editor {
namespace {

using validation::Collector;

// Splits at '\n' without returning it. A final newline adds no empty line, but an empty line in
// the middle is kept: "a\n\nb\n" gives "a", "" and "b". Empty text gives no lines.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    // For a last line without a newline, end is npos and the length is huge; substr cuts it to
    // what is left.
    lines.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

TEST(RuleCatalogue, HoldsTheRulesInOrderWithTheirFlags) {
  const auto rules = rule_catalogue();
  ASSERT_EQ(rules.size(), 46u);
  // Fixed positions at the front, at index 4 and at the back catch a rule that was inserted or
  // moved while the total stayed the same.
  EXPECT_EQ(rules.front().id, "F-FOLDER-FILES");
  EXPECT_EQ(rules[4].id, "F-DC-MISMATCH");
  EXPECT_EQ(rules.back().id, "R-EXTRA-BUSES");
  std::vector<std::string_view> oddities;
  std::vector<std::string_view> tables;
  for (const RuleInfo& rule : rules) {
    if (rule.oddity) oddities.push_back(rule.id);
    if (rule.needs_tables) tables.push_back(rule.id);
    // Compares addresses, not contents: the lookup has to return the catalogue's own entry and not
    // a copy.
    EXPECT_EQ(find_rule(rule.id), &rule) << rule.id;
    // The prefix follows the tier.
    const char prefix = rule.tier == RuleTier::format ? 'F' : rule.tier == RuleTier::buildable ? 'B' : 'R';
    EXPECT_EQ(rule.id.front(), prefix) << rule.id;
  }
  // Listed in catalogue order, which mixes the tiers: F-AV-CHECK comes after several B rules.
  // Moving a rule can therefore break this list even when its flags are unchanged.
  EXPECT_EQ(oddities, (std::vector<std::string_view>{"F-DC-MISMATCH", "F-JUNCTION-CELL", "B-JUNCTION-RECORD",
                                                     "B-PORTAL-EDGE", "B-PROJECT-WORDS", "F-AV-CHECK",
                                                     "B-TOWER-GROWTH", "B-MA-NO-TOWER"}));
  EXPECT_EQ(tables, (std::vector<std::string_view>{"F-TRACK-KIND", "F-STOP-PIECE", "F-VEHICLE-PIECE",
                                                   "F-VEHICLE-CHAIN"}));
  // The two rules whose severity does not follow the tier.
  EXPECT_EQ(find_rule("F-AV-CHECK")->severity, Severity::warning);
  EXPECT_EQ(find_rule("R-EXTRA-BUSES")->severity, Severity::warning);
  EXPECT_EQ(find_rule("R-REMAKE-OPTIONS")->severity, Severity::info);
}

TEST(RuleCatalogue, LookupIsExactAndNamesOutOfRangeAreQuestionMarks) {
  // Lookup folds no case, accepts no prefix and trims no blanks; each of these ids is one such
  // near miss of F-DC-MISMATCH.
  EXPECT_EQ(find_rule("f-dc-mismatch"), nullptr);
  EXPECT_EQ(find_rule("F-DC"), nullptr);
  EXPECT_EQ(find_rule("F-DC-MISMATCH "), nullptr);
  EXPECT_EQ(find_rule(""), nullptr);
  EXPECT_EQ(tier_name(RuleTier::remake_only), "remake-only");
  // A value outside the enumeration must give a printable name rather than read past a table of
  // names.
  EXPECT_EQ(tier_name(static_cast<RuleTier>(3)), "?");
  EXPECT_EQ(severity_name(Severity::warning), "warning");
  EXPECT_EQ(severity_name(static_cast<Severity>(7)), "?");
}

TEST(RulesMarkdown, EqualsTheReferenceFile) {
  const std::string golden =
      testing::read_text(std::filesystem::path(VLK_EDITOR_TEST_DATA) / "validator_rules.md");
  const std::string text = rules_markdown();
  EXPECT_EQ(text, golden);
  const std::vector<std::string> lines = split_lines(text);
  // One line for each of the 46 rules plus two heading lines.
  ASSERT_EQ(lines.size(), 48u);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(lines[0], "| Id | Tier | Severity | Rule |");
  const std::string oddity = " *(known oddity of shipped maps: info there)* |";
  const std::string exe = " *(needs `--exe`)* |";
  const auto line_of = [&](std::string_view id) {
    // The closing backtick and bar are part of the search text, so an id that is the beginning of
    // another one cannot match the longer one's line.
    return *std::find_if(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.starts_with("| `" + std::string(id) + "` |"); });
  };
  EXPECT_TRUE(line_of("F-DC-MISMATCH").ends_with(oddity));
  EXPECT_TRUE(line_of("F-TRACK-KIND").ends_with(exe));
  EXPECT_EQ(line_of("F-TERRAIN-SPREAD"),
            "| `F-TERRAIN-SPREAD` | format | error | the four corners of a cell differ by at most 4 quarter levels, "
            "otherwise the original draws no terrain |");
  std::size_t odd = 0, needs = 0;
  for (const std::string& line : lines) {
    const bool o = line.find("*(known oddity") != std::string::npos;
    const bool n = line.find("*(needs `--exe`)*") != std::string::npos;
    // The two remarks exclude each other on a line, so no rule carries both flags.
    EXPECT_FALSE(o && n) << line;
    odd += o;
    needs += n;
  }
  // The totals agree with the eight oddities and the four table rules listed in the catalogue test
  // above.
  EXPECT_EQ(odd, 8u);
  EXPECT_EQ(needs, 4u);
}

TEST(CountSeverity, CountsEqualSeverities) {
  const std::vector<Finding> findings{{"F-AV-NAME", Severity::error, -1, -1, "a"},
                                      {"F-AV-CHECK", Severity::warning, -1, -1, "b"},
                                      {"F-AV-ZOOM", Severity::error, -1, -1, "c"}};
  EXPECT_EQ(count_severity(findings, Severity::error), 2u);
  EXPECT_EQ(count_severity(findings, Severity::warning), 1u);
  EXPECT_EQ(count_severity(findings, Severity::info), 0u);
  EXPECT_EQ(count_severity({}, Severity::error), 0u);
}

TEST(Collector, KeepsTheFirst200OfferedAndSummarisesTheRest) {
  Collector collector(false);
  // This finding has no cell but uses up one of the rule's 200 places, which leaves 199 for the
  // cells c0..c198.
  collector.add("F-TERRAIN-SPREAD", -1, -1, "record before");
  // 204 more offers, the cells running backwards, so that the first 200 offered are not the first
  // 200 by position.
  for (int i = 0; i < 204; ++i) collector.add("F-TERRAIN-SPREAD", 127 - i % 128, 100 - i / 128, fmt::format("c{}", i));
  collector.add("F-AV-NAME", -1, -1, "other rule");
  const std::vector<Finding> out = collector.finish();
  // 205 findings were offered for the terrain rule: 200 are kept, one summary stands for the other
  // 5, and the finding of the other rule makes 202. The cap is counted for each rule separately.
  ASSERT_EQ(out.size(), 202u);
  EXPECT_EQ(out[0].message, "record before");
  // The summary has position (-1, -1) like "record before" and therefore sorts ahead of the cells,
  // but after that earlier finding.
  EXPECT_EQ(out[1].message, "5 more findings of this rule are not listed");
  EXPECT_EQ(out[1].x, -1);
  EXPECT_EQ(out[1].y, -1);
  EXPECT_EQ(out[1].severity, Severity::error);
  // The kept cells are offers 0..198: the lowest row holds offers 128..198 (rows 99), then row 100.
  EXPECT_EQ(out[2].message, "c198");
  // Offer 198 lies at x = 127 - 198 % 128 = 57 and y = 100 - 198 / 128 = 99. Row 99 holds 71 kept
  // offers at out[2]..out[72], so row 100 begins at out[73] with c127 at x = 0.
  EXPECT_EQ(out[2].y, 99);
  EXPECT_EQ(out[73].message, "c127");
  EXPECT_EQ(out[73].y, 100);
  EXPECT_EQ(out[200].message, "c0");
  // Only the cells at out[2]..out[200] are compared. They are all different, so the order has to
  // be strictly rising.
  for (std::size_t i = 2; i + 1 < 201; ++i) {
    EXPECT_TRUE(out[i].y < out[i + 1].y || (out[i].y == out[i + 1].y && out[i].x < out[i + 1].x)) << i;
  }
  EXPECT_EQ(out.back().rule, "F-AV-NAME");
}

TEST(Collector, SortsByCatalogueThenRowThenColumnKeepingOfferOrder) {
  Collector collector(false);
  // Offered in nearly reversed order, so that passing offers through unsorted would fail. The two
  // findings at (5, 3) differ only in when they came, which tests that the sort is stable.
  collector.add("R-EXTRA-BUSES", -1, -1, "bus");
  collector.add("F-TERRAIN-SPREAD", 5, 3, "second row 3");
  collector.add("F-TERRAIN-SPREAD", 9, 2, "row 2");
  collector.add("F-TERRAIN-SPREAD", 5, 3, "second row 3, later");
  collector.add("F-TERRAIN-SPREAD", 4, 3, "first row 3");
  collector.add("F-FOLDER-FILES", -1, -1, "files");
  const std::vector<Finding> out = collector.finish();
  std::vector<std::string> messages;
  for (const Finding& f : out) messages.push_back(f.message);
  EXPECT_EQ(messages, (std::vector<std::string>{"files", "row 2", "first row 3", "second row 3", "second row 3, later",
                                                "bus"}));
  // The rule view is the catalogue's own text, not the caller's.
  EXPECT_EQ(out.front().rule.data(), find_rule("F-FOLDER-FILES")->id.data());
}

TEST(Collector, LowersOdditiesOnlyWhenAskedAndForcedSeverityWins) {
  Collector plain(false);
  plain.add("F-DC-MISMATCH", -1, -1, "a");
  EXPECT_EQ(plain.finish().front().severity, Severity::error);

  Collector shipped(true);
  shipped.add("F-DC-MISMATCH", 1, 1, "lowered");
  shipped.add("F-DC-MISMATCH", 2, 1, "forced", Severity::warning);
  shipped.add("F-TERRAIN-SPREAD", 0, 0, "no oddity");
  // The last of these 201 offers goes over the limit of 200 and produces a summary, while the 200
  // kept ones hold the forced error severity.
  for (int i = 0; i < 201; ++i) shipped.add("B-MA-NO-TOWER", i % 128, i / 128, "m", Severity::error);
  const std::vector<Finding> out = shipped.finish();
  // Three findings of other rules, then 200 kept and one summary.
  ASSERT_EQ(out.size(), 3u + 201u);
  EXPECT_EQ(out[0].message, "no oddity");
  EXPECT_EQ(out[0].severity, Severity::error);
  EXPECT_EQ(out[1].message, "lowered");
  EXPECT_EQ(out[1].severity, Severity::info);
  EXPECT_EQ(out[2].message, "forced");
  EXPECT_EQ(out[2].severity, Severity::warning);
  // The summary of a capped oddity takes the lowered default, not the forced severity.
  EXPECT_EQ(out[3].message, "1 more findings of this rule are not listed");
  EXPECT_EQ(out[3].severity, Severity::info);
  EXPECT_EQ(out[4].severity, Severity::error);
}

TEST(Collector, UnknownRuleIsLoggedAndAddsNothing) {
  testing::LogCapture log;
  Collector collector(false);
  collector.add("F-NO-SUCH-RULE", 1, 1, "x");
  // The formatting variant goes through the same exact lookup, so the lower-case form of a real id
  // is unknown too.
  collector.addf("f-av-name", -1, -1, "{}", 1);
  EXPECT_TRUE(collector.finish().empty());
  EXPECT_EQ(log.count("unknown rule id 'F-NO-SUCH-RULE'"), 1u);
  EXPECT_EQ(log.count("unknown rule id 'f-av-name'"), 1u);
}

}  // namespace
}  // namespace vlk::editor
