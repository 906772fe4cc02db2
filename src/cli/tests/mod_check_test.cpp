// The mod check on packages written with the mods test kit (folders and zips): the driver and its
// report, the stages over the package, and the determinism and migration runs of the simulation
// script.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/cli/mod_check.hpp>
#include <vlk/core/format.hpp>
#include <vlk/testing/support.hpp>

#include "mod_kit.hpp"

namespace {

namespace fs = std::filesystem;
namespace kit = vlk::mods::kit;
using vlk::cli::CheckFinding;
using vlk::cli::CheckOptions;
using vlk::cli::CheckReport;
using vlk::cli::CheckSeverity;
using vlk::testing::TempDir;

// A manifest that names the given scripts (either may be empty); `contents` holds further members
// of "contents", `extra` further members of the manifest.
std::string script_manifest(std::string_view id, std::string_view sim, std::string_view ui = {},
                            std::string_view extra = {}, std::string_view version = "1.0.0",
                            std::string_view contents = {}) {
  // Inner members of the "scripts" object. The comma goes before "ui" only when a sim entry
  // precedes it, so a ui script alone still gives valid JSON; with both names empty the object
  // stays empty.
  std::string scripts;
  if (!sim.empty()) scripts += fmt::format(R"("sim":"{}")", sim);
  if (!ui.empty()) scripts += fmt::format(R"({}"ui":"{}")", sim.empty() ? "" : ",", ui);
  // Doubled braces are literal ones for fmt. With `contents` set to "rules":["a.json"] and a sim
  // script s.lua this gives "contents":{"rules":["a.json"],"scripts":{"sim":"s.lua"}}, preceded by
  // the api member. Neither `contents` nor `extra` may bring its own leading or trailing comma,
  // since both commas are added here.
  std::string members =
      fmt::format(R"("api":"1.0","contents":{{{}{}"scripts":{{{}}}}})", contents, contents.empty() ? "" : ",", scripts);
  if (!extra.empty()) members += fmt::format(",{}", extra);
  return kit::manifest_json(id, members, version);
}

// A mod "sm" with a simulation script and nothing else.
kit::Files sim_mod(std::string script, std::string_view version = "1.0.0") {
  // The id is "sm" whatever folder or zip name a test picks, which is why the expected log module
  // below is mods.sm and not the package's file name.
  return {{"mod.json", script_manifest("sm", "scripts/main.lua", {}, {}, version)},
          {"scripts/main.lua", std::move(script)}};
}

CheckReport check(const fs::path& path, std::uint32_t days = 0, std::string migrate_from = {}) {
  CheckOptions options;
  options.days = days;
  options.migrate_from = std::move(migrate_from);
  return vlk::cli::check_mod(path, options);
}

// Findings of one stage in report order. The pointers refer into `report.findings`, so the report
// must outlive the result: keep it in a local variable and never pass a temporary.
std::vector<const CheckFinding*> of_stage(const CheckReport& report, std::string_view stage) {
  std::vector<const CheckFinding*> out;
  for (const CheckFinding& f : report.findings) {
    if (f.stage == stage) out.push_back(&f);
  }
  return out;
}

// The notes that start with `prefix`.
std::vector<std::string> notes(const CheckReport& report, std::string_view prefix) {
  // Returns copies, so unlike the result of of_stage they don't depend on the report's lifetime. A
  // prefix without a colon, such as "determinism", catches every note of that stage and suits the
  // checks that expect none.
  std::vector<std::string> out;
  for (const std::string& n : report.notes) {
    if (n.starts_with(prefix)) out.push_back(n);
  }
  return out;
}

// Mostly streamed into failed assertions to show the whole report; the stage test also searches it
// for text that may stand in any note or finding.
std::string all_text(const CheckReport& report) {
  std::string text;
  for (const std::string& n : report.notes) text += n + "\n";
  for (const CheckFinding& f : report.findings) text += f.to_string() + "\n";
  return text;
}

// ---- report text ----

TEST(CheckFindingText, ColumnsRuleAndIndentedDetail) {
  // Width of the columns before the message: 7 for the severity, a space, 12 for the stage, a
  // space, 21 in all. Detail lines are indented by this much to stand under the location.
  const std::string pad(21, ' ');
  struct Case {
    CheckFinding finding;
    std::string text;
  };
  // The cases cover what is left out when empty: no location means no colon, no rule means no
  // brackets. A newline at the end of the detail adds no extra line, while an empty line in its
  // middle is kept as bare padding.
  const std::vector<Case> cases{
      {{CheckSeverity::warning, "lint", "scripts/main.lua:12", "no text", "text-key", ""},
       "warning lint         scripts/main.lua:12: no text [text-key]"},
      {{CheckSeverity::error, "package", "", "no mod.json at the package root", "", ""},
       "error   package      no mod.json at the package root"},
      {{CheckSeverity::error, "scripts", "a.lua", "m", "", "one\ntwo\n"}, "error   scripts      a.lua: m\n" + pad + "one\n" + pad + "two"},
      {{CheckSeverity::error, "determinism", "a.lua", "m", "", "one\n\ntwo"},
       "error   determinism  a.lua: m\n" + pad + "one\n" + pad + "\n" + pad + "two"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.finding.to_string(), c.text);
}

// ---- the driver ----

TEST(CheckModDriver, FolderWithoutManifestStopsAtThePackage) {
  TempDir dir;
  const fs::path path = kit::write_folder_mod(dir / "mods", "bare", {{"readme.txt", "hello"}});
  // Days and an old version are passed on purpose: they ask for the determinism and migration
  // runs, so the missing notes show that the check ended before them.
  const CheckReport report = check(path, 3, "0.1.0");
  // Without this the loop below would pass on a report that has no findings at all.
  ASSERT_FALSE(report.findings.empty());
  for (const CheckFinding& f : report.findings) EXPECT_EQ(f.stage, "package") << f.to_string();
  EXPECT_TRUE(report.notes.empty());
  EXPECT_EQ(report.id, "");
  EXPECT_EQ(report.version, "");
  // With no manifest there is no id to show, so the label falls back to the path in parentheses.
  EXPECT_EQ(report.label, "(" + path.string() + ")");
}

TEST(CheckModDriver, FileErrorStopsAtThePackageWithIdAndVersion) {
  TempDir dir;
  // The float in a.lua is bait: the lint stage warns about such a literal, so a single finding,
  // the one for tool.exe, shows that lint did not run.
  const fs::path path = kit::write_folder_mod(
      dir / "mods", "mz", {{"mod.json", kit::manifest_json("mz", {}, "2.1.0")}, {"tool.exe", "MZ"}, {"a.lua", "x = 1.5"}});
  const CheckReport report = check(path);
  ASSERT_EQ(report.findings.size(), 1U) << all_text(report);
  EXPECT_EQ(report.findings[0].stage, "package");
  EXPECT_EQ(report.findings[0].where, "tool.exe");
  EXPECT_TRUE(report.notes.empty());
  // The manifest itself is valid and was read before the check stopped, so id and version are
  // filled in despite the error.
  EXPECT_EQ(report.id, "mz");
  EXPECT_EQ(report.version, "2.1.0");
  EXPECT_EQ(report.count(CheckSeverity::error), 1U);
}

TEST(CheckModDriver, ModWithoutScriptsHasNoScriptRuns) {
  TempDir dir;
  // The Lua file is named by no manifest entry, so it is never started, yet it counts as a package
  // file and is linted.
  const fs::path path = kit::write_zip_mod(dir / "mods", "plain.zip",
                                           {{"mod.json", kit::manifest_json("plain")},
                                            {"texts/en.json", R"({"mod": {"greet": "HELLO"}})"},
                                            {"lib/util.lua", "local x = 1.5\nreturn x\n"}});
  const CheckReport report = check(path, 2, "0.9.0");
  // Exactly four notes: although days and an old version are given, there is no line for scripts,
  // determinism or migrate, not even one saying that a run was skipped.
  ASSERT_EQ(report.notes.size(), 4U) << all_text(report);
  // Three files because mod.json is counted too. The note shows only the first 16 characters of
  // the hash.
  EXPECT_TRUE(report.notes[0].starts_with("package: 3 file(s), mod.json valid, package hash " + report.hash.substr(0, 16)))
      << report.notes[0];
  EXPECT_TRUE(report.notes[1].starts_with("compat: loads in Velkor ")) << report.notes[1];
  EXPECT_EQ(report.notes[2], "texts: texts/en.json, 1 text(s)");
  EXPECT_EQ(report.notes[3], "lint: 1 Lua file(s)");
  ASSERT_EQ(report.findings.size(), 1U) << all_text(report);
  // The expected text takes the message from the finding itself, so this pins the location, the
  // rule and the layout but leaves the wording free.
  EXPECT_EQ(report.findings[0].to_string(),
            "warning lint         lib/util.lua:1: " + report.findings[0].message + " [float-literal]");
}

TEST(CheckModDriver, UiScriptAloneIsLoadedAndLintedAsUi) {
  TempDir dir;
  // lib/util.lua has the same float literal that draws a warning in the package without scripts,
  // plus a math.random call. Here the only script is a ui script, so the shared library is held to
  // the ui rules as well.
  const fs::path path = kit::write_folder_mod(dir / "mods", "ui",
                                              {{"mod.json", script_manifest("ui", {}, "scripts/ui.lua")},
                                               {"scripts/ui.lua", "local shown = 0\n"},
                                               {"lib/util.lua", "local x = 1.5\nlocal r = math.random(3)\n"}});
  const CheckReport report = check(path, 2, "0.9.0");
  // Counting all notes of the stage first rules out a second one for a sim script; the next line
  // then checks the text of the one that is left.
  EXPECT_EQ(notes(report, "scripts: ").size(), 1U) << all_text(report);
  EXPECT_EQ(notes(report, "scripts: scripts/ui.lua loads in the ui sandbox").size(), 1U) << all_text(report);
  EXPECT_EQ(notes(report, "lint: 2 Lua file(s)").size(), 1U) << all_text(report);
  EXPECT_TRUE(notes(report, "determinism").empty());
  EXPECT_TRUE(notes(report, "migrate").empty());
  // Float and sim-math rules do not apply to ui files.
  EXPECT_TRUE(report.findings.empty()) << all_text(report);
}

// ---- the stages ----

TEST(CheckModStages, CompatRulesAssetsTextsAndLint) {
  TempDir dir;
  constexpr std::string_view kKey = "economy.newgame.map_divisor";
  // Both rule files set the same key, to 5 and then to 7, so they conflict and their order
  // matters. The font, sound and music files have the right names but invalid content.
  const kit::Files files{
      {"mod.json", script_manifest("rich", "scripts/main.lua", "scripts/ui.lua", R"("dependencies":{"base_pack":"*"})",
                                   "1.0.0", R"("rules":["rules/a.json","rules/b.json"])")},
      {"rules/a.json", fmt::format(R"({{"set":{{"{}":5}}}})", kKey)},
      {"rules/b.json", fmt::format(R"({{"set":{{"{}":7}}}})", kKey)},
      {"fonts/big.png", "not a png"},
      {"fonts/big.json", R"({"cell_height": 8})"},
      {"sounds/click.wav", "not a wave"},
      {"music/track02.ogg", "not a vorbis"},
      {"texts/en.json", R"({"mod": {"greet": "HELLO"}})"},
      {"texts/de.json", R"({"mod": {"greet": "HALLO", "bye": "TSCHUESS"}})"},
      {"scripts/main.lua",
       fmt::format("vlk.on('game.init', function() vlk.storage.k = vlk.rules.get('{}') end)\n"
                   "local a = vlk.text('greet')\nlocal b = vlk.text('bye')\nlocal c = vlk.text('none')\n",
                   kKey)},
      {"scripts/ui.lua", "local y = 2.5\n"},
      {"lib/util.lua", "local x = 1.5\n"},
      {"OLD.LUA", "local z = 3.5\n"},
  };
  // Folder and zip must give the same report. Both packages are written before the first pass of
  // the loop, so they lie side by side in the same directory during both checks.
  for (const fs::path& path :
       {kit::write_folder_mod(dir / "mods", "rich", files), kit::write_zip_mod(dir / "mods", "rich.zip", files)}) {
    SCOPED_TRACE(path.string());
    // One day is the least that works here: the storage content searched for below stands in the
    // determinism note, which at 0 days only says that the run was skipped.
    const CheckReport report = check(path, 1);
    const std::string text = all_text(report);

    // A missing dependency is only a warning, so the later stages still run. It takes the place of
    // the "loads in" note, hence no compat note at all.
    const auto compat = of_stage(report, "compat");
    ASSERT_EQ(compat.size(), 1U) << text;
    EXPECT_EQ(compat[0]->severity, CheckSeverity::warning);
    EXPECT_EQ(compat[0]->where, "mod.json");
    EXPECT_TRUE(compat[0]->message.starts_with("missing dependency: ")) << compat[0]->message;
    EXPECT_TRUE(compat[0]->message.ends_with(" (checked alone; install the dependency to test them together)"));
    EXPECT_TRUE(notes(report, "compat").empty());

    const auto rules = of_stage(report, "rules");
    ASSERT_EQ(rules.size(), 1U) << text;
    EXPECT_EQ(rules[0]->to_string(), fmt::format("warning rules        rules/b.json: rule key {} is also set by "
                                                 "rules/a.json (5 there, 7 here; this file wins)",
                                                 kKey));
    // Keys are counted per file: the same key set in two files makes 2 set, but only 1 that
    // differs from vanilla.
    EXPECT_EQ(notes(report, "rules: 2 of 2 file(s) applied, 2 key(s) set, 1 key(s) differ from vanilla").size(), 1U)
        << text;
    // The later file's value is the one the script reads.
    EXPECT_NE(text.find(R"(storage {"s:k":7})"), std::string::npos) << text;

    // The number of errors is counted from the findings instead of being written down, so the test
    // does not depend on how many problems each broken file yields. It only asks that there are
    // some and that the note agrees.
    const auto asset_errors = std::count_if(report.findings.begin(), report.findings.end(), [](const auto& f) {
      return f.stage == "assets" && f.severity == CheckSeverity::error;
    });
    EXPECT_GT(asset_errors, 0);
    EXPECT_EQ(notes(report, fmt::format("assets: 1 font(s), 2 sound/music file(s), {} error(s)", asset_errors)).size(),
              1U)
        << text;

    EXPECT_EQ(notes(report, "texts: texts/en.json, 1 text(s)").size(), 1U) << text;
    EXPECT_EQ(notes(report, "texts: texts/de.json, 2 text(s)").size(), 1U) << text;
    // The package has four Lua files by name, but OLD.LUA is not counted: the upper-case extension
    // is not taken as Lua, and its float literal gives no warning below.
    EXPECT_EQ(notes(report, "lint: 3 Lua file(s)").size(), 1U) << text;

    std::vector<std::string> lint;
    for (const CheckFinding* f : of_stage(report, "lint")) lint.push_back(f->to_string());
    // Three findings, ordered by path and then by line: lib/util.lua before scripts/main.lua. The
    // float in scripts/ui.lua is missing because ui files may use floats, and 'greet' is missing
    // because texts/en.json has it.
    ASSERT_EQ(lint.size(), 3U) << text;
    EXPECT_TRUE(lint[0].starts_with("warning lint         lib/util.lua:1: ")) << lint[0];
    EXPECT_TRUE(lint[0].ends_with(" [float-literal]")) << lint[0];
    // A key is looked up in the English texts. When another language has it, as de.json has "bye",
    // the message names that file; "none" is in neither, so the hint is absent there.
    EXPECT_EQ(lint[1], "warning lint         scripts/main.lua:3: vlk.text(\"bye\"): texts/en.json has no \"mod\" text "
                       "\"bye\" (only texts/de.json) [text-key]");
    EXPECT_EQ(lint[2], "warning lint         scripts/main.lua:4: vlk.text(\"none\"): texts/en.json has no \"mod\" text "
                       "\"none\" [text-key]");
    EXPECT_EQ(notes(report, "scripts: scripts/main.lua loads in the sim sandbox").size(), 1U) << text;
    EXPECT_EQ(notes(report, "scripts: scripts/ui.lua loads in the ui sandbox").size(), 1U) << text;
  }
}

TEST(CheckModStages, OtherGameVersionIsACompatError) {
  TempDir dir;
  const CheckReport report = check(kit::write_folder_mod(
      dir / "mods", "future", {{"mod.json", kit::manifest_json("future", R"("game":">=99.0.0")")}}));
  const auto compat = of_stage(report, "compat");
  ASSERT_EQ(compat.size(), 1U) << all_text(report);
  // An error here, where a missing dependency is just a warning; the advice about checking the mod
  // alone belongs to the dependency case only and must not appear.
  EXPECT_EQ(compat[0]->severity, CheckSeverity::error);
  EXPECT_TRUE(compat[0]->message.starts_with("incompatible game version: ")) << compat[0]->message;
  EXPECT_EQ(compat[0]->message.find("checked alone"), std::string::npos);
}

TEST(CheckModStages, FailingSimScriptIsOneErrorWithTracebackAndStillLinted) {
  TempDir dir;
  const CheckReport report = check(
      kit::write_zip_mod(dir / "mods", "bad.zip", sim_mod("local function f() error('\\27[2J') end\nf()\n")), 5,
      "0.9.0");
  const auto scripts = of_stage(report, "scripts");
  ASSERT_EQ(scripts.size(), 1U) << all_text(report);
  EXPECT_EQ(scripts[0]->where, "scripts/main.lua");
  // The sandbox shows control bytes of Lua messages escaped.
  EXPECT_EQ(scripts[0]->message, "the sim script cannot start: error: scripts/main.lua:1: \\x1b[2J");
  EXPECT_TRUE(scripts[0]->detail.starts_with("stack traceback:\n")) << scripts[0]->detail;
  EXPECT_NE(scripts[0]->detail.find("in local 'f'"), std::string::npos) << scripts[0]->detail;
  // Lint reads the source without running it, so a script that cannot start is still counted. The
  // runs that need a started script leave neither notes nor findings.
  EXPECT_EQ(notes(report, "lint: 1 Lua file(s)").size(), 1U);
  EXPECT_TRUE(notes(report, "scripts").empty());
  EXPECT_TRUE(notes(report, "determinism").empty());
  EXPECT_TRUE(notes(report, "migrate").empty());
  EXPECT_TRUE(of_stage(report, "determinism").empty());
  EXPECT_TRUE(of_stage(report, "migrate").empty());
}

// ---- determinism and migration ----

constexpr std::string_view kHourCounter =
    "vlk.on('game.init', function() vlk.storage.hours = 0 end)\n"
    "vlk.on('time.hour', function() vlk.storage.hours = vlk.storage.hours + 1 end)\n";

TEST(CheckModDeterminism, DaysAndTheTimeOfTheSaveAndLoad) {
  TempDir dir;
  // The counter is kept in storage and set by game.init, so it also shows that loading does not
  // start it over: a reset at the load after 36 hours would leave a 3-day run at 36 instead of 72.
  const fs::path path = kit::write_folder_mod(dir / "mods", "hours", sim_mod(std::string(kHourCounter)));
  struct Case {
    std::uint32_t days;
    std::string note;
  };
  // Runs start at 001-04-01 00:00. The load times fit half the days, rounded down, plus 12 hours:
  // 2 and 3 days both give 1 day and 12 hours, so 001-04-02 12:00. A run of 1 day has no load and
  // shows "-". The hour event fires 24 times a day, giving 24, 48 and 72.
  const std::vector<Case> cases{
      {0, "determinism: skipped (--days 0)"},
      {1, "determinism: 1 day(s) to 001-04-02 00:00 on a synthetic economy, twice and with a save/load at -: "
          "identical (0 message(s), cash 12500000 units, storage {\"s:hours\":24})"},
      {2, "determinism: 2 day(s) to 001-04-03 00:00 on a synthetic economy, twice and with a save/load at "
          "001-04-02 12:00: identical (0 message(s), cash 12500000 units, storage {\"s:hours\":48})"},
      {3, "determinism: 3 day(s) to 001-04-04 00:00 on a synthetic economy, twice and with a save/load at "
          "001-04-02 12:00: identical (0 message(s), cash 12500000 units, storage {\"s:hours\":72})"},
  };
  for (const Case& c : cases) {
    const CheckReport report = check(path, c.days);
    EXPECT_TRUE(report.findings.empty()) << all_text(report);
    const auto determinism = notes(report, "determinism");
    ASSERT_EQ(determinism.size(), 1U) << all_text(report);
    EXPECT_EQ(determinism[0], c.note);
  }
}

TEST(CheckModDeterminism, DefaultDaysReloadAfterTheSixtiethDay) {
  TempDir dir;
  // The default length is passed explicitly because check() would otherwise use 0 days.
  const CheckReport report =
      check(kit::write_folder_mod(dir / "mods", "hours", sim_mod(std::string(kHourCounter))), CheckOptions{}.days);
  EXPECT_TRUE(report.findings.empty()) << all_text(report);
  const auto determinism = notes(report, "determinism");
  ASSERT_EQ(determinism.size(), 1U);
  // The default is 120 days: 60 days after 001-04-01 is 001-05-31, where the load comes at noon,
  // and 120 days after it is 001-07-30. The hour count is 120 * 24 = 2880.
  EXPECT_TRUE(determinism[0].starts_with("determinism: 120 day(s) to 001-07-30 00:00 on a synthetic economy, twice and "
                                         "with a save/load at 001-05-31 12:00: identical ("))
      << determinism[0];
  EXPECT_TRUE(determinism[0].ends_with("storage {\"s:hours\":2880})")) << determinism[0];
}

TEST(CheckModDeterminism, StateOutsideStorageDiffersAfterTheSaveAndLoad) {
  TempDir dir;
  // A top-level counter starts again at 0 after the load; the sandbox's table addresses are the
  // same in two fresh runs but not in one whose main script ran anew halfway.
  const std::vector<std::string> scripts{
      "local n = 0\nvlk.on('time.hour', function() n = n + 1 vlk.storage.n = n end)\n",
      "vlk.on('time.hour', function() vlk.storage.t = tostring({}) end)\n",
  };
  for (const std::string& script : scripts) {
    const CheckReport report = check(kit::write_folder_mod(dir / "mods", "state", sim_mod(script)), 3);
    const auto determinism = of_stage(report, "determinism");
    ASSERT_EQ(determinism.size(), 1U) << all_text(report);
    EXPECT_EQ(determinism[0]->severity, CheckSeverity::error);
    EXPECT_EQ(determinism[0]->where, "scripts/main.lua");
    // The first hour event after the load already shows the difference. For the counter, the first
    // run is at n = 37 by then (24 + 13 hours), while the reloaded one has started again and
    // writes 1.
    EXPECT_TRUE(determinism[0]->message.starts_with("the run saved and loaded at 001-04-02 12:00 differs from the first "
                                                    "run at 001-04-02 13:00: vlk.storage differs: "))
        << determinism[0]->message;
    EXPECT_TRUE(determinism[0]->detail.starts_with("the script keeps game state outside vlk.storage"));
    // A difference replaces the "identical" note with the error, so no determinism note may
    // remain.
    EXPECT_TRUE(notes(report, "determinism").empty()) << all_text(report);
  }
}

TEST(CheckModDeterminism, FirstDifferenceNamesWhatDiffers) {
  TempDir dir;
  // A top-level counter that books money or shows a message once: the reloaded run does it again.
  struct Case {
    std::string effect;
    std::string difference;
  };
  // The counter reaches 20 at 20:00 on the first day in every run. The load at 001-04-02 12:00
  // sets it back to 0, so the reloaded run gets to 20 again 20 hours later, at 001-04-03 08:00.
  // The 5 units are then booked twice, 12500010 against 12500005, or the message is shown twice.
  const std::vector<Case> cases{
      {"vlk.economy.book('buses', 'income', 5)", "cash differs: 12500005 vs 12500010 (units of 10 DM)"},
      {"vlk.messages.show('hi', n)", "the messages differ (1 vs 2 so far; last: \"DAY 20\" vs \"DAY 20\")"},
  };
  for (const Case& c : cases) {
    // 'hi' has to exist in the texts because the message is shown by key; %1 is filled with n,
    // hence "DAY 20". The money case uses the same files and ignores the text.
    const kit::Files files{
        {"mod.json", script_manifest("sm", "scripts/main.lua")},
        {"texts/en.json", R"({"mod": {"hi": "DAY %1"}})"},
        {"scripts/main.lua", "local n = 0\nvlk.on('time.hour', function() n = n + 1 if n == 20 then " + c.effect +
                                 " end end)\n"}};
    // Three days are needed: a 2-day run loads at the same time but ends at 001-04-03 00:00, eight
    // hours before the difference shows.
    const CheckReport report = check(kit::write_folder_mod(dir / "mods", "once", files), 3);
    const auto determinism = of_stage(report, "determinism");
    ASSERT_EQ(determinism.size(), 1U) << all_text(report);
    EXPECT_EQ(determinism[0]->message, "the run saved and loaded at 001-04-02 12:00 differs from the first run at "
                                       "001-04-03 08:00: " + c.difference);
  }
}

TEST(CheckModDeterminism, ScriptErrorsAndMessagesOfTheRun) {
  TempDir dir;
  const std::string failing = "vlk.on('time.day', function() error('late') end)\n";
  // The handler fails once a day, and the run has four days so that it goes on past the third
  // error. The count stays at 3 because the script is suspended then and its handler no longer
  // runs.
  const CheckReport report = check(kit::write_folder_mod(dir / "mods", "late", sim_mod(failing)), 4);
  const auto determinism = of_stage(report, "determinism");
  ASSERT_EQ(determinism.size(), 1U) << all_text(report);
  EXPECT_TRUE(determinism[0]->message.starts_with("the sim script raised 3 error(s) during the run; suspended: "))
      << determinism[0]->message;
  EXPECT_EQ(determinism[0]->detail, "the log (module mods.sm) has every error with its traceback");
  // The note is written beside the error.
  EXPECT_EQ(notes(report, "determinism: 4 day(s)").size(), 1U) << all_text(report);

  // A refused effect is not a script error: the script goes on and is refused again the next day,
  // which makes 2 over two days, and the report has a warning instead of an error.
  const std::string refused = "vlk.on('time.day', function() vlk.city.add_growth_budget(3, 10) end)\n";
  const CheckReport refusals = check(kit::write_folder_mod(dir / "mods", "refused", sim_mod(refused)), 2);
  ASSERT_EQ(refusals.findings.size(), 1U) << all_text(refusals);
  EXPECT_EQ(refusals.findings[0].to_string(), "warning determinism  scripts/main.lua: 2 effect transaction(s) refused "
                                              "during the run (invalid effects; see the log)");

  // One message a day for two days. They are the same in all runs, so they are no finding and only
  // appear as a count in the note.
  const kit::Files talking{
      {"mod.json", script_manifest("sm", "scripts/main.lua")},
      {"texts/en.json", R"({"mod": {"hi": "DAY %1"}})"},
      {"scripts/main.lua", "vlk.on('time.day', function(ev) vlk.messages.show('hi', ev.day) end)\n"}};
  const CheckReport shown = check(kit::write_folder_mod(dir / "mods", "talking", talking), 2);
  EXPECT_TRUE(shown.findings.empty()) << all_text(shown);
  const auto note = notes(shown, "determinism");
  ASSERT_EQ(note.size(), 1U) << all_text(shown);
  EXPECT_NE(note[0].find("identical (2 message(s), "), std::string::npos) << note[0];
}

// A hook that builds strings: within the instruction count, but it allocates, which the budget
// charges; the run ends with the budget's error at the first call (the test's own time is its
// hang guard).
TEST(CheckModCost, StringBuildingHookEndsWithTheBudgetsError) {
  TempDir dir;
  // More than 2^18 = 262144 entries, so the table has to grow to 2^19 slots on the way; that step
  // is the largest single charge and sets the upper bound checked below.
  const std::string building =
      "vlk.on(\"time.hour\", function() local t = {} for i = 1, 300000 do t[i] = \"k\" .. i end end)\n";
  const CheckReport report = check(kit::write_folder_mod(dir / "mods", "strings", sim_mod(building)), CheckOptions{}.days);
  const auto determinism = of_stage(report, "determinism");
  ASSERT_EQ(determinism.size(), 1U) << all_text(report);
  // Zero errors, yet suspended: going over the budget stops the script at once and is not counted
  // as a raised error, whereas ordinary errors suspend it only after the third.
  EXPECT_EQ(determinism[0]->message,
            "the sim script raised 0 error(s) during the run; suspended: instruction budget exceeded in 'time.hour'");
  const auto cost = notes(report, "cost: ");
  ASSERT_EQ(cost.size(), 1U) << all_text(report);
  EXPECT_NE(cost[0].find("'time.hour' "), std::string::npos) << cost[0];
  // The marker also proves that there was a single call. Its position is checked before use, since
  // the substr below would start at a meaningless offset if it were not found.
  const std::size_t most = cost[0].find(" (1 call(s), at most ");
  ASSERT_NE(most, std::string::npos) << cost[0];
  // The budget, passed by at most what the last step charged before the budget was compared: the
  // allocations of one growth of the table (an array of 2^19 slots, 4.7 MB, 2.4 million).
  const std::uint64_t charged = std::stoull(cost[0].substr(most + std::string_view(" (1 call(s), at most ").size()));
  // The bounds fit 10 million plus the 2.4 million of one table growth, 12.4 million at most. A
  // change in how allocations are charged moves this number, so the upper limit has to follow it.
  EXPECT_GT(charged, 10000000U) << cost[0];
  EXPECT_LT(charged, 12500000U) << cost[0];
}

// Handlers that chain their events up to the flush's emit depth, each call well within the
// budget: the chain shares the budget of the hour's call, so the run ends with the budget's
// error in the first game hour instead of costing nine budgets every hour.
TEST(CheckModCost, ChainedEventsShareTheBudgetOfTheCallThatEmittedThem) {
  TempDir dir;
  // The hour handler emits step 1 and steps 1 to 7 each emit the next, so one hour makes nine
  // calls of work(). With at least an addition and a loop step per pass, a call takes about 3
  // million instructions and the whole chain about 27 million.
  const std::string chaining =
      "local function work() local x = 0 for i = 1, 1500000 do x = x + i end end\n"
      "vlk.on('time.hour', function() work() vlk.events.emit('sm.step', 1) end)\n"
      "vlk.on('sm.step', function(ev) work() if ev.data[1] < 8 then vlk.events.emit('sm.step', ev.data[1] + 1) end "
      "end)\n";
  const CheckReport report = check(kit::write_folder_mod(dir / "mods", "chain", sim_mod(chaining)), 1);
  const auto determinism = of_stage(report, "determinism");
  ASSERT_EQ(determinism.size(), 1U) << all_text(report);
  // The budget runs out in a chained handler, not in the hour handler that began the chain, and
  // the error names the event that was being handled at that moment.
  EXPECT_EQ(determinism[0]->message,
            "the sim script raised 0 error(s) during the run; suspended: instruction budget exceeded in 'sm.step'");
  const auto cost = notes(report, "cost: ");
  ASSERT_EQ(cost.size(), 1U) << all_text(report);
  EXPECT_NE(cost[0].find("'time.hour' "), std::string::npos) << cost[0];
  EXPECT_NE(cost[0].find("'sm.step' "), std::string::npos) << cost[0];
}

TEST(CheckModCost, HookCostPerGameHourAndTheWarningAboveTheLevel) {
  TempDir dir;
  struct Case {
    std::string script;
    bool warned;
  };
  // The plain counter stays far below the level. The loop takes at least two instructions for each
  // of its 600000 passes, so over 1.2 million an hour against a level of 1000000.
  const std::vector<Case> cases{
      {std::string(kHourCounter), false},
      {"vlk.on('time.hour', function() local x = 0 for i = 1, 600000 do x = x + i end end)\n", true},
      // Few instructions, but megabytes of new strings and table every hour.
      {"vlk.on('time.hour', function() local t = {} for i = 1, 50000 do t[i] = 'key' .. i end end)\n", true},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case gets its own folder, so no script is checked with files left over from the case
    // before.
    const CheckReport report = check(kit::write_folder_mod(dir / "mods", "cost" + std::to_string(n++), sim_mod(c.script)), 1);
    const auto cost = notes(report, "cost: instructions per game hour (memory, string work and raised errors included): 'time.hour' ");
    ASSERT_EQ(cost.size(), 1U) << all_text(report);
    // One day has 24 hour events. The script is run more than once for the comparison, so the
    // count is that of a single run and not the sum of them.
    EXPECT_NE(cost[0].find(" (24 call(s), at most "), std::string::npos) << cost[0];
    const auto warnings = of_stage(report, "cost");
    ASSERT_EQ(warnings.size(), c.warned ? 1U : 0U) << all_text(report);
    if (!c.warned) continue;
    EXPECT_EQ(warnings[0]->severity, CheckSeverity::warning);
    EXPECT_TRUE(warnings[0]->message.starts_with("the hooks cost ")) << warnings[0]->message;
    EXPECT_TRUE(warnings[0]->message.ends_with(
        " instructions per game hour, more than 1000000: at the fastest game speeds they slow the game down"))
        << warnings[0]->message;
  }
}

TEST(CheckModMigration, StorageBeforeAndAfterTheLoad) {
  TempDir dir;
  // The migration returns a new table in place of the old storage. Multiplying by ten makes its
  // effect visible: 120 becomes 1200.
  const std::string migrating = std::string(kHourCounter) +
                                "vlk.on('game.migrate', function(ctx, from, old) return {hours = old.hours * 10} end)\n";
  struct Case {
    std::string script;
    std::string from;
    std::string note;
  };
  // The old save is played for five days whatever `days` says, hence 5 * 24 = 120 hours. The first
  // case has no migration handler and loads the same version, so its storage comes back as it was
  // and the note says so.
  const std::vector<Case> cases{
      {std::string(kHourCounter), "2.0.0",
       "migrate: save of version '2.0.0' loaded as 2.0.0 after 5 day(s): storage {\"s:hours\":120} -> "
       "{\"s:hours\":120} (unchanged: no game.migrate, or it changed nothing)"},
      {migrating, "1.0.0",
       "migrate: save of version '1.0.0' loaded as 2.0.0 after 5 day(s): storage {\"s:hours\":120} -> "
       "{\"s:hours\":1200}"},
  };
  for (const Case& c : cases) {
    // The migration runs also when the determinism run is skipped.
    const CheckReport report = check(kit::write_zip_mod(dir / "mods", "mig.zip", sim_mod(c.script, "2.0.0")), 0, c.from);
    EXPECT_TRUE(report.findings.empty()) << all_text(report);
    EXPECT_EQ(notes(report, "determinism: skipped (--days 0)").size(), 1U);
    const auto migrate = notes(report, "migrate");
    ASSERT_EQ(migrate.size(), 1U) << all_text(report);
    EXPECT_EQ(migrate[0], c.note);
  }

  // The hour handler never fails, so the one error must come from the migration, which shows that
  // it is called once and not tried again.
  const std::string broken = std::string(kHourCounter) + "vlk.on('game.migrate', function() error('old data') end)\n";
  const CheckReport failed = check(kit::write_folder_mod(dir / "mods", "broken", sim_mod(broken, "2.0.0")), 0, "1.0.0");
  const auto migrate = of_stage(failed, "migrate");
  ASSERT_EQ(migrate.size(), 1U) << all_text(failed);
  EXPECT_EQ(migrate[0]->message, "game.migrate or the days after it raised 1 error(s)");
  EXPECT_EQ(migrate[0]->detail, "the log (module mods.sm) has every error with its traceback");
  // After a failed migration the error stands alone, without the before-and-after note. The
  // determinism stage differs: there the note is written beside the script errors.
  EXPECT_TRUE(notes(failed, "migrate").empty());
}

}  // namespace
