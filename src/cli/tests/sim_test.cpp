// velkor-cli sim run without a map, run as the real program; its output is checked by a python
// script and its journal by jq.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <mod_kit.hpp>
#include <vlk/core/format.hpp>
#include <vlk/testing/support.hpp>

#include "../src/commands/sim_inputs.hpp"
#include "cli_run.hpp"

namespace {

namespace fs = std::filesystem;
using vlk::testing::shell_quote;
using vlk::testing::TempDir;
using vlk_cli_test::CliRun;

// No line end follows the last line, because the error messages put the text in brackets and close
// them right after it. The tests look for it as one block, and UsageIsThreeLinesOf402Bytes pins
// its size so that an accidental edit here is noticed.
constexpr std::string_view kUsage =
    "usage: sim run --days N [--cash X] [--income X] [--loan X --term 1..3] [--commands <file>] [--journal <file>] "
    "[--trace]\n"
    "       sim run (--days N | --years N) --map <folder> --exe <_.EXE> [--data <game folder>] [--no-tax] "
    "[--commands <file>] [--journal <file>] [--trace]\n"
    "       both: [--option <id>[=value]]... [--mods-dir <dir> [--enable <id>]... [--edition <id>]] "
    "[--rng-clock game|nominal] [--modern]";

CliRun sim(const std::vector<std::string>& args, const fs::path& cwd) {
  std::vector<std::string> words{"sim", "run"};
  words.insert(words.end(), args.begin(), args.end());
  return vlk_cli_test::run_cli(words, cwd);
}

// Checks the output of a synthetic run: the rules line, the header, `days` day lines on
// consecutive dates with the weekday advancing by one (0..6), and the end line whose DM figure is
// ten times the cash. Prints "ok" or what is wrong.
constexpr const char* kCheckScript = R"(import datetime, re, sys
days = int(sys.argv[2])
lines = open(sys.argv[1]).read().split('\n')
assert lines[-1] == '', 'no line end at the end'
lines = lines[:-1]
assert re.fullmatch(r'rules hash sha256:[0-9a-f]{64} \(0 key\(s\) patched by mods\)', lines[0]), lines[0]
assert lines[1] == 'date        weekday  cash         loans      aktiva       ytd_profit  income_tax  tax_due', lines[1]
body = [l for l in lines[2:-1] if not l.startswith('cmd tick ')]
assert len(body) == days, (len(body), days)
prev = None
for l in body:
    f = l.split()
    assert len(f) == 8, l
    y, m, d = (int(x) for x in f[0].split('-'))
    date = datetime.date(2000 + y % 4, m, d)
    wd = int(f[1])
    if prev:
        assert (date - prev[0]).days == 1, (prev, l)
        assert wd == (prev[1] + 1) % 7, (prev, l)
    prev = (date, wd)
end = re.fullmatch(r'end: (\d{4})-(\d\d)-(\d\d) 00:00 cash (-?\d+) units \((-?\d+) DM\), game running', lines[-1])
assert end, lines[-1]
assert int(end.group(5)) == 10 * int(end.group(4)), lines[-1]
assert f[0] == '-'.join(end.groups()[:3]), (f[0], lines[-1])
print('ok')
)";

// Saves the output to a file and returns what the script prints. With 2>&1 a failed python
// assertion ends up in the returned text, so comparing it with "ok" shows the reason in the test
// log. The script skips lines that start with "cmd tick ", so days counts day lines even when
// commands ran, and it accepts just runs that end with "game running". Game year 1 is handled as
// 2001 (2000 + 1 % 4), which gives python a calendar to step through.
std::string check_output(const TempDir& dir, const std::string& output, int days) {
  const fs::path script = dir.write("check.py", kCheckScript);
  const fs::path file = dir.write("out.txt", output);
  return vlk::testing::run("python3 " + shell_quote(script.string()) + " " + shell_quote(file.string()) + " " +
                           std::to_string(days) + " 2>&1")
      .out;
}

