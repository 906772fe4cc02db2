// velkor-cli map validate, rules, edit, export and dosbox, run as the real program on map folders
// that `map edit --blank` writes and on packages of the mods test kit.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/editor/rules.hpp>
#include <vlk/save/save_set.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

#include "cli_run.hpp"
#include "mod_kit.hpp"

namespace {

namespace fs = std::filesystem;
using vlk::testing::shell_quote;
using vlk::testing::TempDir;
using vlk_cli_test::CliRun;

CliRun map(const std::vector<std::string>& args, const fs::path& cwd) {
  std::vector<std::string> words{"map"};
  words.insert(words.end(), args.begin(), args.end());
  return vlk_cli_test::run_cli(words, cwd);
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A blank map written by `map edit --blank` as `folder` below the test folder.
void blank_folder(const TempDir& dir, const std::string& folder, const std::string& profile = "1",
                  const std::string& name = "CLEAN") {
  dir.write("empty.jsonl", "");
  const CliRun run = map({"edit", "--blank", "--profile", profile, "--name", name, "--script", "empty.jsonl", "--out",
                          folder, "--force"},
                         dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
}

// The files of a package map below maps/<folder>/ taken from a map folder.
void add_map(vlk::mods::kit::Files& files, const fs::path& map_folder, const std::string& folder) {
  for (std::size_t i = 0; i < vlk::save::kMapFileCount; ++i) {
    const std::string name(vlk::save::kSpecs[i].name);
    files.emplace_back("maps/" + folder + "/" + name, vlk::testing::read_text(map_folder / name));
  }
  files.emplace_back("maps/" + folder + "/map.json", R"({"name":{"en":"P"},"scenario":1})");
}

TEST(MapValidateCommand, CountsFindingsCellsAndQuietInfos) {
  const TempDir dir;
  blank_folder(dir, "clean");
  CliRun run = map({"validate", "clean"}, dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "clean: 0 errors, 0 warnings, 0 info\n");

  // A warning at cell (0, 0) and an info without a cell.
  blank_folder(dir, "warn");
  vlk::testing::sh("printf '\\001' | dd of=" + shell_quote((dir / "warn" / "MA.DAT").string()) +
                   " bs=1 seek=0 conv=notrunc 2>/dev/null");
  const std::string sidecar = (dir / "warn" / "VELKOR.JSON").string();
  vlk::testing::sh("jq '.map.remake_only = {\"start_cash\": 1000}' " + shell_quote(sidecar) + " > " +
                   shell_quote(sidecar + ".new") + " && mv " + shell_quote(sidecar + ".new") + " " +
                   shell_quote(sidecar));
  run = map({"validate", "warn"}, dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out,
            "warning: warn [B-MA-NO-TOWER] (0, 0): MA 0x01 on a cell without a tower sprite\n"
            "info: warn [R-REMAKE-OPTIONS]: map.json sets remake_only options\n"
            "warn: 0 errors, 1 warnings, 1 info\n");
  run = map({"validate", "warn", "--quiet"}, dir.path());
  EXPECT_EQ(run.out,
            "warning: warn [B-MA-NO-TOWER] (0, 0): MA 0x01 on a cell without a tower sprite\n"
            "warn: 0 errors, 1 warnings, 1 info\n");

  // A missing map file: the folder's findings and the count of its errors.
  blank_folder(dir, "broken");
  fs::remove(dir / "broken" / "DC.DAT");
  run = map({"validate", "broken"}, dir.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.out.starts_with("error: broken [F-FOLDER-FILES]: ")) << run.out;
  EXPECT_TRUE(run.out.ends_with("broken: the folder cannot be loaded: 1 errors\n")) << run.out;
}

TEST(MapValidateCommand, DaysAndUsage) {
  const TempDir dir;
  blank_folder(dir, "clean");
  const std::string days = "map validate: --days takes 1..3650 and needs --exe (the transport tables) (usage: ";
  for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
           {"--days", "0", "--exe", "x"},
           {"--days", "3651", "--exe", "x"},
           {"--days", "12x", "--exe", "x"},
           {"--days", "+5", "--exe", "x"},
           {"--days", "10"}}) {
    std::vector<std::string> args{"validate", "clean"};
    args.insert(args.end(), words.begin(), words.end());
    const CliRun run = map(args, dir.path());
    EXPECT_EQ(run.exit_code, 2) << words[1];
    EXPECT_TRUE(has(run.err, days)) << run.err;
  }
  // 3650 days are accepted; the missing program file ends the command next.
  const CliRun accepted = map({"validate", "clean", "--days", "3650", "--exe", "nowhere/_.EXE"}, dir.path());
  EXPECT_EQ(accepted.exit_code, 3);
  EXPECT_TRUE(has(accepted.err, "map validate: cannot read the tables of nowhere/_.EXE: ")) << accepted.err;
  const CliRun two = map({"validate", "clean", "other"}, dir.path());
  EXPECT_EQ(two.exit_code, 2);
  EXPECT_TRUE(has(two.err, "map validate: expected one folder or package (usage: map validate <folder|package>"));
}

TEST(MapValidateCommand, PackagesStopAtTheFirstMapThatDoesNotOpen) {
  const TempDir dir;
  blank_folder(dir, "clean");
  vlk::mods::kit::Files files = {{"mod.json", vlk::mods::kit::manifest_json("three")}};
  add_map(files, dir / "clean", "a");
  add_map(files, dir / "clean", "b");
  files.pop_back();  // b without its map.json, so that it is no map ...
  files.pop_back();  // ... and without AV.DAT
  files.emplace_back("maps/b/map.json", R"({"name":{"en":"B"}})");
  add_map(files, dir / "clean", "c");
  const fs::path pack = vlk::mods::kit::write_zip_mod(dir.path(), "three.zip", files);
  CliRun run = map({"validate", "three.zip"}, dir.path());
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_EQ(run.out, "three.zip maps/a: 0 errors, 0 warnings, 0 info\n");
  EXPECT_TRUE(has(run.err, "map validate: three.zip maps/b cannot be opened: ")) << run.err;
  EXPECT_FALSE(has(run.err + run.out, "maps/c"));

  run = map({"validate", "three.zip", "--folder", "C"}, dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "three.zip maps/C: 0 errors, 0 warnings, 0 info\n");
  run = map({"validate", "three.zip", "--folder", "d"}, dir.path());
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_TRUE(has(run.err, "map validate: three.zip maps/d cannot be opened: ")) << run.err;
}

TEST(MapRulesCommand, PrintsTheCatalogueAndTakesNoWords) {
  const TempDir dir;
  const CliRun run = map({"rules"}, dir.path());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, vlk::editor::rules_markdown());
  const CliRun extra = map({"rules", "x"}, dir.path());
  EXPECT_EQ(extra.exit_code, 2);
  EXPECT_EQ(extra.out, "");
  EXPECT_TRUE(has(extra.err, "map rules: no arguments expected"));
}

