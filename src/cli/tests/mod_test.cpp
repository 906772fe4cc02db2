// velkor-cli mod validate, check, list, rules, api and lint-rules, run as the real program on
// packages written with the mods test kit.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/content/fixtures.hpp>
#include <vlk/scripting/lua_lint.hpp>
#include <vlk/sim/rule_options.hpp>
#include <vlk/sim/rule_set.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

#include "cli_run.hpp"
#include "mod_kit.hpp"

namespace {

namespace fs = std::filesystem;
namespace kit = vlk::mods::kit;
using vlk::testing::TempDir;
using vlk_cli_test::CliRun;

// Puts the word mod in front of the arguments and runs the program in the given folder, so
// relative paths in the arguments are meant from there.
CliRun mod(const std::vector<std::string>& args, const fs::path& cwd) {
  std::vector<std::string> words{"mod"};
  words.insert(words.end(), args.begin(), args.end());
  return vlk_cli_test::run_cli(words, cwd);
}

// Every refusal here must exit with 2, leave standard output empty and give its reason on standard
// error.
TEST(ModCommand, UsageErrors) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    std::string log;
  };
  // The folder is empty, so the package named a does not exist. The bad day counts must still be
  // reported as such and not as a missing package, which pins the order: options are judged before
  // the path is looked up. 3651 is one past the upper limit, and both spellings, with a space and
  // with an equals sign, are covered.
  const std::vector<Case> cases{
      {{}, "mod: usage: mod validate <folder|zip>"},
      {{"validate"}, "mod: usage: mod validate <folder|zip>"},
      {{"validate", "a", "b"}, "mod: usage: mod validate <folder|zip>"},
      {{"validate", "--bogus", "a"}, "unknown option"},
      {{"validate", "missing"}, "mod validate: missing not found (expected a mod folder or .zip)"},
      {{"lint-rules", "x"}, "mod lint-rules: unexpected argument (usage: mod lint-rules [--markdown])"},
      {{"lint-rules", "--nope"}, "(usage: mod lint-rules [--markdown])"},
      {{"api", "x"}, "mod api: unexpected argument (usage: mod api [--markdown] [--out <file>])"},
      {{"check"}, "mod check: expected one mod folder or zip (usage: mod check <folder|zip> [--days N] [--strict] "
                  "[--migrate-from <version>] [--editions <dir>])"},
      {{"check", "a", "b"}, "mod check: expected one mod folder or zip (usage: mod check"},
      {{"check", "a", "--bogus"}, "unknown option"},
      {{"check", "missing"}, "mod check: missing not found (expected a mod folder or .zip)"},
      {{"check", "a", "--days", "3651"}, "mod check: --days 3651 is not a number of days from 0 to 3650 (usage: mod check"},
      {{"check", "a", "--days", "12x"}, "mod check: --days 12x is not a number of days from 0 to 3650 (usage: mod check"},
      {{"check", "a", "--days", "+5"}, "mod check: --days +5 is not a number of days from 0 to 3650 (usage: mod check"},
      {{"check", "a", "--days", ""}, "mod check: option --days needs a value, not an empty one (usage: mod check"},
      {{"check", "a", "--days=-1"}, "mod check: --days -1 is not a number of days from 0 to 3650 (usage: mod check"},
  };
  for (const Case& c : cases) {
    const CliRun r = mod(c.args, dir.path());
    EXPECT_EQ(r.exit_code, 2) << c.log;
    EXPECT_TRUE(r.out.empty()) << c.log << ": " << r.out;
    // Only a part of the error output is compared, so a case may give the start, the end or a
    // phrase of the message.
    EXPECT_NE(r.err.find(c.log), std::string::npos) << r.err;
  }
}

TEST(ModCommand, LintRulesPlainAndMarkdown) {
  TempDir dir;
  const CliRun plain = mod({"lint-rules"}, dir.path());
  ASSERT_EQ(plain.exit_code, 0) << plain.err;
  // One line per lint rule and no heading, so adding or removing a rule changes this number.
  EXPECT_EQ(std::count(plain.out.begin(), plain.out.end(), '\n'), 14);
  // The spaces are part of the expectation: name and severity stand in columns of fixed width.
  EXPECT_TRUE(plain.out.starts_with("no-library             error    `os`, `io`")) << plain.out;
  EXPECT_NE(plain.out.find("\ncheck-limit            warning  The check reads"), std::string::npos);
  const CliRun md = mod({"lint-rules", "--markdown"}, dir.path());
  ASSERT_EQ(md.exit_code, 0);
  // The command must print the library's own table byte for byte, so the two cannot drift apart.
  EXPECT_EQ(md.out, vlk::scripting::lint_rules_markdown());
}

