// velkor-cli map edit, validate, info and export in the build where the synthetic program file is
// a known build: tool lines build with its transport tables, new games on the maps run for some
// days, and the built-in index of the synthetic CD's files guards the mod package export.
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/content/fixtures.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

#include "../cli_run.hpp"
#include "../fixture_map/fixture_map.hpp"

namespace {

namespace fs = std::filesystem;
using vlk::testing::contains_pattern;
using vlk::testing::shell_quote;
using vlk::testing::TempDir;
using vlk_cli_test::CliRun;

// A track drag along the map's down-right screen diagonal and a station of type 0 beside it.
constexpr const char* kBuildScript =
    "# a line of rail and a station beside it\r\n"
    "{\"tool\":\"rail\",\"from\":[40,40],\"to\":[35,50],\"level\":3}\r\n"
    "\r\n"
    "{\"tool\":\"station\",\"at\":[39,43],\"level\":3}\r\n";

// The same VELKOR.JSON that the editor writes for a new blank map.
constexpr const char* kBlankSidecar =
    R"({"format":"velkor-save","version":2,"release":"Velkor 1.0.0","vanilla":true,"options":{},"mods":[],)"
    R"("map":{"provenance":{"origin":"blank","base_sha256":"","base_name":""}}})";

class MapEditorSynthetic : public ::testing::Test {
 protected:
  void SetUp() override { dir.write("game/_.EXE", vlk::content::fixtures::synthetic_exe().bytes); }

  CliRun map(const std::vector<std::string>& args) const {
    std::vector<std::string> words{"map"};
    words.insert(words.end(), args.begin(), args.end());
    return vlk_cli_test::run_cli(words, dir.path());
  }

  // `map edit --blank` of the build script with the program file's tables, as folder `out`.
  CliRun build(const std::string& out) const {
    dir.write("build.jsonl", kBuildScript);
    return map({"edit", "--blank", "--exe", "game/_.EXE", "--name", "BUILT", "--script", "build.jsonl", "--out", out});
  }

  // Sets AV.DAT's scenario word and the zoom words of both map windows.
  void set_av(const fs::path& folder, std::uint8_t scenario) const {
    std::vector<std::uint8_t> av = vlk::testing::read_file(folder / "AV.DAT");
    av.at(0) = scenario;
    av.at(0x54) = 1;
    av.at(0x56) = 1;
    vlk::testing::write_file(folder / "AV.DAT", av);
  }