// A name given with small letters is stored as the game's name input stores it, in capitals (an
// umlaut as the code page's code), and every command reads it alike.
TEST(MapEditCommand, LowerCaseNameReadsAlikeInEveryCommand) {
  const TempDir dir;
  blank_folder(dir, "dom", "1", "Dom h\u00F6he");
  const std::string name = "'DOM H\u00D6HE'";
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
      {{"map", "info", "dom"}, "dom: name " + name + ", date "},
      {{"save", "info", "dom"}, "  map: scenario 1, name " + name + ", date "},
      {{"map", "export", "dom", "--as", "map", "--out", "MAP01"}, name + " written as map folder MAP01"},
  };
  for (const auto& [words, line] : cases) {
    const CliRun run = vlk_cli_test::run_cli(words, dir.path());
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(has(run.out, line)) << run.out;
  }
  // A letter the game's font cannot show is refused, and the name stays.
  dir.write("cafe.jsonl", "{\"cmd\":\"set_map_name\",\"name\":\"Caf\u00e9\"}\n");
  const CliRun refused = map({"edit", "dom", "--script", "cafe.jsonl", "--out", "dom", "--force"}, dir.path());
  EXPECT_EQ(refused.exit_code, 1) << refused.err;
  EXPECT_TRUE(has(refused.out,
                  "set_map_name \"Caf\u00e9\": at most 16 characters that the game's font can show "
                  "(it has no '\u00e9')"))
      << refused.out;
  EXPECT_TRUE(has(map({"info", "dom"}, dir.path()).out, "dom: name " + name)) << "the name stays";
}

