// velkor-cli save, run as the real program on folders that python writes; copies are compared
// with cmp.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/testing/support.hpp>

#include "cli_run.hpp"

namespace {

namespace fs = std::filesystem;
using vlk::testing::shell_quote;
using vlk::testing::TempDir;
using vlk_cli_test::CliRun;

// The tests search stderr for this text as one block, so a changed word, space or line break in
// the program's usage has to be made here too. Each line carries its own line end, the last one as
// well.
constexpr std::string_view kUsage =
    "usage: save info <folder>\n"
    "       save roundtrip <folder> [--out <dir>] [--verbose]\n"
    "       save to-save <map folder> --out <dir>\n"
    "       save newgame <folder> --out <dir> [--scenario <1..10>]\n"
    "  info       list the files, the AV.DAT header and the check value\n"
    "  roundtrip  read, decode AV.DAT, encode it again and compare every file byte for byte; with --out also write\n"
    "             the set there and compare the re-read copy\n"
    "  to-save    write a map folder as a complete save folder (CE/CI/CJ in the reset state) without starting a\n"
    "             new game: the map's stored date and cash are kept\n"
    "  newgame    start a new game from a map folder (MAPnn) and write it as a save set to --out\n";

// Writes a folder of the first `count` files (13: a map, 16: a save) with random bytes from
// `seed`, or zero bytes when the seed is 0, and the marker file when one is named.
constexpr const char* kFolderScript = R"(import os, random, sys
d, count, seed, marker = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
specs = [('MB.DAT', 16384), ('MR.DAT', 32768), ('MH.DAT', 16384), ('MA.DAT', 16384), ('DC.DAT', 3072),
         ('DB.DAT', 8192), ('DR.DAT', 12288), ('AP.DAT', 700), ('PB.DAT', 3450), ('AS.DAT', 3600),
         ('SB.DAT', 2080), ('AT.DAT', 3328), ('AV.DAT', 7168), ('CI.DAT', 149), ('CE.DAT', 149), ('CJ.DAT', 149)]
r = random.Random(seed)
os.makedirs(d, exist_ok=True)
for name, size in specs[:count]:
    data = r.randbytes(size) if seed else bytes(size)
    open(os.path.join(d, name), 'wb').write(data)
if marker != '-':
    open(os.path.join(d, marker), 'wb').write(b'')
)";

// GoogleTest builds a new fixture object for each test, so each one gets a folder of its own. The
// program runs with that folder as its working directory; a name such as MAP07 therefore means the
// same folder in the arguments, in the messages and in q().
class SaveCommand : public ::testing::Test {
 protected:
  // Runs the python script with a path, a file count, a seed and a marker name. The count cuts the
  // script's list, whose first 13 entries end with AV.DAT and whose last three are CI, CE and CJ.
  // A failing ASSERT leaves just this helper, not the test that called it, and is allowed here
  // because the function returns void. The marker goes to the shell unquoted, so it has to be a
  // plain word.
  void folder(const std::string& name, int count, int seed, const std::string& marker = "-") const {
    const fs::path script = dir.write("folder.py", kFolderScript);
    ASSERT_EQ(vlk::testing::run("python3 " + shell_quote(script.string()) + " " + q(name) + " " +
                                std::to_string(count) + " " + std::to_string(seed) + " " + marker)
                  .exit_code,
              0);
  }
  std::string q(const std::string& name) const { return shell_quote((dir / name).string()); }
  CliRun save(const std::vector<std::string>& args) const {
    std::vector<std::string> words{"save"};
    words.insert(words.end(), args.begin(), args.end());
    return vlk_cli_test::run_cli(words, dir.path());
  }
  // Every file of the input folder has a byte-identical copy in the output folder.
  void expect_copies(const std::string& in, const std::string& out) const {
    std::size_t files = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir / in)) {
      const std::string name = entry.path().filename().string();
      EXPECT_EQ(vlk::testing::run("cmp " + q(in + "/" + name) + " " + q(out + "/" + name)).exit_code, 0) << name;
      ++files;
    }
    // An empty or half-written input folder would let the loop pass without comparing much. A map
    // has 13 data files, so fewer than that is a failure; markers and sidecars count on top.
    EXPECT_GE(files, 13u);
  }

  TempDir dir;
};