TEST(SimCommand, UsageIsThreeLinesOf402Bytes) {
  EXPECT_EQ(kUsage.size(), 402u);
  const TempDir dir;
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"sim"}, {"sim", "walk"}, {"sim", "run", "again", "--days", "1"}}) {
    const CliRun r = vlk_cli_test::run_cli(words, dir.path());
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("sim: expected the action 'run' (" + std::string(kUsage) + ")\n"), std::string::npos)
        << r.err;
  }
  const CliRun r = sim({"--days", "1", "--fast"}, dir.path());
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("sim: unknown option '--fast' (usage: sim run"), std::string::npos) << r.err;
}

TEST(SimCommand, NumbersAreCheckedWholeAndInRange) {
  const TempDir dir;
  // An unreadable command list ends an accepted command line with 1, after every check of the
  // numbers and before any simulation, so accepted values cost no run time.
  const std::string list = "missing.json";
  struct Case {
    std::vector<std::string> words;
    int exit_code;
    std::string message;
  };
  const std::string days_message = "--days N (1..364270) or, with --map, --years N (1..998) is required";
  const std::string money_message = "invalid --cash/--income/--loan/--term value";
  // Each row is read through its exit code: 1 means the numbers were accepted and the run stopped
  // at the missing list, 2 that the command line was rejected. Two limits are tried from both
  // sides: 364270 days, which is 998 years of 365 days, pass and 364271 do not; cash of 2000000000
  // passes and one more does not. 99999999999999999999 is above what 64 bits can hold, so it tests
  // how the parser handles overflow.
  const std::vector<Case> cases = {
      {{"--days", "364270"}, 1, "cannot open the command list"},
      {{"--days", "364271"}, 2, days_message},
      {{"--days", "0"}, 2, days_message},
      {{"--days", "-5"}, 2, days_message},
      {{"--days", "10x"}, 2, days_message},
      {{"--days", "+5"}, 2, days_message},
      {{"--days", " 5"}, 2, days_message},
      {{"--years", "5"}, 2, days_message},
      {{"--days", "3", "--years", "5", "--map", "M", "--exe", "E"}, 2, days_message},
      {{"--days", "1", "--cash", "-1000000000"}, 1, "cannot open the command list"},
      {{"--days", "1", "--cash", "2000000000"}, 1, "cannot open the command list"},
      {{"--days", "1", "--cash", "2000000001"}, 2, money_message},
      {{"--days", "1", "--term", "0"}, 2, money_message},
      {{"--days", "1", "--term", "4"}, 2, money_message},
      {{"--days", "1", "--loan", "1000000000"}, 2, money_message},
      {{"--days", "1", "--income", "1000000000"}, 1, "cannot open the command list"},
      {{"--days", "1", "--income", "99999999999999999999"}, 2, money_message},
      {{"--days", "1", "--rng-clock", "Game"}, 2, "--rng-clock must be 'game' or 'nominal'"},
      {{"--days", "1", "--rng-clock", "nominal"}, 1, "cannot open the command list"},
      {{"--days", "1", "--option", "no.such.option"}, 2, "sim run: --option no.such.option: "},
      {{"--days", "1", "--map", "M"}, 1, "cannot open the command list"},
      // A term belongs to a loan.
      {{"--days", "1", "--term", "2"}, 2, "sim run: --term needs --loan X (a loan above 0)"},
      {{"--days", "1", "--loan", "0", "--term", "2"}, 2, "sim run: --term needs --loan X (a loan above 0)"},
      {{"--days", "1", "--loan", "5", "--term", "2"}, 1, "cannot open the command list"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = c.words;
    words.insert(words.end(), {"--commands", list});
    const CliRun r = sim(words, dir.path());
    EXPECT_EQ(r.exit_code, c.exit_code) << testing::PrintToString(c.words) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << testing::PrintToString(c.words) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // --map without --exe is noticed only after the command list was read.
  dir.write("empty.json", "[]");
  const CliRun r = sim({"--days", "1", "--map", "M", "--commands", "empty.json"}, dir.path());
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("sim run: --map and --exe go together (usage: "), std::string::npos) << r.err;
}

TEST(SimCommand, LaterOptionOverridesTheNoTaxFlag) {
  const TempDir dir;
  const CliRun plain = sim({"--days", "1"}, dir.path());
  const CliRun flag = sim({"--days", "1", "--no-tax"}, dir.path());
  const CliRun undone = sim({"--days", "1", "--no-tax", "--option", "tweak.no_tax=off"}, dir.path());
  ASSERT_EQ(plain.exit_code, 0) << plain.err;
  ASSERT_EQ(flag.exit_code, 0) << flag.err;
  ASSERT_EQ(undone.exit_code, 0) << undone.err;
  EXPECT_NE(flag.err.find("sim run: rule option tweak.no_tax\n"), std::string::npos) << flag.err;
  EXPECT_EQ(undone.err.find("sim run: rule option"), std::string::npos) << undone.err;
  // "rules hash sha256:" is 18 characters and the hash 64, so 90 characters hold the whole hash
  // and stop before the day lines, where the tax could make a difference too.
  EXPECT_NE(flag.out.substr(0, 90), plain.out.substr(0, 90));  // the rules hash names the option
  // Equal output, hash included, means that an option switched off leaves the same rules as one
  // never given.
  EXPECT_EQ(undone.out, plain.out);
}

TEST(SimCommand, SyntheticRunPassesThePythonCheck) {
  const TempDir dir;
  const CliRun one = sim({"--days", "1"}, dir.path());
  ASSERT_EQ(one.exit_code, 0) << one.err;
  EXPECT_EQ(check_output(dir, one.out, 1), "ok\n") << one.out;
  EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), 4);

  const CliRun month = sim({"--days", "30", "--income", "500"}, dir.path());
  ASSERT_EQ(month.exit_code, 0) << month.err;
  EXPECT_EQ(check_output(dir, month.out, 30), "ok\n") << month.out;
  // The income is booked once a day, at noon.
  EXPECT_NE(month.out.find("\n0001-04-02        2     12500500          0     13348200         500"),
            std::string::npos)
      << month.out;
  EXPECT_NE(month.out.find("\n0001-04-03        3     12501000 "), std::string::npos) << month.out;
  // Two runs of one command line print the same bytes.
  const CliRun again = sim({"--days", "30", "--income", "500"}, dir.path());
  EXPECT_EQ(again.out, month.out);

  // A game lost at once prints no day line and names the outcome; the run itself completed.
  const CliRun lost = sim({"--days", "30", "--cash", "-5000"}, dir.path());
  EXPECT_EQ(lost.exit_code, 0) << lost.err;
  EXPECT_TRUE(lost.out.ends_with("  tax_due\nend: 0001-04-01 01:00 cash -5000 units (-50000 DM), game lost\n"))
      << lost.out;
}