TEST(MapEditCommand, SkippedLinesLineNumbersAndObjects) {
  const TempDir dir;
  dir.write("quiet.jsonl", "# only comments\r\n\r\n \t \n  # {\"cmd\":\"set_height\"}\r\n");
  CliRun run = map({"edit", "--blank", "--script", "quiet.jsonl", "--out", "quiet"}, dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const std::vector<std::string> lines = {"0 line(s) applied, 0 refused\n", "map 'NEW MAP': 0 station(s)", "saved quiet\n"};
  for (const std::string& line : lines) EXPECT_TRUE(has(run.out, line)) << run.out;
  EXPECT_TRUE(fs::exists(dir / "quiet" / "AV.DAT"));

  dir.write("named.jsonl", "# one\n# two\n   {\"cmd\":\"set_map_name\",\"name\":\"RENAMED\"}\r\n");
  run = map({"edit", "quiet", "--script", "named.jsonl", "--out", "named"}, dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(has(run.out, "1 line(s) applied, 0 refused\nmap 'RENAMED': ")) << run.out;

  for (const char* bad : {"[1, 2]", "7"}) {
    dir.write("bad.jsonl", std::string("# one\n\n") + bad + "\n");
    run = map({"edit", "quiet", "--script", "bad.jsonl", "--out", "bad"}, dir.path());
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_TRUE(has(run.err, "map edit: bad.jsonl line 3: a line must be one JSON object")) << run.err;
    EXPECT_FALSE(fs::exists(dir / "bad"));
  }
}

TEST(MapEditCommand, ToolLineMessages) {
  const TempDir dir;
  blank_folder(dir, "m");
  struct Case {
    const char* line;
    const char* message;
  };
  const std::vector<Case> cases = {
      {R"({"tool":"rail","from":[1,1],"to":[5,1]})", R"(tool rail needs "from": [x, y], "to": [x, y] and "level")"},
      {R"({"tool":"rail","from":[1,1,1],"to":[5,1],"level":3})",
       R"(tool rail needs "from": [x, y], "to": [x, y] and "level")"},
      {R"({"tool":"station","at":[1,1,1],"level":3})", R"(tool station needs "at": [x, y])"},
      {R"({"tool":"place","at":[1,1]})", R"(tool place needs "slot")"},
      {R"({"tool":"station","at":[1,1]})", R"(tool station needs "level")"},
      {R"({"tool":"stage","at":[1,1],"level":3})", "tool stage: no station at (1, 1) level 3"},
      {R"({"tool":"crane"})", R"(tool crane needs "at": [x, y])"},
      {R"({"tool":"crane","at":[1,1]})", R"(tool crane needs "level")"},
      {R"({"tool":"crane","at":[1,1],"level":2})", "unknown tool 'crane'"},
      {R"({"tool":5})", R"(expected "cmd" or "tool")"},
      {R"({"cmd":"no_such"})", "unknown command 'no_such'"},
      // A "cmd" line is the command's JSON form alone: a "tool" beside it is an unknown field.
      {R"({"tool":"raw","cmd":"set_map_name","name":"X"})", "set_map_name: unknown field 'tool'"},
  };
  for (const Case& c : cases) {
    dir.write("t.jsonl", std::string(c.line) + "\n");
    const CliRun run = map({"edit", "m", "--script", "t.jsonl", "--out", "out"}, dir.path());
    EXPECT_EQ(run.exit_code, 3) << c.line;
    EXPECT_TRUE(has(run.err, std::string("map edit: t.jsonl line 1: ") + c.message)) << run.err;
  }

  // Defaults of the tools: a slope is a rail slope of variant 1, a level 1.5 reads 0, a vehicle
  // goes to the level the editor would pick.
  dir.write("defaults.jsonl",
            "{\"tool\":\"slope\",\"at\":[10,10],\"level\":3}\n"
            "{\"tool\":\"station\",\"at\":[10,10],\"level\":1.5}\n"
            "{\"tool\":\"place\",\"at\":[10,10],\"slot\":0}\n");
  const CliRun run = map({"edit", "m", "--script", "defaults.jsonl", "--out", "out", "--keep-going"}, dir.path());
  EXPECT_TRUE(has(run.out, "line 1: track_slope road=0 variant=1 remove=0 x=10 ys=4 view_level=3 connect=0 refused"))
      << run.out;
  EXPECT_TRUE(has(run.out, "line 2: station_tool bus=0 type=0 remove=0 x=10 ys=10 view_level=0 rails=0 refused"))
      << run.out;
  EXPECT_TRUE(has(run.out, "line 3: vehicle_place slot=0 x=10 y=10 level=3 refused")) << run.out;
}

TEST(MapEditCommand, DragsWithoutTheProgramFileNameExeOnce) {
  const TempDir dir;
  blank_folder(dir, "m");
  dir.write("drags.jsonl",
            "{\"tool\":\"rail\",\"from\":[10,10],\"to\":[14,10],\"level\":3}\n"
            "{\"tool\":\"road\",\"from\":[20,20],\"to\":[20,26],\"level\":3}\n");
  const CliRun run = map({"edit", "m", "--script", "drags.jsonl", "--out", "out", "--keep-going"}, dir.path());
  EXPECT_EQ(run.exit_code, 1);
  const std::string note =
      "note: track drags take their direction from the program file's tables; name it with "
      "--exe <_.EXE>\n";
  ASSERT_TRUE(has(run.out, note)) << run.out;
  EXPECT_EQ(run.out.find(note), run.out.rfind(note)) << "once per script: " << run.out;
  for (const char* line : {"line 1: ", "line 2: "}) {
    const std::size_t at = run.out.find(line);
    ASSERT_NE(at, std::string::npos) << run.out;
    EXPECT_TRUE(has(run.out.substr(at, run.out.find('\n', at) - at),
                    "refused (invalid_argument): a drag has no direction without the program file's tables (--exe)"))
        << run.out;
  }
  EXPECT_FALSE(has(run.out, "0x")) << run.out;
  EXPECT_TRUE(has(run.out, "0 line(s) applied, 2 refused\n")) << run.out;
}

TEST(MapEditCommand, StrictnessKeepGoingAndUsage) {
  const TempDir dir;
  blank_folder(dir, "m");
  // A raw track sprite needs "format only" in the editor's tools; a "cmd" line is never asked,
  // whatever the strictness.
  dir.write("cmd.jsonl", "{\"cmd\":\"set_track_sprite\",\"x\":5,\"y\":5,\"level\":3,\"sprite\":65}\n");
  CliRun run = map({"edit", "m", "--script", "cmd.jsonl", "--out", "a"}, dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_TRUE(has(run.out, "1 line(s) applied, 0 refused\n")) << run.out;
  run = map({"edit", "m", "--script", "cmd.jsonl", "--out", "b", "--strictness", "format_only"}, dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;

  dir.write("two.jsonl", "{\"cmd\":\"set_height\",\"x\":1,\"y\":1,\"height\":99}\n"
                         "{\"cmd\":\"set_map_name\",\"name\":\"KEPT\"}\n"
                         "{\"cmd\":\"set_economy_index\",\"value\":1}\n");
  run = map({"edit", "m", "--script", "two.jsonl", "--out", "c", "--keep-going"}, dir.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(has(run.out, "line 1: set_height x=1 y=1 height=99 refused (invalid_argument): ")) << run.out;
  EXPECT_TRUE(has(run.out, "line 3: set_economy_index value=1 refused (invalid_argument): ")) << run.out;
  EXPECT_TRUE(has(run.out, "1 line(s) applied, 2 refused\nmap 'KEPT': ")) << run.out;
  EXPECT_TRUE(has(run.out, "saved c\n")) << run.out;

  run = map({"edit", "m", "--blank", "--script", "two.jsonl", "--out", "d"}, dir.path());
  EXPECT_EQ(run.exit_code, 2);
  for (const char* profile : {"0", "11", "-4294967295", "4294967297", "x"}) {
    run = map({"edit", "--blank", "--profile", profile, "--script", "two.jsonl", "--out", "d"}, dir.path());
    EXPECT_EQ(run.exit_code, 3) << profile;
  }
  EXPECT_FALSE(fs::exists(dir / "d"));
  // An existing --out is refused before the script is looked at.
  run = map({"edit", "m", "--script", "missing.jsonl", "--out", "c"}, dir.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(has(run.err, "map edit: c exists (--force overwrites it)")) << run.err;
  run = map({"edit", "m", "--script", "two.jsonl", "--out", "e", "--strictness", "loose"}, dir.path());
  EXPECT_EQ(run.exit_code, 2);
}

// A script that is no regular file (a folder, a device) or cannot be opened fails with its reason
// and writes no map; none is read as an empty script.
TEST(MapEditCommand, ScriptThatIsNoReadableFileFailsWithItsReason) {
  const TempDir dir;
  fs::create_directories(dir / "folder");
  struct Case {
    std::string script;
    std::string reason;
  };
  const std::vector<Case> cases{{"folder", "a folder, not a regular file"},
                                {"/dev/zero", "a device, not a regular file"},
                                {"missing.jsonl", "missing"}};
  for (const Case& c : cases) {
    const CliRun run = map({"edit", "--blank", "--script", c.script, "--out", "o"}, dir.path());
    EXPECT_EQ(run.exit_code, 3) << c.script << run.out << run.err;
    EXPECT_TRUE(has(run.err, "map edit: cannot read the script " + c.script + ": " + c.reason)) << run.err;
    EXPECT_FALSE(has(run.out, "applied")) << run.out;
    EXPECT_FALSE(fs::exists(dir / "o")) << c.script;
  }
}

// A member named twice in a script line is refused with the line and the member; no map is
// written.
TEST(MapEditCommand, RepeatedMemberInALineIsRefused) {
  const TempDir dir;
  dir.write("twice.jsonl", "# names\n{\"cmd\":\"set_map_name\",\"name\":\"A\",\"name\":\"B\"}\n");
  const CliRun run = map({"edit", "--blank", "--script", "twice.jsonl", "--out", "o"}, dir.path());
  EXPECT_EQ(run.exit_code, 3) << run.out << run.err;
  EXPECT_TRUE(has(run.err, "map edit: twice.jsonl line 2: JSON 1:34: member \"name\" is repeated")) << run.err;
  EXPECT_FALSE(fs::exists(dir / "o"));
}

TEST(MapExportCommand, TargetsAndNames) {
  vlk::testing::require_tools({"python3", "jq"});
  const TempDir dir;
  blank_folder(dir, "src", "7", "EXPORTED");
  CliRun run = map({"export", "src", "--as", "Map"}, dir.path());
  EXPECT_EQ(run.exit_code, 2);
  run = map({"export", "src", "--as", "map"}, dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(fs::exists(dir / "MAP07" / "AV.DAT"));
  run = map({"export", "src", "--as", "save"}, dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(fs::exists(dir / "SAV01" / "CI.DAT"));
  // A folder that is no slot: the note, then the message; still done.
  run = map({"export", "src", "--as", "map", "--out", "mine"}, dir.path());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(run.out.starts_with("note: the original finds maps only as MAP01..MAP10; ")) << run.out;

  run = map({"export", "src", "--as", "package"}, dir.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "mod package refused: set an author and a license (map info, or CLI --author/--license)\n");
  const std::vector<std::string> who = {"--author", "Ann", "--license", "MIT"};
  const auto package = [&](std::vector<std::string> words) {
    words.insert(words.begin(), {"export", "src", "--as", "package"});
    words.insert(words.end(), who.begin(), who.end());
    return map(words, dir.path());
  };
  EXPECT_EQ(package({"--out", "pack", "--zip"}).exit_code, 0);
  EXPECT_TRUE(fs::is_regular_file(dir / "pack.zip"));
  EXPECT_EQ(package({"--out", "plain.zip"}).exit_code, 0);
  EXPECT_TRUE(fs::is_regular_file(dir / "plain.zip"));
  EXPECT_EQ(package({"--out", "pack.ZIP", "--zip"}).exit_code, 0);
  EXPECT_TRUE(fs::is_regular_file(dir / "pack.ZIP.zip"));
  EXPECT_EQ(package({"--out", "folder"}).exit_code, 0);
  EXPECT_TRUE(fs::is_regular_file(dir / "folder" / "mod.json"));

  const std::string zip = shell_quote((dir / "pack.zip").string());
  EXPECT_EQ(vlk::testing::sh("python3 -c 'import sys, zipfile; n = zipfile.ZipFile(sys.argv[1]).namelist(); "
                             "print(n[0], sorted({p.rsplit(\"/\", 1)[0] + \"/\" for p in n[1:]}))' " + zip),
            "mod.json ['maps/exported/']\n");
  EXPECT_EQ(vlk::testing::sh("jq -r .version " + shell_quote((dir / "folder" / "mod.json").string())), "1.0.0\n");

  // A map of a package is exported again; --folder picks it.
  run = map({"export", "pack.zip", "--as", "map", "--out", "again", "--folder", "EXPORTED"}, dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  run = map({"export", "pack.zip", "--as", "map", "--folder", "nothing"}, dir.path());
  EXPECT_EQ(run.exit_code, 3);

  run = map({"export", "missing", "--as", "map", "--exe", "nowhere/_.EXE"}, dir.path());
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_TRUE(has(run.err, "map export: cannot read the tables of nowhere/_.EXE: ")) << run.err;
}

// What a player finds after an export with --force into a folder of theirs: the files the export
// writes replace theirs, every other file and folder stays (notes, a README, another maps folder,
// a slot's extra file, a link of theirs); a package is never written into a folder that is no
// package, one whose mod.json is no manifest among them. A refusal exits 1 with the folder and the
// entry named and the folder as it was.
TEST(MapExportCommand, ForceKeepsThePlayersFilesAndNeverPackagesAFolderOfTheirs) {
  const TempDir dir;
  blank_folder(dir, "src", "3", "KEPT");
  fs::create_directories(dir / "c" / "KALOMBRA" / "T6");
  const std::vector<std::string> who = {"--author", "Ann", "--license", "MIT"};
  const auto package = [&](const std::string& out, const std::string& folder, bool force) {
    std::vector<std::string> words{"export", "src", "--as", "package", "--out", out, "--folder", folder};
    words.insert(words.end(), who.begin(), who.end());
    if (force) words.push_back("--force");
    return words;
  };
  const auto done = [&](const std::vector<std::string>& words) {
    const CliRun run = map(words, dir.path());
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  };
  const std::vector<std::string> map_mine = {"export", "src", "--as", "map", "--out", "mine", "--force"};
  const std::vector<std::string> dosbox = {"dosbox", "src", "--drive-c", "c", "--slot", "3", "--force"};
  struct Case {
    std::string what;
    std::function<void()> lay;
    std::vector<std::string> words;
    std::string folder;             // the target below the test folder
    std::string refusal;            // the line printed, empty when written
    std::vector<std::string> kept;  // files of the player's that stay, below the target
  };
  const std::vector<Case> cases = {
      {"map over an earlier export with notes",
       [&] {
         done({"export", "src", "--as", "map", "--out", "mine"});
         dir.write("mine/notes.txt", "mine");
       },
       map_mine,
       "mine",
       "",
       {"notes.txt"}},
      {"package over an earlier one with a README and under another maps folder",
       [&] {
         done(package("pack", "a", false));
         dir.write("pack/README.md", "mine");
       },
       package("pack", "b", true),
       "pack",
       "",
       {"README.md", "maps/a/AV.DAT", "maps/a/map.json"}},
      {"package over a hand-made package",
       [&] {
         dir.write("hand/mod.json", "{\"id\": \"hand\"}");
         dir.write("hand/maps/mine/AV.DAT", vlk::testing::read_text(dir / "src" / "AV.DAT"));
         dir.write("hand/maps/mine/notes.txt", "mine");
       },
       package("hand", "b", true),
       "hand",
       "mod package refused: hand holds a mod.json that is no package manifest (/manifest: required property is "
       "missing): a package is written only into an empty folder or over a package; choose another folder",
       {}},
      {"dosbox over an earlier copy with an extra file",
       [&] {
         done({"dosbox", "src", "--drive-c", "c", "--slot", "3"});
         dir.write("c/KALOMBRA/T6/MAP03/EXTRA.TXT", "mine");
       },
       dosbox,
       "c/KALOMBRA/T6/MAP03",
       "",
       {"EXTRA.TXT"}},
      {"package into a folder of the player's",
       [&] {
         dir.write("private/notes.txt", "mine");
         dir.write("private/private/secret.txt", "mine");
       },
       package("private", "b", true),
       "private",
       "mod package refused: private holds notes.txt and no mod.json: a package is written only into an empty "
       "folder or over a package; choose another folder",
       {}},
      {"map into a folder holding a link",
       [&] {
         dir.write("linked/notes.txt", "mine");
         fs::create_symlink(dir / "src", dir / "linked" / "elsewhere");
       },
       {"export", "src", "--as", "map", "--out", "linked", "--force"},
       "linked",
       "",
       {"notes.txt", "elsewhere"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.lay();
    const auto before = vlk::testing::tree(dir / c.folder);
    const auto source = vlk::testing::tree(dir / "src");
    const CliRun run = map(c.words, dir.path());
    EXPECT_EQ(vlk::testing::tree(dir / "src"), source);
    if (!c.refusal.empty()) {
      EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
      EXPECT_EQ(run.out, c.refusal + "\n");
      EXPECT_EQ(vlk::testing::tree(dir / c.folder), before);
      continue;
    }
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    const auto after = vlk::testing::tree(dir / c.folder);
    for (const std::string& file : c.kept) {
      ASSERT_TRUE(after.contains(file)) << file;
      EXPECT_EQ(after.at(file), before.at(file)) << file;
    }
  }
  EXPECT_TRUE(fs::is_regular_file(dir / "pack" / "maps" / "b" / "AV.DAT"));
  EXPECT_FALSE(fs::exists(dir / "hand" / "maps" / "b"));
  EXPECT_TRUE(fs::is_regular_file(dir / "linked" / "AV.DAT"));
}

// Maps the editor wrote into folders whose names begin with "sav" stay maps: the marker "MAP"
// or, without it, the sidecar's map section says so.
TEST(MapValidateCommand, EditorMapInAFolderNamedLikeASaveIsAMap) {
  const TempDir dir;
  for (const auto& [folder, name, marker] : std::vector<std::tuple<std::string, std::string, bool>>{
           {"savanne", "SAVANNE", true}, {"savoy", "SAVOY", false}}) {
    blank_folder(dir, folder, "1", name);
    if (!marker) fs::remove(dir / folder / "MAP");
    ASSERT_EQ(fs::exists(dir / folder / "MAP"), marker);
    const CliRun run = map({"validate", folder}, dir.path());
    EXPECT_EQ(run.exit_code, 0) << folder << ": " << run.err;
    EXPECT_EQ(run.out, folder + ": 0 errors, 0 warnings, 0 info\n");
  }
}

TEST(MapExportCommand, PackageThatWouldNotBeValidLeavesNoFile) {
  const TempDir dir;
  blank_folder(dir, "src", "2", "PACKED");
  for (const char* out : {"pack2.zip", "pack2"}) {
    const CliRun run =
        map({"export", "src", "--as", "package", "--id", "my.map", "--author", "Ann", "--license", "MIT", "--out", out},
            dir.path());
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_TRUE(has(run.out, std::string("mod package refused: ") + out + " would not be a valid mod package: "))
        << run.out;
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / out))) << out;
  }
  std::vector<std::string> left;
  for (const fs::directory_entry& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"empty.jsonl", "src"}));
}

// A file-size limit (ulimit -f) below the size of the map files, with the signal it raises left
// as it is: each write fails with the system's reason through the command's error path instead
// of killing the tool, and neither the target nor a hidden staging folder is left.
TEST(MapExportCommand, FileSizeLimitFailsTheWriteAndLeavesNoStaging) {
  std::signal(SIGXFSZ, SIG_DFL);
  const TempDir dir;
  blank_folder(dir, "src", "3");
  fs::create_directories(dir / "c" / "KALOMBRA" / "T6");
  struct Case {
    std::vector<std::string> words;
    fs::path target;
  };
  const std::vector<Case> cases{
      {{"export", "src", "--as", "map", "--out", "MAP03"}, dir / "MAP03"},
      {{"export", "src", "--as", "save", "--out", "SAV02"}, dir / "SAV02"},
      {{"dosbox", "src", "--drive-c", "c", "--slot", "3"}, dir / "c" / "KALOMBRA" / "T6" / "MAP03"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.front() + " " + c.target.filename().string());
    std::vector<std::string> words{"map"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    const CliRun run = vlk_cli_test::run_cli(words, dir.path(), {}, {}, 8);
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_TRUE(has(run.out + run.err, "File too large")) << run.out << run.err;
    EXPECT_FALSE(fs::exists(fs::symlink_status(c.target)));
    for (const fs::directory_entry& e : fs::directory_iterator(c.target.parent_path())) {
      EXPECT_NE(e.path().filename().string().front(), '.') << e.path();
    }
  }
}

// The copy into a DOSBox slot checks the map as validate and the map export do: a map with a
// validator error is refused by all three, and nothing reaches the slot.
TEST(MapDosboxCommand, RefusesWhatValidateAndTheMapExportRefuse) {
  const TempDir dir;
  blank_folder(dir, "clean", "3");
  blank_folder(dir, "zoomless", "3");
  // The zoom of the first map window 0, which stops the DOS game at its first map draw.
  vlk::testing::sh("printf '\\000\\000' | dd of=" + shell_quote((dir / "zoomless" / "AV.DAT").string()) +
                   " bs=1 seek=84 conv=notrunc 2>/dev/null");
  fs::create_directories(dir / "c" / "KALOMBRA" / "T6");
  const std::string blocked = "[F-AV-ZOOM]: zoom of map window 0 is 0 (1 or 2)";
  struct Case {
    std::vector<std::string> words;
    int exit_code;
    std::string line;   // a line the output holds
    fs::path target;    // written only when the command succeeds
  };
  const std::vector<Case> cases{
      {{"validate", "clean"}, 0, "clean: 0 errors, ", {}},
      {{"export", "clean", "--as", "map", "--out", "MAP03"}, 0, "'CLEAN' written as map folder MAP03", dir / "MAP03"},
      {{"dosbox", "clean", "--drive-c", "c", "--slot", "3"}, 0, "copied clean into the DOSBox slot",
       dir / "c" / "KALOMBRA" / "T6" / "MAP03"},
      {{"validate", "zoomless"}, 1, "error: zoomless " + blocked, {}},
      {{"export", "zoomless", "--as", "map", "--out", "MAP04"}, 1,
       "MAPnn export of 'CLEAN' refused: the validator reports 1 error(s)", dir / "MAP04"},
      {{"dosbox", "zoomless", "--drive-c", "c", "--slot", "4"}, 1,
       "copy to DOSBox of 'CLEAN' refused: the validator reports 1 error(s); fix them first (first: [F-AV-ZOOM] ",
       dir / "c" / "KALOMBRA" / "T6" / "MAP04"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0] + " " + c.words[1]);
    const CliRun run = map(c.words, dir.path());
    EXPECT_EQ(run.exit_code, c.exit_code) << run.out << run.err;
    EXPECT_TRUE(has(run.out, c.line)) << run.out;
    if (c.exit_code != 0 && c.words[0] != "validate") {
      EXPECT_TRUE(has(run.out, "error: " + blocked)) << run.out;
    }
    if (!c.target.empty()) {
      EXPECT_EQ(fs::exists(c.target), c.exit_code == 0);
    }
  }
}

// A map with more findings of one rule than the rule's list holds: validate, the map export and
// the DOSBox copy count every finding once, those beyond the list's cap included, and the refusals
// quote the first finding listed, not the line that sums up the unlisted ones.
TEST(MapValidateCommand, FindingsBeyondARulesListAreCountedOnceAndTheFirstListedIsQuoted) {
  const TempDir dir;
  blank_folder(dir, "steep", "3");
  // Rows of height 0 and 63 in turn: every cell's corners differ by 63 quarters.
  std::vector<std::uint8_t> mh(128 * 128);
  for (std::size_t i = 0; i < mh.size(); ++i) mh[i] = (i / 128) % 2 == 0 ? 0 : 63;
  vlk::testing::write_file(dir / "steep" / "MH.DAT", mh);
  fs::create_directories(dir / "c" / "KALOMBRA" / "T6");

  const CliRun validate = map({"validate", "steep"}, dir.path());
  EXPECT_EQ(validate.exit_code, 1) << validate.err;
  std::size_t listed = 0;
  std::size_t unlisted = 0;
  std::istringstream lines(validate.out);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("error: ")) continue;
    std::size_t more = 0;
    const std::size_t text = line.find("]: ");
    if (text != std::string::npos && std::sscanf(line.c_str() + text + 3, "%zu more findings", &more) == 1) {
      unlisted += more;
    } else {
      ++listed;
    }
  }
  ASSERT_GT(unlisted, 0u) << validate.out;
  const std::size_t errors = listed + unlisted;
  EXPECT_GE(errors, 128u * 128u);
  EXPECT_TRUE(has(validate.out, "steep: " + std::to_string(errors) + " errors, ")) << validate.out;

  const std::string refusal = "refused: the validator reports " + std::to_string(errors) +
                              " error(s); fix them first (first: [F-TERRAIN-SPREAD] corner heights ";
  struct Case {
    std::vector<std::string> words;
    fs::path target;
  };
  for (const Case& c :
       {Case{{"export", "steep", "--as", "map", "--out", "MAP04"}, dir / "MAP04"},
        Case{{"dosbox", "steep", "--drive-c", "c", "--slot", "4"}, dir / "c" / "KALOMBRA" / "T6" / "MAP04"}}) {
    SCOPED_TRACE(c.words[0]);
    const CliRun run = map(c.words, dir.path());
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_TRUE(has(run.out + run.err, refusal)) << run.out << run.err;
    EXPECT_FALSE(has(run.out + run.err, "(first: [F-TERRAIN-SPREAD] " + std::to_string(unlisted) + " more"));
    EXPECT_FALSE(fs::exists(c.target));
  }
}

TEST(MapDosboxCommand, SlotsAndCopy) {
  const TempDir dir;
  blank_folder(dir, "src", "3");
  fs::create_directories(dir / "c" / "KALOMBRA" / "T6");
  for (const char* slot : {"+3", "03a", "1234567890", " 3"}) {
    const CliRun run = map({"dosbox", "src", "--drive-c", "c", "--slot", slot}, dir.path());
    EXPECT_EQ(run.exit_code, 2) << slot;
    EXPECT_TRUE(has(run.err, "map dosbox: expected one map folder, --drive-c and --slot 1..10 (usage: ")) << run.err;
  }
  // A number outside 1..10 gets the copy's own refusal, as a usage error; nothing is copied.
  for (const auto& [slot, shown] : std::vector<std::pair<std::string, std::string>>{
           {"0", "0"}, {"11", "11"}, {"000", "0"}, {"0011", "11"}, {"999999999", "999999999"}}) {
    const CliRun run = map({"dosbox", "src", "--drive-c", "c", "--slot", slot}, dir.path());
    EXPECT_EQ(run.exit_code, 2) << slot;
    EXPECT_TRUE(has(run.err, "map dosbox: copy to DOSBox refused: slot " + shown +
                                 " outside 1..10 (the original lists MAP01..MAP10) (usage: "))
        << run.err;
  }
  EXPECT_FALSE(fs::exists(dir / "c" / "KALOMBRA" / "T6" / "MAP00"));
  EXPECT_EQ(map({"dosbox", "src", "--slot", "3"}, dir.path()).exit_code, 2);
  // An empty value and a repeated option are usage errors; nothing is copied.
  const CliRun empty = map({"dosbox", "src", "--drive-c", "c", "--slot", ""}, dir.path());
  EXPECT_EQ(empty.exit_code, 2);
  EXPECT_TRUE(has(empty.err, "map dosbox: option --slot needs a value, not an empty one (usage: ")) << empty.err;
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"--slot", "3", "--slot", "4"}, {"--slot", "3", "--drive-c", "c"}}) {
    std::vector<std::string> args{"dosbox", "src", "--drive-c", "c"};
    args.insert(args.end(), words.begin(), words.end());
    const CliRun twice = map(args, dir.path());
    EXPECT_EQ(twice.exit_code, 2) << words[2];
    EXPECT_TRUE(has(twice.err, "map dosbox: " + words[2] + " is given more than once (usage: ")) << twice.err;
  }
  EXPECT_FALSE(fs::exists(dir / "c" / "KALOMBRA" / "T6" / "MAP03"));
  EXPECT_FALSE(fs::exists(dir / "c" / "KALOMBRA" / "T6" / "MAP04"));
  CliRun run = map({"dosbox", "src", "--drive-c", "c", "--slot", "010"}, dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "note: the original starts MAP10 with scenario profile 10, the map's profile is 3\n"
                     "copied src into the DOSBox slot c/KALOMBRA/T6/MAP10 (15 files)\n");
  run = map({"dosbox", "src", "--drive-c", "c", "--slot", "00000000010"}, dir.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.out.ends_with("exists and is not empty; confirm overwriting (CLI: --force)\n")) << run.out;
  EXPECT_EQ(map({"dosbox", "src", "--drive-c", "c", "--slot", "10", "--force"}, dir.path()).exit_code, 0);
}

}  // namespace

