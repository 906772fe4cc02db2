// sim run on a map in the build where the synthetic program file is a known build: the fixture
// game of the simulation kit written as a map folder.
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/content/fixtures.hpp>
#include <vlk/testing/support.hpp>

#include "../cli_run.hpp"
#include "../fixture_map/fixture_map.hpp"

namespace {

namespace fs = std::filesystem;
using vlk::testing::shell_quote;
using vlk::testing::TempDir;
using vlk_cli_test::CliRun;

// Runs sim run on a map folder and checks the exit code, both output streams and the journals it
// writes. Each test gets its own temporary folder with the program file and the fixture map,
// changes or copies that map where needed, and starts the program through the fixture's helper, or
// directly when the output must go to a file. The output is cut into lines and read by position:
// four head lines, then the rows of the run, among them a line for each command, then the totals.
std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  // Moving on by one place counts overlapping finds too: "aa" is found twice in "aaa".
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A line counts once its newline is there: "a\nb\n" gives two lines, "a\nb" gives just "a", and
// empty text gives none.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// A folder with the game's program file in game/ and the fixture map as game/<name>.
class SimMap : public ::testing::Test {
 protected:
  // googletest builds a new fixture object for each test, so what one test does to its folder,
  // such as removing a file, does not reach the next.
  void SetUp() override {
    dir.write("game/_.EXE", vlk::content::fixtures::synthetic_exe().bytes);
    vlk_cli_test::write_fixture_map(dir / "game/MAP07");
  }

  // Paths in args are written relative to the temporary folder, as game/MAP07 is.
  CliRun sim(const std::vector<std::string>& args) const {
    std::vector<std::string> words{"sim", "run", "--exe", "game/_.EXE"};
    words.insert(words.end(), args.begin(), args.end());
    return vlk_cli_test::run_cli(words, dir.path());
  }