  TempDir dir;
};

TEST_F(MapEditorSynthetic, ToolLinesBuildATrackAndAStationThatValidateAndInfoRead) {
  const CliRun edit = build("built");
  ASSERT_EQ(edit.exit_code, 0) << edit.out << edit.err;
  EXPECT_TRUE(contains_pattern(edit.out,
                               "2 line(s) applied, 0 refused\n"
                               "map 'BUILT': 1 station(s), 0 bus stop(s), 0 vehicle(s) bought, 0 on the map; state {*}\n"
                               "saved built\n"))
      << edit.out;

  CliRun run = map({"validate", "built", "--exe", "game/_.EXE"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "built: 0 errors, 0 warnings, 0 info\n");

  // A blank map has one cell type; the track and the station add theirs.
  dir.write("empty.jsonl", "");
  ASSERT_EQ(map({"edit", "--blank", "--script", "empty.jsonl", "--out", "blank"}).exit_code, 0);
  EXPECT_TRUE(contains_pattern(map({"info", "blank"}).out, "cell types in use: 1 of 1024\n"));
  run = map({"info", "built"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(contains_pattern(run.out, "built: name 'BUILT', date {*}\n")) << run.out;
  EXPECT_FALSE(contains_pattern(run.out, "cell types in use: 1 of 1024\n")) << run.out;

  // Both ends of the drag hold track at level 3, the cell past its end none; the station's cell
  // is no longer ground.
  struct Cell {
    const char* at;
    bool track;
  };
  for (const Cell c : {Cell{"40,40", true}, Cell{"35,50", true}, Cell{"34,52", false}}) {
    run = map({"info", "built", "--exe", "game/_.EXE", "--cell", c.at});
    ASSERT_EQ(run.exit_code, 0) << c.at << run.err;
    EXPECT_EQ(contains_pattern(run.out, "  level  3 track  id 0x{*}\n"), c.track) << c.at << "\n" << run.out;
    EXPECT_EQ(contains_pattern(run.out, "cell ({*}): type 1, track entry 0, MR 0x0000, {*}\n"), !c.track) << run.out;
  }
  run = map({"info", "built", "--exe", "game/_.EXE", "--cell", "39,43"});
  EXPECT_FALSE(contains_pattern(run.out, "cell (39, 43): type 1, ")) << run.out;
  EXPECT_TRUE(contains_pattern(run.out, "cell (39, 43): type {n}, ")) << run.out;
}

// Staging the small station: the editor's game rules refuse it on a tool line before the
// simulation is asked; "format only", or the same command as a "cmd" line, leaves it to the
// simulation, which refuses it too.
TEST_F(MapEditorSynthetic, StrictnessReachesToolLinesOnly) {
  ASSERT_EQ(build("built").exit_code, 0);
  dir.write("tool.jsonl", "{\"tool\":\"stage\",\"at\":[39,43],\"level\":3}\n");
  dir.write("cmd.jsonl", "{\"cmd\":\"station_stage\",\"station\":0,\"expand\":0,\"view_level\":3}\n");
  const std::string command = "station_stage station=0 expand=0 view_level=3";
  const std::string small =
      "(invalid_argument): " + command +
      ": station 0 is small (type 0) and keeps its size; only a large station (type 4-7) can be expanded or reduced\n";
  struct Case {
    const char* script;
    const char* strictness;
    std::string refusal;
  };
  for (const Case& c : {Case{"tool.jsonl", "game_rules", small}, Case{"tool.jsonl", "format_only", "(sim_refused): "},
                        Case{"cmd.jsonl", "game_rules", "(sim_refused): "}}) {
    const CliRun run = map({"edit", "built", "--exe", "game/_.EXE", "--script", c.script, "--out", "out", "--strictness",
                            c.strictness});
    EXPECT_EQ(run.exit_code, 1) << c.script << " " << c.strictness;
    EXPECT_TRUE(run.out.starts_with("line 1: " + command + " refused " + c.refusal))
        << c.script << " " << c.strictness << "\n" << run.out;
    EXPECT_TRUE(run.out.ends_with("nothing saved (--keep-going saves the commands that passed)\n")) << run.out;
  }
  EXPECT_FALSE(fs::exists(dir / "out"));
}

TEST_F(MapEditorSynthetic, ValidateRunsNewGamesForTheAskedDays) {
  ASSERT_EQ(build("built").exit_code, 0);
  CliRun run = map({"validate", "built", "--exe", "game/_.EXE", "--days", "3650"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(vlk::testing::matches_pattern(
      run.out, "built: 0 errors, 0 warnings, 0 info\nbuilt: smoke run ok: 3650 days, 0 moves, 0 arrivals, 0 boardings, "
               "cash {n}\n"))
      << run.out;

  // The fixture game passes the validator, and its trains and buses move and stop at their
  // stations and bus stops.
  vlk_cli_test::write_fixture_map(dir / "fixture");
  set_av(dir / "fixture", 1);
  run = map({"validate", "fixture", "--exe", "game/_.EXE", "--days", "2", "--quiet"});
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_TRUE(run.out.starts_with("fixture: 0 errors, 0 warnings, ")) << run.out;
  const std::string smoke_line = "fixture: smoke run ok: 2 days, ";
  const std::size_t smoke = run.out.find(smoke_line);
  ASSERT_NE(smoke, std::string::npos) << run.out << run.err;
  std::istringstream numbers(run.out.substr(smoke + smoke_line.size()));
  std::uint64_t moves = 0;
  std::uint64_t arrivals = 0;
  std::string word;
  ASSERT_TRUE(numbers >> moves >> word >> arrivals) << run.out;
  EXPECT_GT(moves, 0u) << run.out;
  EXPECT_GT(arrivals, 0u) << run.out;
  EXPECT_EQ(map({"validate", "fixture", "--exe", "game/_.EXE", "--days", "2", "--quiet"}).out, run.out)
      << "a second run gives the same lines";

  // A start cash of 0 ends the game at its first check: the smoke run fails without a validator error.
  vlk::testing::require_tools({"jq"});
  const std::string sidecar = (dir / "built" / "VELKOR.JSON").string();
  vlk::testing::sh("jq '.map.remake_only = {\"start_cash\": 0}' " + shell_quote(sidecar) + " > " +
                   shell_quote(sidecar + ".new") + " && mv " + shell_quote(sidecar + ".new") + " " + shell_quote(sidecar));
  run = map({"validate", "built", "--exe", "game/_.EXE", "--days", "30"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out,
            "info: built [R-REMAKE-OPTIONS]: map.json sets remake_only options\n"
            "built: 0 errors, 0 warnings, 1 info\n"
            "error: built: smoke run failed: the game ended on 0001-04-01 after 0 days (outcome 2)\n");
}

// The synthetic CD's MAP07 with a sidecar claiming a blank map and a repaired AV.DAT passes the
// validator, yet its map files are the edition's own: the package export refuses it, while a new
// blank map passes.
TEST_F(MapEditorSynthetic, ExportRefusesFilesOfTheBuiltInEdition) {
  vlk::content::fixtures::write_cd_folder(dir / "cd");
  fs::copy(dir / "cd" / "MAP07", dir / "mine");
  fs::remove(dir / "mine" / "SAV");
  dir.write("mine/VELKOR.JSON", kBlankSidecar);
  set_av(dir / "mine", 7);
  CliRun run = map({"validate", "mine"});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;

  for (const char* out : {"pack", "pack.zip"}) {
    run = map({"export", "mine", "--as", "package", "--author", "Ann", "--license", "MIT", "--out", out});
    EXPECT_EQ(run.exit_code, 1) << out;
    EXPECT_EQ(run.out,
              "mod package refused: MB.DAT equals the original game's file MAP07/MB.DAT (de-cd); packages may only "
              "contain your own maps\n");
    EXPECT_FALSE(fs::exists(dir / out));
  }
  // Played and kept locally it stays allowed.
  run = map({"export", "mine", "--as", "map", "--out", "MAP07"});
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;

  // A new blank map's flat height layer and empty track catalogue equal files of the edition's
  // maps, yet they are the editor's own: the blank map is packaged.
  dir.write("empty.jsonl", "");
  ASSERT_EQ(map({"edit", "--blank", "--name", "FLAT", "--script", "empty.jsonl", "--out", "flat"}).exit_code, 0);
  run = map({"export", "flat", "--as", "package", "--author", "Ann", "--license", "MIT", "--out", "flat-pack"});
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_TRUE(fs::exists(dir / "flat-pack" / "maps" / "flat" / "MH.DAT")) << run.out;
}

}  // namespace