namespace {

// A stamp of a writer that is gone: this process's start and boot with the id of a child that
// has ended and been reaped.
std::string dead_writer() {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  vlk::files::ProcessStamp stamp = vlk::files::this_process();
  stamp.pid = pid;
  return stamp.text();
}

}  // namespace

// The next write of a map folder writes into the folder and looks beside it only while it is
// missing: an old folder that an earlier release's killed writer moved aside then goes back first
// (with the player's notes). Beside a folder that is there nothing is touched: the new folders
// and old ones moved aside by gone writers stay for the sweep of the folder's owner, and a
// running writer's folder, the player's own and those of other maps stay too.
TEST(MapEditCommand, NextWriteTouchesNothingBesideTheMapButPutsBackAMissingOne) {
  const TempDir dir;
  blank_folder(dir, "dom");
  blank_folder(dir, "src");
  const std::string dead = dead_writer();
  const std::string running = vlk::files::this_process().text();
  struct Leftover {
    std::string name;
    bool stays;
  };
  const std::vector<Leftover> leftovers = {
      {".dom.new-" + dead + "-0", true},    {".dom.new-" + dead + "-1", true},  {".dom.old-" + dead + "-0", true},
      {".lost.old-" + dead + "-0", false},  {".dom.new-" + running + "-0", true}, {".dom.new-photos", true},
      {".src.new-" + dead + "-0", true},
  };
  for (const Leftover& l : leftovers) fs::copy(dir / "src", dir / l.name, fs::copy_options::recursive);
  dir.write(".lost.old-" + dead + "-0/NOTES.TXT", "mine");
  for (const char* target : {"dom", "lost"}) {
    const CliRun run = map({"edit", "--blank", "--profile", "1", "--name", "AGAIN", "--script", "empty.jsonl", "--out",
                            target, "--force"},
                           dir.path());
    ASSERT_EQ(run.exit_code, 0) << run.err;
  }
  for (const Leftover& l : leftovers) EXPECT_EQ(fs::exists(dir / l.name), l.stays) << l.name;
  // The map that went missing was put back before the write, which keeps the player's notes.
  EXPECT_EQ(vlk::testing::read_text(dir / "lost" / "NOTES.TXT"), "mine");
}