TEST(SimCommand, LoanIsTakenOnceAtNineAndJournaled) {
  const TempDir dir;
  const CliRun r = sim({"--days", "3", "--loan", "100000", "--term", "2", "--journal", "j.json"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(check_output(dir, r.out, 3), "ok\n") << r.out;
  std::size_t loans = 0;
  for (std::size_t at = r.out.find("loan_take"); at != std::string::npos; at = r.out.find("loan_take", at + 1)) ++loans;
  EXPECT_EQ(loans, 1u) << r.out;
  EXPECT_TRUE(vlk::testing::contains_pattern(
      r.out, "cmd tick {n} 0001-04-01 09:000  loan_take amount=100000 term=2 -> ok message (0x0, 0x0) code 0 "
             "amount {n} index 0; cash {n}\n"))
      << r.out;
  // The log goes to grep through a here-document with a quoted EOF, so the shell leaves dollar
  // signs and backquotes in it alone. grep -c counts matching lines, hence the expected 1.
  EXPECT_EQ(vlk::testing::run("grep -c 'sim run: loan of 100000 for 2 year(s): ok interest ' <<'EOF'\n" + r.err +
                              "\nEOF")
                .out,
            "1\n");
  const std::string journal = shell_quote((dir / "j.json").string());
  // With -e jq turns a false or null result into a failing exit code; without it a wrong format
  // name would still give 0.
  EXPECT_EQ(vlk::testing::run("jq -e '.format==\"velkor-commands\"' " + journal).exit_code, 0);
  // The journal stamps the loan with tick 2808, the tick whose start the listing above shows as
  // 09:000.
  EXPECT_EQ(vlk::testing::run("jq -r '.commands[] | \"\\(.tick) \\(.cmd) \\(.amount) \\(.term)\"' " + journal).out,
            "2808 loan_take 100000 2\n");

  // Replayed from its journal the loan comes from the list, and a replay of the replay's journal
  // prints the same lines and writes the same journal.
  // The replay lists the command at the time it ran, as the live run did (09:000, the start of
  // the tick it is stamped with), so the two listings are the same.
  const CliRun replay = sim({"--days", "3", "--commands", "j.json", "--journal", "j2.json"}, dir.path());
  ASSERT_EQ(replay.exit_code, 0) << replay.err;
  EXPECT_EQ(replay.out, r.out);
  const CliRun again = sim({"--days", "3", "--commands", "j2.json", "--journal", "j3.json"}, dir.path());
  ASSERT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(again.out, replay.out);
  // The two replays are compared with each other; the journal of the live run, j.json, is not part
  // of this byte comparison.
  EXPECT_EQ(vlk::testing::run("cmp " + shell_quote((dir / "j2.json").string()) + " " +
                              shell_quote((dir / "j3.json").string()))
                .exit_code,
            0);
}

// A mod "divisor" in dir/mods whose rule file sets one key.
void write_divisor_mod(const TempDir& dir) {
  // The manifest names r.json under contents.rules, which ties the rule file to the mod. Tests
  // that run with this mod alone expect "1 key(s)" in the rules line, so a second key here would
  // break their counts.
  vlk::mods::kit::write_folder_mod(
      dir / "mods", "divisor",
      {{"mod.json", vlk::mods::kit::manifest_json("divisor", R"("contents":{"rules":["r.json"]})")},
       {"r.json", R"({"set":{"economy.newgame.map_divisor":7}})"}});
}

TEST(SimCommand, ModPatchingOneKeyIsCountedInTheRulesLine) {
  const TempDir dir;
  write_divisor_mod(dir);
  const CliRun r = sim({"--days", "1", "--mods-dir", "mods"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(vlk::testing::matches_pattern(r.out.substr(0, r.out.find('\n') + 1),
                                            "rules hash sha256:{*} (1 key(s) patched by mods)\n"))
      << r.out;
  // The position of the first line end is the length of the rules line: 18 characters of "rules
  // hash sha256:", 64 digits and 27 for " (1 key(s) patched by mods)" make 109.
  EXPECT_EQ(r.out.find('\n'), 109u);  // "sha256:" and 64 hex digits
  EXPECT_NE(r.err.find("sim run: rule patches: 1 file(s) applied, 1 key(s) set, 0 file(s) rejected, 0 conflict(s), 1 "
                       "key(s) differ from vanilla"),
            std::string::npos)
      << r.err;
  const CliRun without = sim({"--days", "1"}, dir.path());
  EXPECT_EQ(without.err.find("rule patches"), std::string::npos);
}

// Of a mod with Lua scripts only the rule patches apply. The run's output stays the rules line and
// the day lines; a warning in the log names each mod whose scripts do not run.
TEST(SimCommand, ModWithLuaScriptsAppliesItsRulePatchesAndIsOnlyWarnedAbout) {
  const TempDir dir;
  write_divisor_mod(dir);
  // This mod patches another key than divisor, so the two add up to 2 in the rules line. Its
  // script raises an error when its sim.day handler is called, which would make a script that does
  // run easier to notice.
  vlk::mods::kit::write_folder_mod(
      dir / "mods", "scripted",
      {{"mod.json", vlk::mods::kit::manifest_json(
                        "scripted", R"("api":"1.0","contents":{"rules":["r.json"],"scripts":{"sim":"sim/main.lua"}})")},
       {"r.json", R"({"set":{"economy.newgame.cash":5000000}})"},
       {"sim/main.lua", "vlk.on('sim.day', function() error('runs') end)"}});
  const CliRun r = sim({"--days", "1", "--mods-dir", "mods"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(vlk::testing::contains_pattern(r.out, "rules hash sha256:{*} (2 key(s) patched by mods)\n"
                                                    "date        weekday  cash {*}\n"))
      << r.out;
  EXPECT_TRUE(r.out.starts_with("rules hash ")) << r.out;
  EXPECT_EQ(r.out.find("Lua"), std::string::npos) << r.out;
  EXPECT_TRUE(vlk::testing::contains_pattern(
      r.err, "{*}WARN  [cli] {*}: sim run: the Lua scripts of mod 'scripted' do not run here, only its rule patches "
             "apply\n"))
      << r.err;
  // Equal first and last positions mean one occurrence. If the text were missing both would be
  // npos and equal too, but the pattern check just above has ruled that out.
  EXPECT_EQ(r.err.find("Lua scripts"), r.err.rfind("Lua scripts")) << "one warning: " << r.err;
  EXPECT_EQ(r.err.find("'divisor'"), std::string::npos) << "a mod without scripts: " << r.err;
}

// A mod asked for with --enable that does not load ends the run: it must not pass for a run with
// that mod's rules.
TEST(SimCommand, EnabledModThatDoesNotLoadEndsWithOne) {
  const TempDir dir;
  write_divisor_mod(dir);
  // A package with a file type that mods may not carry is rejected.
  vlk::mods::kit::write_folder_mod(dir / "mods", "broken",
                                   {{"mod.json", vlk::mods::kit::manifest_json("broken")}, {"tool.exe", ""}});
  struct Case {
    std::vector<std::string> enabled;
    std::string line;
  };
  // In the second case divisor is a usable mod, yet one enabled mod that is missing is enough to
  // end the run.
  const Case cases[] = {
      {{"--enable", "nosuch"},
       "sim run: mod 'nosuch' is not loaded: not installed: enabled, but no usable package with this id is in the "
       "mods folder"},
      {{"--enable", "divisor", "--enable", "broken"}, "sim run: mod 'broken' is not loaded: not installed: "},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words{"--days", "1", "--mods-dir", "mods"};
    words.insert(words.end(), c.enabled.begin(), c.enabled.end());
    const CliRun r = sim(words, dir.path());
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << "no rules line, no day line";
  }
  // The rejected package is named with its first problem.
  const CliRun r = sim({"--days", "1", "--mods-dir", "mods", "--enable", "broken"}, dir.path());
  EXPECT_NE(r.err.find("sim run: mod 'broken' is not loaded: not installed: enabled, but no usable package with this "
                       "id is in the mods folder; mods/broken was rejected: tool.exe: file type not allowed"),
            std::string::npos)
      << r.err;
  // The mod that loads runs with its rules.
  const CliRun ok = sim({"--days", "1", "--mods-dir", "mods", "--enable", "divisor"}, dir.path());
  EXPECT_EQ(ok.exit_code, 0) << ok.err;
  EXPECT_NE(ok.out.find("(1 key(s) patched by mods)"), std::string::npos) << ok.out;
}

// The command list is read like the files of a save: a FIFO is refused at once (never waited on),
// a device or folder is not read, and a file past the size limit is refused before it is read.
TEST(SimCommand, CommandListsAreRegularFilesOfBoundedSize) {
  const TempDir dir;
  // Opening a FIFO for reading normally blocks until another process opens it for writing. Nothing
  // does so here, so a program that opened it plainly would hang.
  ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);
  // Reading /dev/zero never reaches an end. It is reached through a link, so the message about a
  // device shows that the type of the link's target is checked.
  fs::create_symlink("/dev/zero", dir / "zero.json");
  fs::create_directory(dir / "folder.json");
  {
    // Sparse: 64 MiB and one byte, none of them written.
    dir.write("big.json", "[");
    fs::resize_file(dir / "big.json", 67108865);
  }
  struct Case {
    std::string file;
    std::string line;
  };
  const Case cases[] = {
      {"fifo.json", "sim run: command list fifo.json: a FIFO, not a regular file"},
      {"zero.json", "sim run: command list zero.json: a device, not a regular file"},
      {"folder.json", "sim run: command list folder.json: a folder, not a regular file"},
      {"big.json", "sim run: command list big.json: 67108865 bytes, more than 67108864"},
      {"missing.json", "sim run: cannot open the command list missing.json"},
  };
  for (const Case& c : cases) {
    // The hang guard: a list that is waited on ends with timeout's 124.
    const auto r = vlk::testing::run("cd " + shell_quote(dir.path().string()) + " && timeout 60 " +
                                     shell_quote(vlk_cli_test::cli_program().string()) +
                                     " sim run --days 1 --commands " + c.file + " 2>&1");
    EXPECT_EQ(r.exit_code, 1) << c.file << r.out;
    EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
  }
}

TEST(SimCommand, OutputAndJournalFailuresEndWithOne) {
  const TempDir dir;
  // On Linux each write to /dev/full fails for lack of space, and the last argument makes it the
  // program's standard output. The same kind of run succeeds elsewhere in these tests, so the exit
  // code of 1 comes from the failed output.
  const CliRun full =
      vlk_cli_test::run_cli({"sim", "run", "--days", "2"}, dir.path(), {}, fs::path("/dev/full"));
  EXPECT_EQ(full.exit_code, 1);
  EXPECT_NE(full.err.find("writing to standard output failed"), std::string::npos) << full.err;

  // The journal is written after the simulation: the end line is already printed when the missing
  // folder makes the command fail.
  const CliRun journal = sim({"--days", "2", "--journal", "no/such/folder/j.json"}, dir.path());
  EXPECT_EQ(journal.exit_code, 1);
  EXPECT_TRUE(journal.out.find("end: ") != std::string::npos) << journal.out;
  EXPECT_NE(journal.err.find("sim run: cannot write the journal no/such/folder/j.json"), std::string::npos)
      << journal.err;

  // A journal written whole replaces the earlier file; nothing else is left beside it.
  dir.write("keep/j.json", "earlier journal");
  const CliRun replaced = sim({"--days", "1", "--loan", "5000", "--journal", "keep/j.json"}, dir.path());
  ASSERT_EQ(replaced.exit_code, 0) << replaced.err;
  EXPECT_EQ(vlk::testing::run("jq -r '.commands[0].cmd' " + shell_quote((dir / "keep/j.json").string())).out,
            "loan_take\n");
  // A default-made directory_iterator marks the end of a listing, so the distance counts the
  // entries. More than one would mean a temporary file left beside the journal.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "keep"), fs::directory_iterator()), 1);
}

// Command lists come from anywhere: every list below ends with 0 or 1 and a message, never a
// crash (the sanitizer build runs them too).
TEST(SimCommand, UntrustedCommandListsEndCleanly) {
  const TempDir dir;
  // The seed 7 is fixed, so the lists can be built again for a failing case. Lists 0 to 11 mix
  // known and unknown commands, odd ticks and values of wrong types; 12 has version 99; 13 has an
  // amount of 5001 digits; 14 to 16 hold one well-formed command of each listed kind with numbers
  // drawn from the extremes, at ticks 2800, 2803 and so on up to 2863.
  const fs::path script = dir.write("lists.py", R"(import json, os, random, sys
d = sys.argv[1]
r = random.Random(7)
names = ['loan_take', 'loan_repay', 'vehicle_buy', 'vehicle_place', 'track_drag', 'land_buy', 'shares_buy',
         'set_rule', 'station_rename', 'set_name', 'demolish', 'no_such', 'LOAN_TAKE', '']
fields = ['amount', 'term', 'slot', 'model', 'cars', 'x', 'y', 'x0', 'y0', 'x1', 'y1', 'option', 'value', 'company',
          'text', 't0', 'level', 'index']
values = [0, -1, 1, 65535, 2147483647, -2147483648, 4294967296, 10 ** 30, 'x', None, True, [], {}]
for n in range(12):
    cmds, tick = [], 0
    for i in range(r.randrange(1, 8)):
        tick += r.choice([0, 1, 300, 7488])
        c = {'tick': r.choice([tick, tick, 18446744073709551615, -1, 'soon']), 'cmd': r.choice(names)}
        for f in r.sample(fields, r.randrange(0, 5)): c[f] = r.choice(values)
        cmds.append(c)
    json.dump(r.choice([cmds, {'format': 'velkor-commands', 'version': 1, 'commands': cmds}]),
              open(os.path.join(d, 'list%02d.json' % n), 'w'))
open(os.path.join(d, 'list12.json'), 'w').write('{"format": "velkor-commands", "version": 99, "commands": []}')
open(os.path.join(d, 'list13.json'), 'wb').write(b'[{"tick": 1, "cmd": "loan_take", "amount": 5' + b'0' * 5000 + b'}]')
# Well-formed commands whose numbers lie at the ends of their range reach the handlers.
fields = {'vehicle_sell': ['slot'], 'land_sell': ['x0', 'ys0', 'x1', 'ys1', 'view_level'],
          'freight_stop': ['slot', 'stop', 'load', 'unload'], 'schedule_stop': ['slot', 'edit', 'row', 'value', 'extend'],
          'subsidiary_buy': ['category', 'entry'], 'station_stage': ['station', 'expand', 'view_level'],
          'set_speed': ['speed'], 'vehicle_reverse': ['slot'], 'loan_repay': ['slot'], 'shares_sell': ['company', 'quantity'],
          'shares_buy': ['company', 'quantity'], 'subsidiary_sell': ['category', 'entry'],
          'schedule_months': ['slot', 'mask'], 'vehicle_buy': ['slot', 'model', 'cars'], 'set_view_level': ['level'],
          'super_project_open': ['project'], 'vehicle_place': ['slot', 'x', 'y', 'level'], 'demolish': ['x', 'y', 'level'],
          'land_buy': ['x0', 'ys0', 'x1', 'ys1', 'view_level'], 'loan_take': ['amount', 'term'],
          'schedule_set': ['slot', 'stop', 'departure', 'pm', 'turn'], 'vehicle_rename': ['slot']}
extremes = [-2147483648, -1, 0, 1, 7, 255, 65535, 2147483647]
for n in (14, 15, 16):
    cmds = []
    for i, (name, fs) in enumerate(sorted(fields.items())):
        cmds.append(dict({'tick': 2800 + 3 * i, 'cmd': name}, **{f: r.choice(extremes) for f in fs}))
    json.dump(cmds, open(os.path.join(d, 'list%02d.json' % n), 'w'))
)");
  ASSERT_EQ(vlk::testing::run("python3 " + shell_quote(script.string()) + " " + shell_quote(dir.path().string()))
                .exit_code,
            0);
  // 17 matches the files the script writes, list00 to list16, and {:02} matches its %02d; a list
  // added there also needs a higher bound here.
  for (int n = 0; n < 17; ++n) {
    const std::string list = fmt::format("list{:02}.json", n);
    const CliRun r = sim({"--days", "1", "--commands", list}, dir.path());
    // A crash ends with another code and fails here. Which of the two a list gets is left open;
    // the branches below then ask for a message on 1 and a finished run on 0.
    EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 1) << list << " " << r.exit_code << r.err;
    if (r.exit_code == 1) {
      EXPECT_TRUE(r.err.find("sim run: command list " + list + ": ") != std::string::npos ||
                  r.err.find("cannot schedule") != std::string::npos)
          << list << r.err;
    } else {
      EXPECT_NE(r.out.find("end: "), std::string::npos) << list << r.out;
    }
  }
}

TEST(SimInputs, LandRowValueSpreadsTheTotalOver128Rows) {
  struct Case {
    std::int32_t total;
    unsigned row;
    std::int32_t value;
  };
  // Each row gets total / 128 cut towards zero, and row 0 also takes the remainder. 847700 / 128
  // is 6622 with 84 left, so row 0 is 6706; -300 / 128 is -2 with -44 left, so row 0 is -46.
  for (const Case& c : {Case{847700, 0, 6706}, Case{847700, 5, 6622}, Case{847700, 127, 6622}, Case{-300, 0, -46},
                        Case{-300, 1, -2}, Case{0, 0, 0}}) {
    EXPECT_EQ(vlk::cli::sim_inputs::land_row_value(c.total, c.row), c.value) << c.total << " row " << c.row;
  }
  std::int64_t sum = 0;
  for (unsigned row = 0; row < 128; ++row) sum += vlk::cli::sim_inputs::land_row_value(847700, row);
  EXPECT_EQ(sum, 847700);
}

TEST(SimInputs, BasePricesCheckEachFile) {
  const TempDir dir;
  vlk::sim::city::BasePriceSource none;
  {
    vlk::testing::LogCapture log;
    vlk::cli::sim_inputs::load_base_prices(none, dir.path());
    EXPECT_EQ(log.count("missing or not 6144 bytes; its palette words stay 0"), 3u);
  }
  // With no DIP.DAT the day_night flag is true, and with no BASE.DAT its words stay 0.
  EXPECT_TRUE(none.day_night);
  EXPECT_EQ(none.base_dat, (std::array<std::uint16_t, 36>{}));

  std::string palette(6144, '\0');
  // The row length of 768 is no multiple of 251, so bytes in the same column of different rows
  // differ and a wrong row offset shows up.
  for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<char>(i % 251);
  dir.write("PLT1.COL", palette);
  // One byte short, 6143 instead of 6144: the file is refused whole and palette[1] stays zero,
  // while its neighbours load.
  dir.write("PLT2.COL", palette.substr(1));
  dir.write("PLT3.COL", palette);
  std::string base(100, '\0');
  for (std::size_t i = 0; i < base.size(); ++i) base[i] = static_cast<char>(i);
  dir.write("BASE.DAT", base);
  std::string dip(16, '\0');
  dir.write("DIP.DAT", dip);
  vlk::sim::city::BasePriceSource source;
  {
    vlk::testing::LogCapture log;
    vlk::cli::sim_inputs::load_base_prices(source, dir.path());
    EXPECT_EQ(log.count("missing or not 6144 bytes"), 1u);
    EXPECT_EQ(log.count("PLT2.COL missing or not 6144 bytes"), 1u);
  }
  // A file is 8 rows of 768 bytes, and 68 bytes from the start of each row are kept. Row 1 starts
  // at byte 768, which holds 768 % 251 = 15; row 7, column 67 is byte 5443, which holds 172.
  EXPECT_EQ(source.palette[0][1][0], 768 % 251);
  EXPECT_EQ(source.palette[2][7][67], (7 * 768 + 67) % 251);
  EXPECT_EQ(source.palette[1], (std::array<std::array<std::uint8_t, 68>, 8>{}));
  // Words are stored low byte first: bytes 0 and 1 hold 0 and 1, giving 0x0100, and word 35 takes
  // bytes 70 and 71.
  EXPECT_EQ(source.base_dat[0], 0x0100);
  EXPECT_EQ(source.base_dat[35], 71 << 8 | 70);
  EXPECT_FALSE(source.day_night);
  // day_night follows the last of the 16 bytes: false above with 0, true with 1. The same source
  // is loaded a second time, so a load has to replace the flag that an earlier one left.
  dip[15] = 1;
  dir.write("DIP.DAT", dip);
  vlk::cli::sim_inputs::load_base_prices(source, dir.path());
  EXPECT_TRUE(source.day_night);
}

TEST(SimInputs, CityValuesComeFromAvDat) {
  vlk::sim::transport::Network net;
  vlk::sim::city::City city(net);
  std::vector<std::uint8_t> av(7168, 0);
  // Unequal values in neighbouring bytes show the order: 2452 is y and 2453 is x.
  av[2452] = 10;
  av[2453] = 20;
  av[404] = 0x34;
  av[405] = 0x12;
  av[3604] = 1;
  av[3748] = 7;
  // Two bytes of 0xFF make 65535, which has to be read as a signed 16-bit value to give the
  // expected -1.
  av[3750] = 0xFF;
  av[3751] = 0xFF;
  // Low byte first this is 0x0FA0, the 4000 expected for outside_holder.
  av[22] = 0xA0;
  av[23] = 0x0F;
  av[3714] = 1;
  // The scenario is passed in: bytes 0 and 1 of av are 0, so the 7 found in the state comes from
  // this argument.
  vlk::cli::sim_inputs::load_city_av(city, av, 7);
  const vlk::sim::city::CityState& s = city.state;
  EXPECT_EQ(s.subs.x[0], 20);
  EXPECT_EQ(s.subs.y[0], 10);
  EXPECT_EQ(s.subs.counter[0], 0x1234);
  EXPECT_EQ(s.subs.count[0], 1);
  EXPECT_EQ(s.subs.total(), 1u);
  EXPECT_EQ(s.market.trend, 7);
  EXPECT_EQ(s.market.ref_index, -1);
  EXPECT_EQ(s.market.outside_holder, 4000);
  EXPECT_EQ(s.stats.airport, 1);
  EXPECT_EQ(s.scenario, 7);

  // The loader checks the size itself.
  av.pop_back();
  EXPECT_EQ(vlk::testing::error_text([&] { vlk::cli::sim_inputs::load_city_av(city, av, 7); }),
            "AV.DAT must be 7168 bytes, found 7167");
}

}  // namespace
