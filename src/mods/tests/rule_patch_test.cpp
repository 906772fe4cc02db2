/*
 * Checks how the rule patch files of mods are parsed, checked and written into a RuleSet, and how
 * problems and conflicts are reported. Most tests hand JSON text straight to a RulePatcher and
 * compare its report with exact texts; the last one goes from mod folders on disk through
 * LoadedMods to apply_rule_patches(). A file is applied whole or not at all, and a patcher's
 * report adds up over the files given to it. Keys backed by the program file can be set only if
 * the RuleSet was built with the tables.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include <vlk/mods/mod_setup.hpp>
#include <vlk/mods/package_layer.hpp>
#include <vlk/mods/rule_patch.hpp>
#include <vlk/sim/city/city_tables.hpp>
#include <vlk/sim/transport/tables.hpp>
#include <vlk/testing/support.hpp>

#include "mod_kit.hpp"

namespace vlk::mods {
namespace {

using vlk::testing::TempDir;

// This key can be set on plain_rules(), so the tests that use it need no Tables.
constexpr std::string_view kKey = "economy.newgame.map_divisor";  // 1..32767, a parameter

// The program-file tables over a patterned image, so that program-file keys can be set.
struct Tables {
  sim::transport::Tables transport;
  sim::city::CityTables city;
  Tables() {
    std::vector<std::uint8_t> image(22472);
    // The cast keeps the low byte: index 0 gives 5, 19 gives 252 and 20 wraps to 9. Neighbouring
    // bytes differ, so the tables are not loaded from one uniform value.
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 13 + 5);
    transport.load(0, image);
    city.load(0, image);
  }
};

// With null for both tables, a key that is a field of the program file is refused; see
// ProgramFileKeyNeedsTheTables.
sim::RuleSet plain_rules() { return sim::RuleSet::vanilla(nullptr, nullptr, sim::Currency::dm); }

// Finds a key by its source and not by name, so the test does not depend on a particular rule. It
// throws when there is none, as it has no definition to refer to.
const sim::RuleDef& exe_rule() {
  for (const auto& def : sim::RuleSet::catalogue()) {
    if (def.source != sim::RuleSource::constant) return def;
  }
  throw std::runtime_error("no program-file rule in the catalogue");
}

std::vector<std::string> problem_texts(const RulePatchReport& report) {
  std::vector<std::string> out;
  for (const auto& p : report.problems) out.push_back(p.to_string());
  return out;
}

TEST(RulePatcher, FileWithOneBadKeySetsNothing) {
  sim::RuleSet set = plain_rules();
  const auto before = set.get(kKey);
  RulePatcher patcher(set);
  // The valid key stands before the unknown one, so a patcher that wrote values as it read them
  // would already have changed the divisor to 7.
  EXPECT_FALSE(patcher.apply_file("m 1.0.0", "rules/a.json", R"({"set":{"economy.newgame.map_divisor":7,"no.such":1}})"));
  EXPECT_EQ(set.get(kKey), before);
  const auto& r = patcher.report();
  EXPECT_EQ(r.files_applied, 0u);
  EXPECT_EQ(r.keys_set, 0u);
  EXPECT_EQ(r.rejected_files, std::vector<std::string>{"m 1.0.0: rules/a.json"});
  EXPECT_EQ(problem_texts(r),
            std::vector<std::string>{"mod m 1.0.0: rules/a.json /set/no.such: unknown rule key 'no.such' (value 1)"});
}

TEST(RulePatcher, ShapeProblems) {
  struct Row {
    std::string text;
    std::vector<std::string> problems;
  };
  // In a pointer "/" is written ~1 and "~" is written ~0, so key a/b~c gives /set/a~1b~0c while
  // the message keeps the key as it is. A wrong property name gives two problems, the unknown
  // "sets" and the absent "set". Column 16 is the colon just after the second "set". Keys of 300
  // bytes are cut to 128 with the full size added.
  const std::vector<Row> rows = {
      {"[1]", {R"(mod m 1: f: must be a JSON object {"set": {...}})"}},
      {R"("x")", {R"(mod m 1: f: must be a JSON object {"set": {...}})"}},
      {R"({"sets":{}})", {R"(mod m 1: f /sets: is an unknown property (only "set" is allowed))",
                          R"(mod m 1: f: has no "set" object)"}},
      {R"({"set":[1]})", {"mod m 1: f /set: must be an object of rule key: integer"}},
      {R"({"set":{},"set":{}})", {R"(mod m 1: f: not valid JSON (line 1, column 16: duplicate property "set"))"}},
      {R"({"set":{"a/b~c":1}})", {"mod m 1: f /set/a~1b~0c: unknown rule key 'a/b~c' (value 1)"}},
      {fmt::format(R"({{"set":{{"{}":1}}}})", std::string(300, 'q')),
       {fmt::format("mod m 1: f /set/{0}...(300 bytes): unknown rule key '{0}...(300 bytes)' (value 1)",
                    std::string(128, 'q'))}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    sim::RuleSet set = plain_rules();
    RulePatcher patcher(set);
    EXPECT_FALSE(patcher.apply_file("m 1", "f", row.text));
    EXPECT_EQ(problem_texts(patcher.report()), row.problems);
  }
}

TEST(RulePatcher, ValuesMustBeIntegersInRange) {
  const std::string k(kKey);
  struct Row {
    std::string value;
    std::string problem;  // empty: accepted
  };
  // 3.0 counts as an integer because its value is whole. 0 and 32768 lie one step outside the
  // range on either side, and 32767 is its accepted end.
  const std::vector<Row> rows = {
      {"3.0", ""},
      {"32767", ""},
      {"3.5", k + " must be an integer, not 3.5"},
      {R"("3")", k + R"( must be an integer, not "3")"},
      {"true", k + " must be an integer, not true"},
      {"null", k + " must be an integer, not null"},
      {"0", k + " = 0 is outside 1..32767 (i16)"},
      {"32768", k + " = 32768 is outside 1..32767 (i16)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.value);
    sim::RuleSet set = plain_rules();
    RulePatcher patcher(set);
    // The value is pasted in unquoted, so a row holds raw JSON: "3" with its quotes arrives as a
    // string and is refused.
    const bool applied = patcher.apply_file("m 1", "f", fmt::format(R"({{"set":{{"{}":{}}}}})", kKey, row.value));
    EXPECT_EQ(applied, row.problem.empty());
    if (row.problem.empty()) {
      EXPECT_EQ(patcher.report().keys_set, 1u);
      // Knows just the two accepted rows; a further accepted value needs its expected result here.
      EXPECT_EQ(set.get(kKey), row.value == "3.0" ? 3 : 32767);
    } else {
      ASSERT_EQ(patcher.report().problems.size(), 1u);
      EXPECT_EQ(patcher.report().problems[0].pointer, "/set/" + k);
      EXPECT_EQ(patcher.report().problems[0].message, row.problem);
    }
  }
}

// A file without keys is still an applied file, with its own log line, and not a problem.
TEST(RulePatcher, EmptySetIsApplied) {
  sim::RuleSet set = plain_rules();
  RulePatcher patcher(set);
  vlk::testing::LogCapture log;
  EXPECT_TRUE(patcher.apply_file("m 1", "rules/none.json", R"({"set":{}})"));
  EXPECT_EQ(patcher.report().files_applied, 1u);
  EXPECT_EQ(log.count("rule patch applied: mod m 1 rules/none.json (0 keys)"), 1u);
}

TEST(RulePatcher, SizeLimitAndProblemLimit) {
  std::string exact = R"({"set":{}})";
  // Spaces after the closing brace leave the JSON valid while bringing the text to exactly the
  // limit, 4194304 bytes. One more space then crosses it, and the only problem reported is the
  // size.
  exact.resize(kMaxDataFileBytes, ' ');
  sim::RuleSet set = plain_rules();
  RulePatcher patcher(set);
  EXPECT_TRUE(patcher.apply_file("m 1", "f", exact));
  EXPECT_FALSE(patcher.apply_file("m 1", "f", exact + " "));
  EXPECT_EQ(problem_texts(patcher.report()),
            std::vector<std::string>{"mod m 1: f: 4194305 bytes, more than the limit of 4194304"});

  std::string many = R"({"set":{)";
  for (int i = 0; i < 60; ++i) many += fmt::format(R"({}"bad.{}":1)", i == 0 ? "" : ",", i);
  many += "}}";
  RulePatcher second(set);
  EXPECT_FALSE(second.apply_file("m 1", "f", many));
  const auto& problems = second.report().problems;
  // Of 60 unknown keys the first 50 are listed, bad.0 to bad.49, and one closing entry counts the
  // remaining 10. That entry has an empty pointer as it belongs to no single key.
  ASSERT_EQ(problems.size(), 51u);
  EXPECT_EQ(problems[49].pointer, "/set/bad.49");
  EXPECT_EQ(problems[50].pointer, "");
  EXPECT_EQ(problems[50].message, "and 10 more problems");
}

TEST(RulePatcher, ModTextIsBoundedAndEscaped) {
  sim::RuleSet set = plain_rules();
  RulePatcher patcher(set);
  vlk::testing::LogCapture log;
  // The first two control characters are JSON escapes that the parser decodes, while \x7f is a raw
  // byte, which JSON allows inside strings. Decoded, the key has 4 + 300 = 304 bytes, the size
  // shown in the cut pointer.
  const std::string key = "k\\u001b\\r\x7f" + std::string(300, 'x');
  EXPECT_FALSE(patcher.apply_file("m 1", "rules/\x1b\r\x7f.json",
                                  fmt::format(R"({{"set":{{"{}":1,"{}":"v\u001b\r{}"}}}})", key, kKey,
                                              std::string("\x7f") + std::string(300, 'y'))));
  const auto& problems = patcher.report().problems;
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0].file, "rules/\\x1b\\x0d\\x7f.json");
  EXPECT_TRUE(problems[0].pointer.starts_with("/set/k\\x1b\\x0d\\x7fxxx")) << problems[0].pointer;
  EXPECT_TRUE(problems[0].pointer.ends_with("...(304 bytes)")) << problems[0].pointer;
  // 5 is the length of "/set/" and 128 the cut for long keys; 30 leaves room for the size suffix
  // and the longer escaped characters.
  EXPECT_LT(problems[0].pointer.size(), 5u + 128u + 30u);
  // The value is shown as JSON, so ESC and CR keep their JSON escapes, and the raw 0x7f byte
  // appears as \x7f.
  EXPECT_NE(problems[1].message.find(R"("v\u001b\r\x7fyyy)"), std::string::npos) << problems[1].message;
  EXPECT_LT(problems[1].message.size(), std::string(kKey).size() + 30u + 80u + 10u);
  // Raw control characters in a log line could move the cursor or restyle a terminal, so none may
  // get through from a mod's text.
  for (const auto& line : log.lines()) {
    for (char c : {'\x1b', '\r', '\x7f'}) EXPECT_EQ(line.find(c), std::string::npos) << line;
  }
}

TEST(RulePatcher, ProgramFileKeyNeedsTheTables) {
  const sim::RuleDef& def = exe_rule();
  // The rule's own minimum is in range, which leaves the absent tables as the only reason to
  // refuse the file.
  const std::string text = fmt::format(R"({{"set":{{"{}":{}}}}})", def.key, def.min);
  sim::RuleSet without = plain_rules();
  RulePatcher first(without);
  EXPECT_FALSE(first.apply_file("m 1", "f", text));
  EXPECT_EQ(first.report().problems.at(0).message,
            fmt::format("{} = {} cannot be applied: the key is a field of the game's EXE, which is not loaded here",
                        def.key, def.min));
  Tables tables;
  sim::RuleSet with = sim::RuleSet::vanilla(&tables.transport, &tables.city, sim::Currency::dm);
  RulePatcher second(with);
  EXPECT_TRUE(second.apply_file("m 1", "f", text));
  EXPECT_EQ(with.get(def.key), def.min);
}

// All keys go into one file, so a single refused key would leave every one unset. The set is
// shared by both rounds, and the maxima overwrite the minima; the patcher is new in each round, so
// keys_set starts from zero.
TEST(RulePatcher, EveryCatalogueKeyAtItsMinAndMaxIsSet) {
  Tables tables;
  sim::RuleSet set = sim::RuleSet::vanilla(&tables.transport, &tables.city, sim::Currency::dm);
  for (const bool at_max : {false, true}) {
    std::string text = R"({"set":{)";
    bool first = true;
    for (const auto& def : sim::RuleSet::catalogue()) {
      text += fmt::format(R"({}"{}":{})", first ? "" : ",", def.key, at_max ? def.max : def.min);
      first = false;
    }
    text += "}}";
    vlk::testing::LogCapture log;
    RulePatcher patcher(set);
    EXPECT_TRUE(patcher.apply_file("m 1", "f", text));
    EXPECT_EQ(log.count("could not be set"), 0u);
    EXPECT_EQ(patcher.report().keys_set, sim::RuleSet::catalogue().size());
    for (const auto& def : sim::RuleSet::catalogue()) EXPECT_EQ(set.get(def.key), at_max ? def.max : def.min) << def.key;
  }
}

// The key goes 5 (f.json), 7 (g.json), 7 (h.json), 5 (i.json). Setting 7 again is no conflict, so
// there are two records, and the second names h.json, the last file to set the key. Each write
// counts, which makes four keys set for one key.
TEST(ApplyRulePatches, LaterModWinsAndConflictsAreRecorded) {
  TempDir dir;
  const auto mods = dir / "mods";
  const std::string five = fmt::format(R"({{"set":{{"{}":5}}}})", kKey);
  const std::string seven = fmt::format(R"({{"set":{{"{}":7}}}})", kKey);
  kit::write_folder_mod(mods, "ma", {{"mod.json", kit::manifest_json("ma", R"("contents":{"rules":["f.json"]})")},
                                     {"f.json", five}});
  kit::write_folder_mod(mods, "mb",
                        {{"mod.json", kit::manifest_json("mb", R"("contents":{"rules":["g.json","h.json","i.json"]})")},
                         {"g.json", seven}, {"h.json", seven}, {"i.json", five}});
  kit::write_folder_mod(mods, "mc", {{"mod.json", kit::manifest_json("mc", R"("contents":{"rules":["r.json"]})")},
                                     {"r.json", five}});
  const LoadedMods loaded(mods, {});
  ASSERT_EQ(loaded.resolution().load_order_ids(), (std::vector<std::string>{"ma", "mb", "mc"}));
  // The new text has the same length as the old one, so the size alone could not reveal the
  // change; the scan's hash does.
  dir.write("mods/mc/r.json", seven);  // changed after the scan: cannot be read

  sim::RuleSet set = plain_rules();
  vlk::testing::LogCapture log;
  const RulePatchReport r = apply_rule_patches(set, loaded.resolution().load_order, default_mod_limits());
  // This 5 comes from i.json; r.json was rejected and had no part in it.
  EXPECT_EQ(set.get(kKey), 5);
  EXPECT_EQ(r.files_applied, 4u);
  EXPECT_EQ(r.keys_set, 4u);
  ASSERT_EQ(r.conflicts.size(), 2u);
  EXPECT_EQ(r.conflicts[0].to_string(),
            fmt::format("rule key {} is set by mod ma 1.0.0 (f.json) to 5 and by mod mb 1.0.0 (g.json) to 7; the later "
                        "one wins",
                        kKey));
  EXPECT_EQ(r.conflicts[1].to_string(),
            fmt::format("rule key {} is set by mod mb 1.0.0 (h.json) to 7 and by mod mb 1.0.0 (i.json) to 5; the later "
                        "one wins",
                        kKey));
  EXPECT_EQ(log.count("rule patch conflict: rule key"), 2u);
  EXPECT_EQ(r.rejected_files, std::vector<std::string>{"mc 1.0.0: r.json"});
  EXPECT_EQ(problem_texts(r), std::vector<std::string>{"mod mc 1.0.0: r.json: cannot be read: r.json changed since the "
                                                       "package was scanned (hash differs)"});

  // Entries without a package or a manifest are skipped without a record.
  Package bare;
  const std::vector<LoadedMod> odd{{nullptr, "x", {}}, {&bare, "y", {}}};
  const RulePatchReport none = apply_rule_patches(set, odd, default_mod_limits());
  // The counts cannot be negative, so a sum of zero means that each of them is zero.
  EXPECT_EQ(none.files_applied + none.problems.size() + none.rejected_files.size(), 0u);
}

}  // namespace
}  // namespace vlk::mods