TEST(ModCommand, ApiToStandardOutputOrFile) {
  TempDir dir;
  const CliRun text = mod({"api"}, dir.path());
  ASSERT_EQ(text.exit_code, 0);
  EXPECT_NE(text.out.find("vlk.storage"), std::string::npos);
  // With an output file, standard output stays empty; the relative name lands in the folder the
  // program was started in, where the test reads it back.
  const CliRun md = mod({"api", "--markdown", "--out", "api.md"}, dir.path());
  ASSERT_EQ(md.exit_code, 0) << md.err;
  EXPECT_TRUE(md.out.empty());
  const std::string written = vlk::testing::read_text(dir / "api.md");
  // The Markdown form has to differ from the plain one, or the option would have had no effect.
  EXPECT_NE(written, text.out);
  EXPECT_NE(written.find("vlk.storage"), std::string::npos);
  // The arguments are well formed here and only the writing fails, hence exit code 1 and not the 2
  // of a usage error. The parent folders are not created on demand.
  const CliRun missing = mod({"api", "--out", "no/such/dir/api.md"}, dir.path());
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.err.find("mod api: cannot write no/such/dir/api.md"), std::string::npos) << missing.err;
}

TEST(ModCommand, ValidateFolderAndZip) {
  vlk::testing::require_tools({"convert"});
  TempDir dir;
  // The accepted case needs a real palette PNG, made by ImageMagick; it is read into memory once
  // so that several packages can carry the same bytes.
  vlk::testing::sh("convert -size 4x4 xc:red -type Palette png:" + (dir / "a.png").string());
  const std::string picture = vlk::testing::read_text(dir / "a.png");
  const kit::Files good{{"mod.json", kit::manifest_json("good")}, {"hd/2x/pictures/A.png", picture}};
  // Both packages are written before the first pass of the loop and hold the same two files, so
  // folder and zip must give the same verdict and the same counts.
  for (const fs::path& location :
       {kit::write_folder_mod(dir / "mods", "good", good), kit::write_zip_mod(dir / "mods", "good.zip", good)}) {
    const CliRun r = mod({"validate", location.string()}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with(location.string() + ": OK, mod 'good' version 1.0.0 (2 files, 0 dependencies, "
                                                      "0 settings, package hash "))
        << r.out;
  }
  // HD art errors are package errors: one line each, then the count.
  const kit::Files bad{{"mod.json", kit::manifest_json("bad")},
                       {"hd/2x/pictures/A.png", "not a png"},
                       {"hd/9x/B.png", picture}};
  // Each of the two art files breaks a different rule: the first has a valid path but contents
  // that are no PNG, the second has a good picture under a path that is not accepted. The count of
  // 2 shows that the check goes on after the first error.
  const CliRun r = mod({"validate", kit::write_folder_mod(dir / "mods", "bad", bad).string()}, dir.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("hd/2x/pictures/A.png: PNG: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("hd/9x/B.png: not an HD art path"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(": 2 error(s)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("rejected"), std::string::npos) << r.err;
}

TEST(ModCommand, ValidatePrintsPackageTextsWithoutControlBytes) {
  TempDir dir;
  // The escape byte sits in a file name, which the error message repeats. The hexadecimal escape
  // in the literal ends at the bracket, as that is no hexadecimal digit.
  const kit::Files files{{"mod.json", kit::manifest_json("esc")}, {"hd/\x1b[2J.png", "x"}};
  const CliRun r = mod({"validate", kit::write_folder_mod(dir / "mods", "esc", files).string()}, dir.path());
  EXPECT_EQ(r.exit_code, 1);
  // Two expectations belong together: the raw byte is gone, and its spelled form is there, so the
  // name is still readable and was not just dropped.
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\\x1b[2J"), std::string::npos) << r.out;
}

// A package that an export into it stopped writing (its plan and temporary files in place, laid
// out as the writer leaves them): validated as the finished set, HD art check included, and every
// entry of the package stays as it was (names, kinds, modes, bytes).
TEST(ModCommand, ValidateReadsAStoppedWriteAsFinishedAndChangesNothing) {
  vlk::testing::require_tools({"convert"});
  TempDir dir;
  vlk::testing::sh("convert -size 4x4 xc:red -type Palette png:" + (dir / "a.png").string());
  const std::string picture = vlk::testing::read_text(dir / "a.png");
  // The state the package would have had if the write had run to its end; its version 2.0.0 tells
  // it apart from the 1.0.0 that is still on disk.
  const kit::Files finished{{"mod.json", kit::manifest_json("stopped", {}, "2.0.0")},
                            {"hd/2x/pictures/A.png", picture}};
  // What the interrupted write found: the older manifest and a README that the plan removes.
  const fs::path folder = kit::write_folder_mod(dir / "mods", "stopped",
                                                {{"mod.json", kit::manifest_json("stopped")}, {"README.md", "old"}});
  // The first temporary file holds the new manifest, the second the picture; the names must agree
  // with those in the plan below.
  dir.write("mods/stopped/.velkor-00000000000000a1.part", finished[0].second);
  dir.write("mods/stopped/.velkor-00000000000000a2.part", picture);
  // Worked through, the plan replaces mod.json, adds the picture and removes README.md, which
  // leaves 2 files. That is the count the validation must report, although the folder itself holds
  // five at this moment.
  dir.write("mods/stopped/.velkor-00000000000000a3.plan",
            "velkor files 1\nput\t.velkor-00000000000000a1.part\tmod.json\n"
            "create\t.velkor-00000000000000a2.part\thd/2x/pictures/A.png\nremove\tREADME.md\n");
  // Takes a snapshot of the folder, one string per entry with its path, mode and content. It is
  // called before and after the run, and the two lists are compared whole.
  const auto entries = [&] {
    std::vector<std::string> out;
    for (const auto& [path, content] : vlk::testing::tree(folder)) {
      struct stat info {};
      // The call lstat describes a link itself and not its target, and st_mode holds the kind of
      // the entry together with its permission bits.
      EXPECT_EQ(::lstat((folder / path).c_str(), &info), 0);
      out.push_back(path + " " + std::to_string(info.st_mode) + " " + content);
    }
    return out;
  };
  // Must be taken before the program runs, or a change made by the run would be in both snapshots.
  const std::vector<std::string> before = entries();

  const CliRun r = mod({"validate", folder.string()}, dir.path());
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  // The reference is the finished set written as a plain package in another folder, with no plan
  // or temporary files.
  const CliRun whole = mod({"validate", kit::write_folder_mod(dir / "ref", "stopped", finished).string()}, dir.path());
  ASSERT_EQ(whole.exit_code, 0) << whole.out << whole.err;
  const std::string tail = " (2 files, 0 dependencies, 0 settings, package hash ";
  // The two outputs differ in the folder path at their start, so only the part from the file count
  // on is carried over. It includes the package hash, which therefore has to be equal for the
  // unfinished and the finished package.
  const std::size_t at = whole.out.find(tail);
  ASSERT_NE(at, std::string::npos) << whole.out;
  EXPECT_EQ(r.out, folder.string() + ": OK, mod 'stopped' version 2.0.0" + whole.out.substr(at)) << r.out;
  EXPECT_EQ(entries(), before);
}

TEST(ModCommand, ListShowsLoadOrderExclusionsAndBadPackages) {
  TempDir dir;
  const fs::path mods = dir / "mods";
  // Folder names and mod ids differ on purpose, so the list has to take its ids from the
  // manifests. The packages b and c.zip both claim the id beta, and only one of them can load.
  kit::write_folder_mod(mods, "a", {{"mod.json", kit::manifest_json("alpha")}});
  kit::write_folder_mod(mods, "b", {{"mod.json", kit::manifest_json("beta")}});
  kit::write_zip_mod(mods, "c.zip", {{"mod.json", kit::manifest_json("beta")}});
  const CliRun shadowed = mod({"list", "--mods-dir", mods.string()}, dir.path());
  // A shadowed package is counted in the last column of the summary but is no error by itself:
  // alpha and one beta load, the other beta is shadowed, and the exit code stays 0.
  EXPECT_EQ(shadowed.exit_code, 0) << shadowed.err;
  EXPECT_TRUE(shadowed.out.starts_with("mods folder: " + mods.string() + "\n")) << shadowed.out;
  EXPECT_NE(shadowed.out.find("  1. on        alpha 1.0.0 ("), std::string::npos) << shadowed.out;
  EXPECT_NE(shadowed.out.find("     shadowed  beta 1.0.0 ("), std::string::npos) << shadowed.out;
  EXPECT_TRUE(shadowed.out.ends_with("2 loaded, 0 excluded, 1 package(s) with errors or shadowed\n")) << shadowed.out;

  // A manifest that cannot be parsed gives neither id nor version, so the list shows a question
  // mark and a dash with the path. This raises the last count from 1 to 2 and turns the exit code
  // to 1, while the other packages are listed as before.
  kit::write_folder_mod(mods, "d", {{"mod.json", "{ not json"}});
  const CliRun rejected = mod({"list", "--mods-dir", mods.string()}, dir.path());
  EXPECT_EQ(rejected.exit_code, 1);
  EXPECT_NE(rejected.out.find("     error     ? - (" + (mods / "d").string() + "): "), std::string::npos)
      << rejected.out;
  EXPECT_NE(rejected.out.find("     shadowed  beta"), std::string::npos) << rejected.out;
  EXPECT_TRUE(rejected.out.ends_with("2 loaded, 0 excluded, 2 package(s) with errors or shadowed\n")) << rejected.out;

  // Naming one mod to enable switches the others off: beta is shown as off and counts as excluded,
  // no longer as loaded.
  const CliRun enabled = mod({"list", "--mods-dir", mods.string(), "--enable", "alpha"}, dir.path());
  EXPECT_NE(enabled.out.find("  1. on        alpha"), std::string::npos) << enabled.out;
  EXPECT_NE(enabled.out.find("     off       beta 1.0.0 ("), std::string::npos) << enabled.out;
  EXPECT_NE(enabled.out.find("1 loaded, 1 excluded"), std::string::npos) << enabled.out;
}

// The list says what loads, not what a game makes of the files inside: a mod whose rule file a
// game would refuse is on like any other, with no line of its own.
TEST(ModCommand, ListLeavesRuleFilesToTheGame) {
  struct Case {
    const char* what;
    const char* file;  // null: the listed file is missing
  };
  // Four states of the same rule file, three of them unusable and one good; the expectations in
  // the loop are the same for all.
  const Case cases[] = {
      {"out of range", R"({"set":{"economy.newgame.map_divisor":40000}})"},
      {"not a whole number", R"({"set":{"economy.newgame.map_divisor":7.5}})"},
      {"missing", nullptr},
      {"applied", R"({"set":{"economy.newgame.map_divisor":7}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path mods = dir / "mods";
    // The manifest names the rule file in every case, so leaving the file out makes a package that
    // points to nothing.
    kit::Files files{{"mod.json", kit::manifest_json("lender", R"("contents":{"rules":["rules/bank.json"]})")}};
    if (c.file != nullptr) files.emplace_back("rules/bank.json", c.file);
    kit::write_folder_mod(mods, "lender", files);
    const CliRun r = mod({"list", "--mods-dir", mods.string()}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The pattern covers the whole output from first to last line, with wildcards for the path and
    // the hash, so an added warning line would fail the test.
    EXPECT_TRUE(vlk::testing::matches_pattern(r.out, "mods folder: {*}\n"
                                                     "  1. on        lender 1.0.0 ({*}) hash {*}\n"
                                                     "1 loaded, 0 excluded, 0 package(s) with errors or shadowed\n"))
        << r.out;
    EXPECT_EQ(r.err, "");
  }
}

TEST(ModCommand, RulesCatalogueAndOptions) {
  TempDir dir;
  std::set<std::string> families;
  // The plain listing has one line per family, not one per key; a set is used because many keys
  // can share a family.
  for (const auto& def : vlk::sim::RuleSet::catalogue()) families.insert(def.family);
  // Splits at newlines. A final newline adds no empty line at the end, and a last line without one
  // is still taken, since substr stops at the end of the text.
  const auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
      const std::size_t end = text.find('\n', at);
      out.push_back(text.substr(at, end - at));
      at = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
  };
  const CliRun plain = mod({"rules"}, dir.path());
  ASSERT_EQ(plain.exit_code, 0) << plain.err;
  const auto plain_lines = lines(plain.out);
  ASSERT_FALSE(plain_lines.empty());
  // The number of keys comes from the library at run time, but the catalogue version is written
  // out, so a new version has to be entered here too.
  EXPECT_EQ(plain_lines[0], "# rule catalogue version 3, " + std::to_string(vlk::sim::RuleSet::catalogue().size()) + " keys");
  const auto options_at = std::find(plain_lines.begin(), plain_lines.end(), "# rule options");
  ASSERT_NE(options_at, plain_lines.end());
  // The heading of the options follows the title line, one line per family and an empty line: with
  // 5 families it would be at index 7.
  EXPECT_EQ(static_cast<std::size_t>(options_at - plain_lines.begin()), 1 + families.size() + 1);  // and one empty line
  EXPECT_EQ(static_cast<std::size_t>(plain_lines.end() - options_at - 1), vlk::sim::option_catalogue().size());
  // The key has 20 characters and is padded to 40; the 18 spaces after it are the index column,
  // empty for a key that has no index.
  EXPECT_EQ(plain_lines[1], "economy.newgame.cash" + std::string(20, ' ') + " " + std::string(18, ' ') +
                                " i32   -2147483648..2147483647    built-in constant");
  EXPECT_TRUE(options_at[1].starts_with("fix.economy.saturating_cash                fix    deposit interest, "))
      << options_at[1];
  const CliRun md = mod({"rules", "--markdown"}, dir.path());
  ASSERT_EQ(md.exit_code, 0);
  EXPECT_TRUE(md.out.starts_with("rule catalogue version 3, ")) << md.out.substr(0, 80);
  EXPECT_NE(md.out.find("\n| Key | Index | Type | Range | Vanilla source | Meaning |\n"), std::string::npos);
  EXPECT_NE(md.out.find("\n| `economy.newgame.cash` |  | i32 | -2147483648..2147483647 | built-in constant | cash of a "
                        "new game on every map |\n"),
            std::string::npos);
  // The Markdown form carries both tables, the keys and the options, each with its own header row.
  EXPECT_NE(md.out.find("\n| Option | Kind | When on | In a running game |\n"), std::string::npos);

  // This build knows no edition of the synthetic program file: its tables cannot be read.
  dir.write("game/_.EXE", vlk::content::fixtures::synthetic_exe().bytes);
  const CliRun unknown = mod({"rules", "--exe", "game/_.EXE"}, dir.path());
  // A program file whose tables cannot be read gives exit code 3, apart from the 2 for wrong
  // arguments, and nothing is printed on standard output, not even the part that needs no tables.
  EXPECT_EQ(unknown.exit_code, 3);
  EXPECT_TRUE(unknown.out.empty());
  EXPECT_NE(unknown.err.find("mod rules: cannot read the tables of game/_.EXE: "), std::string::npos) << unknown.err;
  // A file that is no program at all takes the same path and the same exit code as a program of an
  // unknown edition.
  dir.write("notes.txt", "no program");
  const CliRun bad = mod({"rules", "--exe", "notes.txt"}, dir.path());
  EXPECT_EQ(bad.exit_code, 3);
  EXPECT_NE(bad.err.find("mod rules: cannot read the tables of notes.txt: "), std::string::npos) << bad.err;
  const CliRun extra = mod({"rules", "x"}, dir.path());
  EXPECT_EQ(extra.exit_code, 2);
  EXPECT_NE(extra.err.find("mod rules: unexpected argument (usage: mod rules [--markdown] [--exe <_.EXE>])"),
            std::string::npos);
}

// A mod whose only Lua file has a float (a warning) and, when asked, a call into a library the
// sandbox does not have (an error).
kit::Files lint_mod(bool with_error) {
  return {{"mod.json", kit::manifest_json("linted")},
          {"lib/util.lua", with_error ? "local x = 1.5\nos.exit(1)\n" : "local x = 1.5\n"}};
}

TEST(ModCommand, CheckVerdictsAndExitCodes) {
  TempDir dir;
  // One package is a zip and the other a folder, so the verdict lines are tried on both forms.
  const fs::path warned = kit::write_zip_mod(dir / "mods", "warned.zip", lint_mod(false));
  const fs::path failed = kit::write_folder_mod(dir / "mods", "failed", lint_mod(true));
  struct Case {
    fs::path path;
    std::vector<std::string> options;
    int code;
    std::string last;
  };
  // The limits 0 and 3650 are both valid day counts. Strict mode turns a lone warning into exit
  // code 1 and says so at the end of the line; where there is an error anyway, the note is left
  // out because strict mode was not what decided.
  const std::vector<Case> cases{
      {warned, {}, 0, ": OK, 0 error(s), 1 warning(s)\n"},
      {warned, {"--days", "0"}, 0, ": OK, 0 error(s), 1 warning(s)\n"},
      {warned, {"--days", "3650"}, 0, ": OK, 0 error(s), 1 warning(s)\n"},
      {warned, {"--strict"}, 1, ": FAILED, 0 error(s), 1 warning(s) (--strict)\n"},
      {failed, {}, 1, ": FAILED, 1 error(s), 1 warning(s)\n"},
      {failed, {"--strict"}, 1, ": FAILED, 1 error(s), 1 warning(s)\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"check", c.path.string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const CliRun r = mod(args, dir.path());
    EXPECT_EQ(r.exit_code, c.code) << r.out << r.err;
    // The start and the end of the report are compared with the path as it was given, so the first
    // line names the package and the last one is the verdict.
    EXPECT_TRUE(r.out.starts_with("mod check 'linted' 1.0.0 (" + c.path.string() + ")\n  info    package: 2 file(s), "))
        << r.out;
    EXPECT_TRUE(r.out.ends_with("\n" + c.path.string() + c.last)) << r.out;
  }
  // Warnings come before errors, whatever order they were found in.
  const CliRun r = mod({"check", failed.string()}, dir.path());
  const std::size_t warning = r.out.find("\nwarning lint         lib/util.lua:1: ");
  const std::size_t error = r.out.find("\nerror   lint         lib/util.lua:2: ");
  ASSERT_NE(warning, std::string::npos) << r.out;
  ASSERT_NE(error, std::string::npos) << r.out;
  // Compares positions in the printed text; both searches were asserted before, as a missing line
  // would give npos and make the comparison meaningless.
  EXPECT_LT(warning, error);
  EXPECT_NE(r.out.find("\n  info    lint: 1 Lua file(s)\n"), std::string::npos) << r.out;
}

// A day's event that fans out 16 ways three levels deep: more events in one round than the cap
// takes, so the rest is dropped; the check counts a warning for it instead of passing quietly.
TEST(ModCommand, CheckWarnsOfEventsDroppedAtTheCap) {
  TempDir dir;
  // The day's event calls fan(1), which emits 16 events; each of them calls fan(2) for 256 in all,
  // and each of those fan(3) for 4096. At level 3 the condition is false and the chain ends.
  const std::string fan =
      "local function fan(level) for _ = 1, 16 do vlk.events.emit('flood.wide', level) end end\n"
      "vlk.on('time.day', function() fan(1) end)\n"
      "vlk.on('flood.wide', function(ev) if ev.data[1] < 3 then fan(ev.data[1] + 1) end end)\n";
  const kit::Files files{
      {"mod.json", kit::manifest_json("flood", R"("api":"1.0","contents":{"scripts":{"sim":"scripts/main.lua"}})")},
      {"scripts/main.lua", fan}};
  const fs::path path = kit::write_folder_mod(dir / "mods", "flood", files);
  // Two days are run so that the count has to add up over rounds: 1 + 16 + 256 + 4096 is 4369,
  // less 4096 leaves 273 a day, and twice that is the 546 in the message.
  const CliRun r = mod({"check", path.string(), "--days", "2"}, dir.path());
  // The dropped events are only a warning, so without strict mode the mod still passes.
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  // Each day: the day's event and 16 + 256 + 4096 emitted, 273 of them past the 4096.
  EXPECT_NE(r.out.find("\nwarning determinism  scripts/main.lua: 546 event(s) dropped during the run: a tick's events "
                       "with all they emitted came to more than 4096 in one round (see the log)\n"),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(r.out.ends_with("\n" + path.string() + ": OK, 0 error(s), 1 warning(s)\n")) << r.out;
}

TEST(ModCommand, CheckPrintsScriptErrorsWithoutControlBytes) {
  TempDir dir;
  // In Lua, \27 and \7 are decimal escapes, so the script raises an error text with a real escape
  // byte and a bell. The double backslashes keep the C++ compiler from reading them first.
  const kit::Files files{
      {"mod.json", kit::manifest_json("esc", R"("api":"1.0","contents":{"scripts":{"sim":"main.lua"}})")},
      {"main.lua", "local function f() error(\"\\27[2J\\7\") end\nf()\n"}};
  const fs::path path = kit::write_zip_mod(dir / "mods", "esc.zip", files);
  const CliRun r = mod({"check", path.string()}, dir.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
  // Lua indents the frames of a traceback with tabs, so a tab in the output would show that the
  // traceback went past the escaping.
  EXPECT_EQ(r.out.find('\t'), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("error   scripts      main.lua: the sim script cannot start: error: main.lua:1: \\x1b[2J\\x07\n"),
            std::string::npos)
      << r.out;
  // The traceback keeps one line per frame, each indented under the finding.
  const std::string pad(21, ' ');
  // Line breaks of the traceback are kept as breaks, while the tab after them is spelled out as
  // \x09.
  EXPECT_NE(r.out.find("\n" + pad + "stack traceback:\n" + pad + "\\x09"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("main.lua:1: in local 'f'\n" + pad), std::string::npos) << r.out;

  // The same kind of name as in the validate test, now through the check command, where package
  // errors are printed in the layout of findings.
  const kit::Files named{{"mod.json", kit::manifest_json("esc")}, {"hd/\x1b[2J.png", "x"}};
  const CliRun package = mod({"check", kit::write_folder_mod(dir / "mods", "named", named).string()}, dir.path());
  EXPECT_EQ(package.exit_code, 1);
  EXPECT_EQ(package.out.find('\x1b'), std::string::npos) << package.out;
  EXPECT_NE(package.out.find("\nerror   package      hd/\\x1b[2J.png: "), std::string::npos) << package.out;
}

}  // namespace

namespace {

// What is named like a zip package but is no file to read (a FIFO, a link to a device or to
// nothing) is listed as a package with errors, with what it is, never skipped without a word
// or opened (which could wait for ever).
TEST(ModCommand, ListNamesZipNamesThatAreNoRegularFiles) {
  TempDir dir;
  const fs::path mods = dir / "mods";
  // A good package stands beside the three odd ones, to show that they do not keep it from
  // loading.
  kit::write_folder_mod(mods, "a", {{"mod.json", kit::manifest_json("alpha")}});
  // Opening a FIFO for reading waits until something opens it for writing, and nothing here does,
  // so a program that opened it would hang the test.
  ASSERT_EQ(::mkfifo((mods / "pipe.zip").c_str(), 0600), 0);
  // Reading /dev/zero never reaches an end, so this link has to be recognised by the kind of its
  // target and not by its contents.
  fs::create_symlink("/dev/zero", mods / "zero.zip");
  // The link target does not exist, and the upper-case extension shows that a zip name is
  // recognised whatever its case.
  fs::create_symlink("gone", mods / "gone.ZIP");
  const CliRun list = mod({"list", "--mods-dir", mods.string()}, dir.path());
  EXPECT_EQ(list.exit_code, 1);
  // The path is printed under the link's own name, and the reason tells a link to a device from a
  // link to nothing.
  for (const auto& [name, reason] : std::vector<std::pair<std::string, std::string>>{
           {"pipe.zip", "a FIFO, not a regular file"},
           {"zero.zip", "a symbolic link to a device, not a regular file"},
           {"gone.ZIP", "a symbolic link to nothing"}}) {
    EXPECT_NE(list.out.find("     error     ? - (" + (mods / name).string() + "): " + reason + "\n"), std::string::npos)
        << list.out;
  }
  // The three entries count as packages with errors, which also explains the exit code 1, while
  // alpha is loaded.
  EXPECT_TRUE(list.out.ends_with("1 loaded, 0 excluded, 3 package(s) with errors or shadowed\n")) << list.out;
}

}  // namespace