  TempDir dir;
};

TEST_F(SimMap, TwoDaysPrintTheMapLinesDayLinesAndTotals) {
  // One subsidiary of category 0, at x 20, y 10 (AV.DAT keeps y first).
  vlk_cli_test::write_fixture_map(dir / "game/MAP07", {{3604, 1}, {2452, 10}, {2453, 20}});
  const CliRun r = sim({"--days", "2", "--map", "game/MAP07"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::vector<std::string> lines = lines_of(r.out);
  // Rules hash, map, vehicles and column heads make four lines, two days and the totals three
  // more. The test must stop on another count, since lines[6] is read below.
  ASSERT_EQ(lines.size(), 7u) << r.out;
  EXPECT_TRUE(vlk::testing::matches_pattern(lines[0], "rules hash sha256:{*} (0 key(s) patched by mods)")) << r.out;
  EXPECT_TRUE(vlk::testing::matches_pattern(
      lines[1], "map {*}(scenario 7): city size {n} population {n} track length {n}; economy index {n}; base prices "
                "B[1] 0x7629 B[2] 0x{*}"))
      << r.out;
  EXPECT_TRUE(vlk::testing::matches_pattern(lines[2], "vehicles on the map: 14; subsidiaries 1 (value {n}); start cash {n}"))
      << r.out;
  EXPECT_EQ(lines[3], "date        moves  arrivals  boardings  portals  blocked  income0  income1  cost0  cost1  cash");
  // The rows carry the dates reached after each day: a run that starts on 04-01 gives 04-02 and
  // 04-03.
  EXPECT_TRUE(lines[4].starts_with("0001-04-02  ")) << r.out;
  EXPECT_TRUE(lines[5].starts_with("0001-04-03  ")) << r.out;
  EXPECT_TRUE(vlk::testing::matches_pattern(lines[6], "totals: moves {n}, arrivals {n}, {*}; outcome 0")) << r.out;
  // The data folder is the map's parent, which holds no palette: three warnings.
  EXPECT_EQ(occurrences(r.err, "missing or not 6144 bytes; its palette words stay 0"), 3u) << r.err;
}

// The fixture game's trains and buses run on the map with the edition's program file: the totals
// count moves and arrivals, and they are the sums of the day lines.
TEST_F(SimMap, VehiclesRunOnTheMap) {
  const CliRun r = sim({"--days", "30", "--map", "game/MAP07"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::vector<std::string> lines = lines_of(r.out);
  // Four head lines, 30 days and the totals: the days stand at 4 to 33 and the totals at 34.
  ASSERT_EQ(lines.size(), 35u) << r.out;
  std::uint64_t moves = 0, arrivals = 0;
  for (std::size_t i = 4; i < 34; ++i) {
    std::istringstream day(lines[i]);
    std::string date;
    std::uint64_t m = 0, a = 0;
    // The first three columns are date, moves and arrivals. A field that is not a number fails the
    // read, so a shifted column ends the test instead of adding a wrong value.
    ASSERT_TRUE(day >> date >> m >> a) << lines[i];
    moves += m;
    arrivals += a;
  }
  // Without these two checks a run in which nothing moves would pass, as zero totals match the sum
  // of zero rows.
  EXPECT_GT(moves, 0u) << r.out;
  EXPECT_GT(arrivals, 0u) << r.out;
  EXPECT_TRUE(lines[34].starts_with("totals: moves " + std::to_string(moves) + ", arrivals " +
                                    std::to_string(arrivals) + ", "))
      << r.out;
}

TEST_F(SimMap, ScenarioComesFromTheFolderName) {
  // The copies have the same content as MAP07, so a different scenario in the output can come from
  // the folder's name alone.
  fs::copy(dir / "game/MAP07", dir / "game/MAP7");
  fs::copy(dir / "game/MAP07", dir / "game/MAP11");
  struct Case {
    std::string folder;
    unsigned scenario;
    bool warned;
  };
  // The second case guards the path handling: for "game/MAP07/" std::filesystem gives an empty
  // filename() and "game/MAP07" as parent_path(), which would lose both the scenario number and
  // the data folder. MAP7 and MAP11 are names that yield no number and fall back to scenario 1.
  for (const Case& c : {Case{"game/MAP07", 7, false}, Case{"game/MAP07/", 7, false}, Case{"game/MAP7", 1, true},
                        Case{"game/MAP11", 1, true}}) {
    const CliRun r = sim({"--days", "1", "--map", c.folder});
    ASSERT_EQ(r.exit_code, 0) << c.folder << r.err;
    EXPECT_NE(r.out.find(" (scenario " + std::to_string(c.scenario) + "): "), std::string::npos) << c.folder << r.out;
    // Comparing with c.warned checks both directions: the warning must appear for MAP7 and MAP11
    // and must be absent for the two spellings of MAP07.
    EXPECT_EQ(r.err.find("sim run: no scenario number in the folder name " + c.folder + "; using 1") !=
                  std::string::npos,
              c.warned)
        << c.folder << r.err;
    // A trailing separator does not change the data folder.
    EXPECT_EQ(occurrences(r.err, "game/PLT1.COL missing"), 1u) << c.folder << r.err;
  }
}

TEST_F(SimMap, BrokenFoldersEndWithOne) {
  fs::copy(dir / "game/MAP07", dir / "game/MAP08");
  // The map lacks one of its files, so loading fails: the message has to name that file, and the
  // run must end before it prints the line of vehicles.
  fs::remove(dir / "game/MAP08/PB.DAT");
  CliRun r = sim({"--days", "2", "--map", "game/MAP08"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("command 'sim' failed: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("PB.DAT"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("vehicles on the map"), std::string::npos) << r.out;

  // A catalogue extension is refused, also with the option that would let the game load it.
  fs::copy(dir / "game/MAP07", dir / "game/MAP09");
  dir.write("game/MAP09/VELKOR.JSON", R"({"catalogue": {"format": 1, "rows": 600}})");
  r = sim({"--days", "2", "--map", "game/MAP09", "--option", "tweak.unlimited_catalogue"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("sim run: game/MAP09 uses the remake-only unlimited cell catalogue"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.out.find("map "), std::string::npos) << r.out;

  // A command list whose ticks go down ends the run before the map is looked at.
  dir.write("down.json", R"([{"tick": 9, "cmd": "loan_take", "amount": 1}, {"tick": 3, "cmd": "loan_take", "amount": 1}])");
  // The map named here does not exist. Were it opened before the commands are checked, the error
  // would name NO_SUCH_MAP, which the test rules out below.
  r = sim({"--days", "2", "--map", "game/NO_SUCH_MAP", "--commands", "down.json"});
  EXPECT_EQ(r.exit_code, 1);
  // Commands are counted from 0: command 1 is the second one, whose tick 3 follows tick 9.
  EXPECT_NE(r.err.find("sim run: command list down.json: command 1: tick 3 is before"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("NO_SUCH_MAP"), std::string::npos) << r.err;
  // Not even the rules hash line may be out by then.
  EXPECT_EQ(r.out, "");
}

TEST_F(SimMap, ShortPaletteWarnsOnce) {
  dir.write("data/PLT1.COL", std::string(6144, '\x11'));
  // One byte short of 6144, while its neighbours have the exact size. The run still ends with 0,
  // as a bad palette is worth a warning and not a failure.
  dir.write("data/PLT2.COL", std::string(6143, '\x22'));
  dir.write("data/PLT3.COL", std::string(6144, '\x33'));
  const CliRun r = sim({"--days", "1", "--map", "game/MAP07", "--data", "data"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The first count shows that PLT1.COL and PLT3.COL are accepted, the second that the one warning
  // belongs to PLT2.COL.
  EXPECT_EQ(occurrences(r.err, "missing or not 6144 bytes"), 1u) << r.err;
  EXPECT_EQ(occurrences(r.err, "sim run: data/PLT2.COL missing or not 6144 bytes; its palette words stay 0"), 1u)
      << r.err;
}

TEST_F(SimMap, YearRunReplaysFromItsJournal) {
  // A command list may be an object with format and version, as here, or a bare array, as in
  // down.json above. The ticks must not go down.
  dir.write("list.json", R"({"format": "velkor-commands", "version": 1, "commands": [
      {"tick": 3000, "cmd": "loan_take", "amount": 50000, "term": 1},
      {"tick": 9000, "cmd": "shares_buy", "company": 3, "quantity": 100},
      {"tick": 90000, "cmd": "loan_repay", "slot": 0}]})");
  const fs::path o1 = dir / "o1.txt";
  const fs::path o2 = dir / "o2.txt";
  // Started directly and not through sim(), because the output goes to the file o1, to be compared
  // with that of the second run.
  CliRun r = vlk_cli_test::run_cli({"sim", "run", "--years", "1", "--map", "game/MAP07", "--exe", "game/_.EXE",
                                    "--commands", "list.json", "--journal", "j1.json"},
                                   dir.path(), {}, o1);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The random news that falls on an empty pool record fires nothing and logs no error.
  EXPECT_EQ(r.err.find("ERROR"), std::string::npos) << r.err;
  // The first run's journal is now the command list, everything else stays the same. If the
  // journal left out or altered a command, the output or the second journal could differ from the
  // first.
  r = vlk_cli_test::run_cli({"sim", "run", "--years", "1", "--map", "game/MAP07", "--exe", "game/_.EXE", "--commands",
                             "j1.json", "--journal", "j2.json"},
                            dir.path(), {}, o2);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err.find("ERROR"), std::string::npos) << r.err;
  const auto q = [&](const char* name) { return shell_quote((dir / name).string()); };
  // diff and cmp end with 0 when the two files are equal, so the exit code is the whole result.
  EXPECT_EQ(vlk::testing::run("diff " + q("o1.txt") + " " + q("o2.txt")).exit_code, 0);
  EXPECT_EQ(vlk::testing::run("cmp " + q("j1.json") + " " + q("j2.json")).exit_code, 0);
  // jq -e turns a false or null result into a non-zero exit code. The three commands of the list
  // must be in the journal, in the object form with its format name.
  EXPECT_EQ(vlk::testing::run("jq -e '.format==\"velkor-commands\" and (.commands | length) == 3' " + q("j1.json"))
                .exit_code,
            0);

  const std::vector<std::string> lines = lines_of(vlk::testing::read_text(o1));
  // Makes sure of the lines read by fixed position below, and of the two counted from the end.
  ASSERT_GE(lines.size(), 9u);
  EXPECT_EQ(lines[3],
            "date        Tarvo    avg     trend  index phase holder size  pop   growth  storeys declines track  news cash");
  EXPECT_TRUE(lines[4].starts_with("0001-04-01  ")) << lines[4];
  // The newline in front ties the find to the start of a line, so the same words inside a line do
  // not count.
  EXPECT_EQ(occurrences(vlk::testing::read_text(o1), "\ncmd tick "), 3u);
  // The last row before the totals lies exactly one year after the first, 0001-04-01.
  EXPECT_TRUE(lines[lines.size() - 2].starts_with("0002-04-01  ")) << lines[lines.size() - 2];
  EXPECT_TRUE(lines.back().starts_with("totals: ")) << lines.back();
}

// Well-formed commands whose numbers lie at the ends of their ranges reach the handlers of the
// running map game, which refuse or carry them out; the run completes.
TEST_F(SimMap, CommandsAtTheEndsOfTheirRangesRunOnTheMap) {
  // Takes the output path and a seed. The names are sorted and the generator is seeded, so a
  // failing seed can be run again with the same list. The 20 commands get ticks 2800, 2803 and so
  // on up to 2857: rising, as a list must be, and early enough for a run of two days. The field
  // values include both ends of the 32-bit signed range.
  const fs::path script = dir.write("lists.py", R"(import json, os, random, sys
r = random.Random(int(sys.argv[2]))
fields = {'vehicle_sell': ['slot'], 'land_sell': ['x0', 'ys0', 'x1', 'ys1', 'view_level'],
          'freight_stop': ['slot', 'stop', 'load', 'unload'], 'schedule_stop': ['slot', 'edit', 'row', 'value', 'extend'],
          'subsidiary_buy': ['category', 'entry'], 'station_stage': ['station', 'expand', 'view_level'],
          'vehicle_reverse': ['slot'], 'loan_repay': ['slot'], 'shares_sell': ['company', 'quantity'],
          'shares_buy': ['company', 'quantity'], 'subsidiary_sell': ['category', 'entry'],
          'schedule_months': ['slot', 'mask'], 'vehicle_buy': ['slot', 'model', 'cars'],
          'super_project_open': ['project'], 'vehicle_place': ['slot', 'x', 'y', 'level'], 'demolish': ['x', 'y', 'level'],
          'land_buy': ['x0', 'ys0', 'x1', 'ys1', 'view_level'], 'loan_take': ['amount', 'term'],
          'schedule_set': ['slot', 'stop', 'departure', 'pm', 'turn'], 'vehicle_rename': ['slot']}
extremes = [-2147483648, -1, 0, 1, 7, 63, 127, 255, 65535, 2147483647]
cmds = [dict({'tick': 2800 + 3 * i, 'cmd': name}, **{f: r.choice(extremes) for f in fs})
        for i, (name, fs) in enumerate(sorted(fields.items()))]
json.dump(cmds, open(sys.argv[1], 'w'))
)");
  // Each seed draws other values for the same 20 commands, so the handlers meet several mixes of
  // extremes.
  for (int seed = 1; seed <= 3; ++seed) {
    const fs::path list = dir / ("list" + std::to_string(seed) + ".json");
    ASSERT_EQ(vlk::testing::run("python3 " + shell_quote(script.string()) + " " + shell_quote(list.string()) + " " +
                                std::to_string(seed))
                  .exit_code,
              0);
    const CliRun r = sim({"--days", "2", "--map", "game/MAP07", "--commands", list.string()});
    EXPECT_EQ(r.exit_code, 0) << seed << r.err;
    // One line for each name in the script's table, so a command added to or taken from the table
    // changes this number.
    EXPECT_EQ(occurrences(r.out, "\ncmd tick "), 20u) << r.out;
    EXPECT_TRUE(r.out.ends_with("; outcome 0\n")) << r.out;
  }
}

}  // namespace