TEST_F(SaveCommand, UsageErrorsWriteTheTenLineUsage) {
  EXPECT_EQ(std::count(kUsage.begin(), kUsage.end(), '\n'), 10);
  struct Case {
    std::vector<std::string> words;
    std::string message;
  };
  for (const Case& c : {Case{{"info"}, "save: expected: info|roundtrip|newgame <folder>"},
                        Case{{"info", "a", "b"}, "save: expected: info|roundtrip|newgame <folder>"},
                        Case{{"--help"}, "save: unknown option '--help'"},
                        Case{{"Info", "M"}, "save: unknown action 'Info'"},
                        Case{{"list", "M"}, "save: unknown action 'list'"}}) {
    const CliRun r = save(c.words);
    EXPECT_EQ(r.exit_code, 2) << c.message;
    // The usage has to follow the message directly on the next line; the search allows other text,
    // such as a log prefix, before the message.
    EXPECT_NE(r.err.find(c.message + "\n" + std::string(kUsage)), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // --out is required before anything is read.
  for (const std::string action : {"newgame", "to-save"}) {
    const CliRun r = save({action, "no_such_folder"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("save " + action + ": --out <dir> is required"), std::string::npos) << r.err;
  }
}

TEST_F(SaveCommand, NewgameTakesTheScenarioFromTheNameOrTheOption) {
  folder("MAP07", 13, 0, "MAP");
  // Both folders hold the same bytes, so the different results below come from the name alone:
  // MAP07 ends in two digits and gives scenario 7, MAP7 has one digit and gives none.
  fs::copy(dir / "MAP07", dir / "MAP7");
  CliRun r = save({"newgame", "MAP07", "--out", "S7"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("  save: scenario 7, name '', date 001-04-01 00:000, cash "), std::string::npos) << r.out;
  EXPECT_TRUE(r.out.ends_with("  written to S7\n")) << r.out;
  EXPECT_TRUE(fs::is_regular_file(dir / "S7/CJ.DAT"));

  r = save({"newgame", "MAP7", "--out", "S"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("save newgame: no scenario number in 'MAP7'; pass --scenario"), std::string::npos) << r.err;
  // A 0 gets the same answer as no option at all, the missing scenario number, and not the
  // complaint about a whole number that malformed values get further down.
  r = save({"newgame", "MAP7", "--out", "S", "--scenario", "0"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("save newgame: no scenario number in 'MAP7'; pass --scenario"), std::string::npos) << r.err;
  r = save({"newgame", "MAP7", "--out", "S", "--scenario", "3"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("  save: scenario 3, "), std::string::npos) << r.out;
  // 11 is a well-formed number, so it passes the option check and fails later, while the command
  // runs. That is why the exit code is 1 and not the 2 of a usage error.
  r = save({"newgame", "MAP7", "--out", "S11", "--scenario", "11"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("command 'save' failed: "), std::string::npos) << r.err;

  // The number is read whole: no prefix, no sign, nothing beyond 32 bits.
  for (const std::string bad : {"12abc", "-1", "4294967297", "+3"}) {
    r = save({"newgame", "MAP7", "--out", "Sbad", "--scenario", bad});
    EXPECT_EQ(r.exit_code, 2) << bad;
    EXPECT_NE(r.err.find("save newgame: --scenario expects a whole number 1..10 (got '" + bad + "')"),
              std::string::npos)
        << r.err;
  }
  // An empty value is a usage error of its own.
  r = save({"newgame", "MAP7", "--out", "Sbad", "--scenario", ""});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("save: option --scenario needs a value, not an empty one"), std::string::npos) << r.err;
}

TEST_F(SaveCommand, RoundTripOfWrittenAndRandomFoldersIsIdentical) {
  folder("MAP07", 13, 0, "MAP");
  // NEW is a set the program wrote itself, with the 16 data files and the VELKOR.JSON sidecar; the
  // steps below borrow two of its files.
  ASSERT_EQ(save({"newgame", "MAP07", "--out", "NEW"}).exit_code, 0);
  folder("R16", 16, 11, "SAV");
  folder("R13", 13, 12, "MAP");
  // Random record and layer bytes around the AV.DAT and sidecar of a written save. (A random
  // AV.DAT can hold a ship index beyond the file's records, which the writer then also keeps in
  // the sidecar: the 16 files still compare equal, VELKOR.JSON would not.)
  for (const std::string f : {"R16", "R13"}) {
    for (const std::string name : {"AV.DAT", "VELKOR.JSON"}) {
      fs::copy_file(dir / "NEW" / name, dir / f / name, fs::copy_options::overwrite_existing);
    }
  }
  struct Case {
    std::string folder;
    std::size_t files;
  };
  // The counts cover the .DAT files. R16 also holds the SAV marker and the sidecar, yet 16 is
  // expected, as those get no "same" line; expect_copies still compares them byte for byte.
  for (const Case& c : {Case{"NEW", 16}, Case{"R16", 16}, Case{"R13", 13}}) {
    const CliRun r = save({"roundtrip", c.folder, "--verbose", "--out", c.folder + "-G"});
    ASSERT_EQ(r.exit_code, 0) << c.folder << r.out << r.err;
    EXPECT_TRUE(r.out.ends_with("  round trip: identical\n")) << r.out;
    // One "same" line per file for the read copy and one for the copy read back.
    std::size_t same = 0;
    for (std::size_t at = r.out.find("  same "); at != std::string::npos; at = r.out.find("  same ", at + 1)) ++same;
    // With --out the set is compared twice, so a 16-file folder gives 32 lines and R13 gives 26.
    EXPECT_EQ(same, 2 * c.files) << r.out;
    expect_copies(c.folder, c.folder + "-G");
  }
  const CliRun r = save({"info", "R16"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(vlk::testing::contains_pattern(r.out, "  save: scenario {n}, name '{*}', date {*}, cash {*} units\n"))
      << r.out;
  EXPECT_NE(r.out.find("  marker file: SAV (0 bytes)\n"), std::string::npos) << r.out;
}

// Missing files read as zeros and cut files as their first bytes, so a damaged set would compare
// as identical: roundtrip fails it with exit code 3 and names every damaged file. info names them
// in its report and exits 0 whatever the report holds, as scripts that read it rely on.
TEST_F(SaveCommand, MissingOrDamagedFilesAreNamedByInfoAndFailTheRoundTrip) {
  fs::create_directories(dir / "EMPTY");
  folder("SAV02", 16, 0, "SAV");
  fs::remove(dir / "SAV02/MB.DAT");
  fs::remove(dir / "SAV02/MR.DAT");
  fs::resize_file(dir / "SAV02/AV.DAT", 100);
  folder("LONG", 13, 0, "MAP");
  // One byte more than the 16384 the script writes: a file that is too long counts as damaged just
  // like one cut short.
  fs::resize_file(dir / "LONG/MH.DAT", 16385);
  dir.write("LONG/VELKOR.JSON", std::string_view("{"));
  folder("WHOLE", 13, 0, "MAP");
  // The names follow the order of the 13 map files. CI, CE, CJ and the marker are absent from
  // EMPTY too but are not listed: a set without them is a map, not a damaged save.
  const std::string all_missing =
      "MB.DAT missing, MR.DAT missing, MH.DAT missing, MA.DAT missing, DC.DAT missing, DB.DAT missing, DR.DAT "
      "missing, AP.DAT missing, PB.DAT missing, AS.DAT missing, SB.DAT missing, AT.DAT missing, AV.DAT missing";
  struct Case {
    std::string folder;
    std::string damaged;  // empty: a whole set
    std::string loader;
  };
  for (const Case& c : {Case{"EMPTY", all_missing, "report an error"},
                        Case{"SAV02", "MB.DAT missing, MR.DAT missing, AV.DAT 100 of 7168 bytes",
                             "report no error, but load damaged files"},
                        Case{"LONG", "MH.DAT 16385 of 16384 bytes, VELKOR.JSON not readable",
                             "report no error, but load damaged files"},
                        Case{"WHOLE", "", "succeed"}}) {
    SCOPED_TRACE(c.folder);
    // For WHOLE this stays empty, so the ends_with below then requires the loader line to be the
    // last one, with no damage line after it.
    const std::string damaged = c.damaged.empty() ? "" : "  damaged set: " + c.damaged + "\n";
    const int code = c.damaged.empty() ? 0 : 3;
    const CliRun info = save({"info", c.folder});
    EXPECT_EQ(info.exit_code, 0) << info.err;
    EXPECT_TRUE(info.out.ends_with("  original loader would " + c.loader + "\n" + damaged)) << info.out;
    const CliRun round = save({"roundtrip", c.folder, "--out", c.folder + "-G"});
    EXPECT_EQ(round.exit_code, code) << round.err;
    EXPECT_TRUE(round.out.ends_with(c.damaged.empty() ? "  round trip: identical\n" : damaged)) << round.out;
    if (c.damaged.empty()) continue;
    EXPECT_NE(round.err.find("save roundtrip: " + c.folder + " is damaged: " + c.damaged), std::string::npos)
        << round.err;
    EXPECT_EQ(round.out.find("round trip:"), std::string::npos) << round.out;
    // Roundtrip stops before it compares or writes: no result line is printed, and the folder
    // given with --out is not even created.
    EXPECT_FALSE(fs::exists(dir / (c.folder + "-G")));
  }
}

TEST_F(SaveCommand, DifferencesFromTheDiskAreCounted) {
  folder("MAP07", 13, 0, "MAP");
  // A remake-only set whose AV.DAT names scenario 5: writing gives 0 there (and 5 in the
  // sidecar), so the folder is not what writing the set gives.
  std::vector<std::uint8_t> av = vlk::testing::read_file(dir / "MAP07/AV.DAT");
  av[0] = 5;
  vlk::testing::write_file(dir / "MAP07/AV.DAT", av);
  dir.write("MAP07/VELKOR.JSON", std::string_view(R"({"format": "velkor-save", "version": 2,
      "catalogue": {"scenario": 7}})"));
  const CliRun r = save({"roundtrip", "MAP07", "--verbose"});
  EXPECT_EQ(r.exit_code, 1);
  // AV.DAT turns up twice in the report: once as the same after decoding and encoding, and once as
  // different from the bytes on disk because of the scenario. That mismatch is the one problem
  // counted, and it gives exit code 1, not the 3 of a damaged set.
  EXPECT_NE(r.out.find("  same AV.DAT\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  DIFF AV.DAT differs from the file on disk\n"), std::string::npos) << r.out;
  EXPECT_TRUE(r.out.ends_with("  round trip: 1 problem(s)\n")) << r.out;
}

TEST_F(SaveCommand, RoundTripOfARemakeOnlySetIsIdentical) {
  // The scenario hides in the sidecar; AV.DAT on disk holds 0 there, as writing gives it.
  folder("MAP07", 13, 21, "MAP");
  std::vector<std::uint8_t> av = vlk::testing::read_file(dir / "MAP07/AV.DAT");
  // Seed 21 fills the map with random bytes, so both bytes of the scenario have to be cleared; in
  // the zero-filled map of the test before, setting the low byte was enough.
  av[0] = 0;
  av[1] = 0;
  vlk::testing::write_file(dir / "MAP07/AV.DAT", av);
  dir.write("MAP07/VELKOR.JSON", std::string_view(R"({"format": "velkor-save", "version": 2, "remake_only": true,
      "catalogue": {"scenario": 7}})"));
  CliRun r = save({"info", "MAP07"});
  EXPECT_NE(r.out.find("  map: scenario 7, "), std::string::npos) << r.out;
  r = save({"roundtrip", "MAP07", "--out", "G"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_TRUE(r.out.ends_with("  round trip: identical\n")) << r.out;
  for (const std::string name : {"AV.DAT", "MB.DAT", "AT.DAT"}) {
    EXPECT_EQ(vlk::testing::run("cmp " + q("MAP07/" + name) + " " + q("G/" + name)).exit_code, 0) << name;
  }
  // The sidecar is compared by its parsed content, not its bytes. Python prints the whole
  // catalogue, so the check also fails if writing adds another key beside the scenario.
  EXPECT_EQ(vlk::testing::run("python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))[\"catalogue\"])' " +
                              q("G/VELKOR.JSON"))
                .out,
            "{'scenario': 7}\n");
}

TEST_F(SaveCommand, SidecarVersionIsTheOneInTheFile) {
  folder("MAP03", 13, 0, "MAP");
  for (const std::string version : {"1", "2", "3"}) {
    dir.write("MAP03/VELKOR.JSON", R"({"format": "velkor-save", "version": )" + version + "}");
    const CliRun r = save({"info", "MAP03"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find("  sidecar: version " + version + ", release ''"), std::string::npos) << r.out;
  }
}

TEST_F(SaveCommand, OutHoldingAnEarlierSetIsRefused) {
  folder("MAP07", 13, 0, "MAP");
  // A map written over an older save would leave its event files, marker and sidecar behind.
  // A link under such a name counts too: it is never written through, and the folder would read
  // back with what it points at.
  dir.write("other.dat", std::string_view("old"));
  // The lower and mixed case names show that the match ignores case, while the message repeats the
  // name as it stands in the folder.
  for (const std::string stale : {"CJ.DAT", "ci.dat", "SAV", "Map", "velkor.json", "MB.DAT", "link"}) {
    fs::remove_all(dir / "OLD");
    fs::create_directories(dir / "OLD");
    if (stale == "link") {
      // A relative link target is resolved from the folder of the link, so this points at
      // other.dat beside OLD.
      fs::create_symlink("../other.dat", dir / "OLD/AT.DAT");
    } else {
      dir.write("OLD/" + stale, std::string_view("old"));
    }
    const std::string name = stale == "link" ? "AT.DAT" : stale;
    dir.write("OLD/notes.txt", std::string_view("mine"));
    for (const std::string action : {"roundtrip", "to-save", "newgame"}) {
      const CliRun r = save({action, "MAP07", "--out", "OLD"});
      EXPECT_EQ(r.exit_code, 2) << action << " " << stale;
      EXPECT_NE(r.err.find("save " + action + ": --out OLD already holds " + name +
                           " of another set; choose a new or empty folder"),
                std::string::npos)
          << r.err;
      EXPECT_EQ(r.out, "");
      std::set<std::string> names;
      for (const fs::directory_entry& entry : fs::directory_iterator(dir / "OLD")) {
        names.insert(entry.path().filename().string());
      }
      EXPECT_EQ(names, (std::set<std::string>{name, "notes.txt"}));
      // For the link this reads through to other.dat, so it also proves that the target was not
      // overwritten.
      EXPECT_EQ(vlk::testing::read_text(dir / "OLD" / name), "old");
    }
  }
  // A folder with other files only, or one that does not exist yet, is written.
  fs::remove(dir / "OLD/AT.DAT");
  EXPECT_EQ(save({"roundtrip", "MAP07", "--out", "OLD"}).exit_code, 0);
  EXPECT_EQ(save({"to-save", "MAP07", "--out", "NEW/T"}).exit_code, 0);
}

TEST_F(SaveCommand, OutFolderOfThePlayersIsWrittenIntoAndKeepsItsEntries) {
  folder("MAP07", 13, 0, "MAP");
  for (const std::string action : {"roundtrip", "to-save", "newgame"}) {
    const std::string out = "OUT-" + action;
    fs::create_directories(dir / out / "deep/er");
    dir.write(out + "/notes.txt", std::string_view("mine"));
    dir.write(out + "/deep/er/photo.png", std::string_view("picture"));
    // This is mode 0750, which differs from the 0755 a new folder gets under the common umask 022,
    // so a folder made anew would show up in the mode check below.
    fs::permissions(dir / out, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    struct stat before {};
    ASSERT_EQ(::stat((dir / out).c_str(), &before), 0);
    // (A folder that holds a set already is refused: OutHoldingAnEarlierSetIsRefused.)
    const CliRun r = save({action, "MAP07", "--out", out});
    ASSERT_EQ(r.exit_code, 0) << action << ": " << r.err;
    struct stat after {};
    ASSERT_EQ(::stat((dir / out).c_str(), &after), 0);
    // An equal inode number shows that the files were written into the existing folder instead of
    // a new one being moved over it.
    EXPECT_EQ(after.st_ino, before.st_ino) << action << ": the folder was replaced";
    EXPECT_EQ(after.st_mode, before.st_mode) << action;
    EXPECT_EQ(vlk::testing::read_text(dir / out / "notes.txt"), "mine") << action;
    EXPECT_EQ(vlk::testing::read_text(dir / out / "deep/er/photo.png"), "picture") << action;
    EXPECT_TRUE(fs::is_regular_file(dir / out / "AV.DAT")) << action;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir / out))
      EXPECT_FALSE(entry.path().filename().string().starts_with(".velkor-")) << entry.path();
  }
}

TEST_F(SaveCommand, OutNamingTheInputFolderIsRefused) {
  folder("R16", 16, 5, "SAV");
  // The star stays outside the quotes so that the shell expands it. It expands in sorted order, so
  // both hashes read the files in the same sequence and a changed byte in one of them alters the
  // result.
  const std::string before = vlk::testing::run("cat " + q("R16") + "/* | sha256sum").out;
  // Three spellings of one folder: comparing the two names as text would miss the last two.
  for (const std::string out : {"R16", "R16/", "./R16/."}) {
    for (const std::string action : {"roundtrip", "to-save", "newgame"}) {
      // The scenario is given because R16 is no map name; without it newgame could end with 2 for
      // the missing number instead.
      const CliRun r = save({action, "R16", "--out", out, "--scenario", "1"});
      EXPECT_EQ(r.exit_code, 2) << action << " " << out;
      EXPECT_NE(r.err.find("is the input folder itself"), std::string::npos) << r.err;
    }
  }
  EXPECT_EQ(vlk::testing::run("cat " + q("R16") + "/* | sha256sum").out, before);
}

TEST_F(SaveCommand, ToSaveKeepsTheMapAndNamesItAMap) {
  folder("MAP03", 13, 0, "MAP");
  const CliRun r = save({"to-save", "MAP03", "--out", "T"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The folder name ends in 03 but the zero-filled AV.DAT holds scenario 0, and to-save reports
  // what is stored, unlike newgame, which can take the number from the name.
  EXPECT_NE(r.out.find("  map: scenario 0, "), std::string::npos) << r.out;
  EXPECT_TRUE(r.out.ends_with("  written to T as a save\n")) << r.out;
  EXPECT_TRUE(fs::is_regular_file(dir / "T/CI.DAT"));
  const CliRun back = save({"info", "T"});
  EXPECT_NE(back.out.find("  save: scenario 0, "), std::string::npos) << back.out;
}

}  // namespace
