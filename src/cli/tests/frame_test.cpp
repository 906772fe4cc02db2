// The frame of velkor-cli, in process (with commands registered by this test) and through the
// real program (exit codes, standard output and error, crash reports of selftest-crash).
#include <vlk/cli/frame.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/cli/command.hpp>
#include <vlk/core/log.hpp>
#include <vlk/testing/support.hpp>

#include "cli_run.hpp"

namespace {

namespace fs = std::filesystem;
using vlk::testing::TempDir;

// ---- commands of this test program only ----

struct Seen {
  // Own strings, not views: they are read after the run has returned.
  std::vector<std::string> args;
  // An empty path means that the run had no log file.
  fs::path log_file;
  fs::path crash_dir;
  // Starts as off, a level that no test here sets, so a run that never reached the command cannot
  // pass for trace or error.
  vlk::log::Level cli_level = vlk::log::Level::off;
};
// The last call of zz-record leaves its data here for the test to check. A run that stops before
// the command leaves the values of the run before, so look at the exit code 7 first.
Seen g_seen;

// Copies what the frame handed over into g_seen. The frame itself answers with 0, 1 or 2 in these
// tests, so a 7 can only be the command's own result passed through.
int record_and_exit_7(const vlk::cli::Context& context) {
  g_seen.args.assign(context.args.begin(), context.args.end());
  g_seen.log_file = context.log_file;
  g_seen.crash_dir = context.crash_dir;
  // Read while the command runs, so it shows the level that the frame has set up from --log-level
  // by then.
  g_seen.cli_level = vlk::log::level("cli");
  return 7;
}

int throw_runtime_error(const vlk::cli::Context&) { throw std::runtime_error("boom"); }
int throw_with_controls(const vlk::cli::Context&) {
  // Mixes what must be escaped (ESC, BEL, a line feed, the three bytes of U+202E, which turns the
  // text direction) with what must stay: the two bytes of a UTF-8 letter and a backslash text that
  // looks escaped already. The literal is split before the "e" because a hex escape takes every
  // hex digit that follows: "\x9fe" would be one number too large for a char.
  throw std::runtime_error("bad \x1b]0;owned\x07 name\n\xe2\x80\xae, Stra\xc3\x9f" "e \\x1b");
}

// These objects register their commands while the program's static data is set up, before any test
// runs. The prefixes matter: "aa-" sorts before and "zz-" after all other names, and the registry
// test expects exactly these two at the ends of the list.
const vlk::cli::Registration kRecord{{"zz-record", "[word...]", "records what it was given", &record_and_exit_7}};
const vlk::cli::Registration kThrow{{"aa-throw", "", "throws", &throw_runtime_error}};
const vlk::cli::Registration kThrowControls{{"ab-throw-controls", "", "throws a text with control bytes",
                                             &throw_with_controls}};

// Runs the frame inside this process. The words are views, so the strings behind them must live
// until the call returns; a temporary built in the argument list does, since it lasts to the end
// of the full expression.
int run_words(std::vector<std::string_view> words) { return vlk::cli::run(words); }

// ---- the real program ----

using vlk_cli_test::CliRun;
using vlk_cli_test::run_cli;

// Only names of the form crash-*.txt count, so a log file in the same folder does not disturb the
// number of reports.
std::vector<fs::path> reports_in(const fs::path& dir) { return vlk::testing::files_in(dir, "crash-", ".txt"); }

// Counts the places where a text begins. The search goes on one character after each hit, so
// overlapping hits count too: "aa" is found twice in "aaa".
std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

// Compared byte for byte, so a change to the program's guides or options text has to be made here
// as well. It ends with the "commands:" line, and expect_usage reads everything after it as
// command lines.
const std::string kUsageHead =
    "usage: velkor-cli [options] <command> [arguments]\n"
    "       velkor-cli --version | --help\n"
    "\n"
    "Guides: docs/editor.md (the map commands), docs/installer.md (identify, import, make-manifest),\n"
    "docs/modding/ (mod, language), docs/building.md (sim runs and scripts).\n"
    "\n"
    "options:\n"
    "  --log-level <spec>  log levels, e.g. \"info,sim=trace,render=warn\" (default: VELKOR_LOG, then the\n"
    "                      build default: info for release, debug for debug builds; warn for `mod`)\n"
    "  --log-file <path>   also write a rotating log file\n"
    "  --crash-dir <dir>   folder for crash reports (default: the log file's folder, else "
    "<temp>/Velkor-<uid>/crash)\n"
    "\n"
    "commands:\n";

// The usage text of the program: the fixed head, then one line per command sorted by name with
// every summary in the column two places after the longest "  name arguments" head.
void expect_usage(const std::string& text) {
  // A failed ASSERT leaves only this helper, not the test that called it, so the caller goes on
  // with its next check.
  ASSERT_EQ(text.substr(0, kUsageHead.size()), kUsageHead);
  std::vector<std::string> lines;
  // Cuts the rest into lines. Each one must end in a line feed, the last included; pos then lands
  // exactly on the text's size and the loop ends.
  for (std::size_t pos = kUsageHead.size(); pos < text.size();) {
    const std::size_t end = text.find('\n', pos);
    ASSERT_NE(end, std::string::npos) << "last line without line end";
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  ASSERT_FALSE(lines.empty());
  std::vector<std::string> names;
  std::size_t column = 0;
  bool longest_seen = false;
  for (const std::string& line : lines) {
    ASSERT_EQ(line.substr(0, 2), "  ") << line;
    // The head ends at the first pair of spaces after the indent, so a head must not hold two
    // spaces in a row itself. For selftest-crash the head is 39 characters long, so gap is 39 and
    // the summary starts far to the right, at column.
    const std::size_t gap = line.find("  ", 2);
    ASSERT_NE(gap, std::string::npos) << line;
    const std::size_t summary = line.find_first_not_of(' ', gap);
    // The first line sets the column that all later lines are held to. 0 can stand for "not set
    // yet", because a summary never starts before the two places of the indent.
    if (column == 0) column = summary;
    EXPECT_EQ(summary, column) << "summary out of column: " << line;
    // Only the longest head is followed by exactly two spaces. If no line has that, the column is
    // wider than it needs to be.
    longest_seen = longest_seen || summary == gap + 2;
    // The name runs from the indent to the next space, which is the one before the arguments or,
    // for a command without arguments, the start of the gap.
    names.push_back(line.substr(2, line.find(' ', 2) - 2));
  }
  // With the column at 287, the longest head takes 285 characters, its indent of two included. A
  // longer arguments text in any command moves the column and this number with it.
  EXPECT_TRUE(longest_seen) << "no head is exactly two places before the summaries";
  // The longest head is sim's, with its whole arguments text on the one line.
  EXPECT_EQ(column, 287u);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  const auto sim = std::find(names.begin(), names.end(), "sim");
  ASSERT_NE(sim, names.end());
  // names and lines were filled in step, so the position of a name is also the position of its
  // line.
  EXPECT_EQ(lines[static_cast<std::size_t>(sim - names.begin())].substr(column),
            "run the simulation (synthetic economy, or a real map with vehicles, city growth, stock market and news) "
            "and print a daily or yearly summary");
  const auto selftest = std::find(names.begin(), names.end(), "selftest-crash");
  ASSERT_NE(selftest, names.end());
  const std::string& line = lines[static_cast<std::size_t>(selftest - names.begin())];
  EXPECT_EQ(line.substr(0, 39), "  selftest-crash [segv|abort|exception]");
  EXPECT_EQ(line.substr(column), "crash on purpose and write a crash report (test)");
}

// ---- in process ----

TEST(CliRegistry, FindsCommandsByTheirExactWordAndListsThemSorted) {
  ASSERT_NE(vlk::cli::find_command("selftest-crash"), nullptr);
  EXPECT_EQ(vlk::cli::find_command("selftest-crash")->arguments, "[segv|abort|exception]");
  // Near misses: another case, a mere beginning of the name, a trailing space and the empty word.
  // None of them may find the command.
  for (const std::string_view word : {"Selftest-crash", "selftest", "selftest-crash ", ""}) {
    EXPECT_EQ(vlk::cli::find_command(word), nullptr) << word;
  }
  std::vector<std::string> names;
  for (const auto& command : vlk::cli::commands()) names.emplace_back(command.name);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_EQ(names.front(), "aa-throw");
  EXPECT_EQ(names.back(), "zz-record");
}

// Runs several command lines in one process, one after the other. Each check of g_seen belongs to
// the run just above it, so the order of the statements matters.
TEST(CliFrame, CommandGetsItsWordsAndItsResultBecomesTheExitCode) {
  const TempDir dir;
  const std::string crash_dir = (dir / "reports").string();
  // Everything after the command word goes to the command untouched, even --help and an empty
  // word, which the frame would answer or refuse if they stood before it.
  EXPECT_EQ(run_words({"--crash-dir", crash_dir, "zz-record", "a", "--help", ""}), 7);
  EXPECT_EQ(g_seen.args, (std::vector<std::string>{"a", "--help", ""}));
  EXPECT_EQ(g_seen.crash_dir, crash_dir);
  EXPECT_TRUE(g_seen.log_file.empty());
  // The folder did not exist before, and the command neither crashed nor made it: the frame
  // creates it for a command that runs.
  EXPECT_TRUE(fs::is_directory(crash_dir));

  // Both forms of a global option; a later value wins.
  const std::string log_file = (dir / "logs" / "tool.log").string();
  EXPECT_EQ(run_words({"--log-level=trace", "--log-file", log_file, "--crash-dir=" + crash_dir, "zz-record"}), 7);
  EXPECT_EQ(g_seen.cli_level, vlk::log::Level::trace);
  EXPECT_EQ(g_seen.log_file, log_file);
  // The same option in both forms: trace is given first and error last, so error must be the level
  // the command sees.
  EXPECT_EQ(run_words({"--log-level=trace", "--log-level", "error", "--crash-dir", crash_dir, "zz-record"}), 7);
  EXPECT_EQ(g_seen.cli_level, vlk::log::Level::error);
  // Without --crash-dir the reports go beside the log file.
  EXPECT_EQ(run_words({"--log-file", log_file, "zz-record"}), 7);
  EXPECT_EQ(g_seen.crash_dir, dir / "logs");

  // A standard exception from the command is logged and gives 1.
  const vlk::testing::LogCapture log;
  EXPECT_EQ(run_words({"--crash-dir", crash_dir, "aa-throw"}), 1);
  EXPECT_EQ(log.count("ERROR [cli] "), 1u);
  // The searched text starts at the closing bracket, so what the log line puts in front of the
  // message is left open.
  EXPECT_EQ(log.count("): command 'aa-throw' failed: boom"), 1u);
}

// The failure line escapes what the exception says; UTF-8 and text escaped before stay readable.
TEST(CliFrame, FailureLineIsEscaped) {
  const TempDir dir;
  const vlk::testing::LogCapture log;
  EXPECT_EQ(run_words({"--crash-dir", (dir / "reports").string(), "ab-throw-controls"}), 1);
  // Each escaped byte becomes a backslash, an x and two hex digits, the line feed too (\x0a), so
  // the message stays on one line. The backslash that was in the text already is not doubled.
  EXPECT_EQ(log.count("): command 'ab-throw-controls' failed: bad \\x1b]0;owned\\x07 name\\x0a\\xe2\\x80\\xae, "
                      "Stra\xc3\x9f" "e \\x1b"),
            1u);
  // Looks for the raw ESC byte in all captured lines, not only in the failure line.
  EXPECT_EQ(log.count("\x1b"), 0u);
}

// ---- the real program ----

TEST(CliProgram, ExitCodesAndMessagesOfTheFrame) {
  const TempDir dir;
  const std::string crash = (dir / "crash").string();
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> env;
    int exit_code;
    std::string out;
    std::string err_start;  // "usage" stands for the usage text alone
    // If set, what follows err_start must be the whole usage text; if not, err_start must be all
    // of standard error. A row with an empty err_start and this flag therefore expects the usage
    // alone.
    bool usage_after = false;
  };
  const std::string level_error =
      "unknown log level 'loud' in level spec 'loud' (expected trace, debug, info, warn, error, fatal or off)";
  // The words are taken from the left and the first one that settles the matter wins. "--version
  // nonsense" succeeds because nothing after --version is looked at, while an empty word before
  // --version is taken as the command word and refused. Wrong usage gives 2 and, except for a bad
  // level spec, is followed by the usage text.
  const Case cases[] = {
      {{}, {}, 2, "", "", true},
      {{"--log-level", "debug"}, {}, 2, "", "", true},
      {{"--version"}, {}, 0, "Velkor 1.0.0\n", ""},
      {{"--version", "nonsense"}, {}, 0, "Velkor 1.0.0\n", ""},
      {{"--log-level"}, {}, 2, "", "velkor-cli: option --log-level needs a value\n", true},
      {{"--crash-dir", crash, "--log-file"}, {}, 2, "", "velkor-cli: option --log-file needs a value\n", true},
      // An empty value is an unset variable of the calling script.
      {{"--log-level", "", "map"}, {}, 2, "", "velkor-cli: option --log-level needs a value, not an empty one\n", true},
      {{"--crash-dir=", "map"}, {}, 2, "", "velkor-cli: option --crash-dir needs a value, not an empty one\n", true},
      {{"--log-levels=info", "map"}, {}, 2, "", "velkor-cli: unknown option '--log-levels=info'\n", true},
      {{"-", "map"}, {}, 2, "", "velkor-cli: unknown option '-'\n", true},
      {{"maps"}, {}, 2, "", "velkor-cli: unknown command 'maps'\n", true},
      {{"", "--version"}, {}, 2, "", "velkor-cli: unknown command ''\n", true},
      // Words of the command line are shown escaped.
      {{"\x1b]0;owned\x07"}, {}, 2, "", "velkor-cli: unknown command '\\x1b]0;owned\\x07'\n", true},
      {{"--\x1b[2J\xe2\x80\xae"}, {}, 2, "", "velkor-cli: unknown option '--\\x1b[2J\\xe2\\x80\\xae'\n", true},
      {{"--log-level", "\x1b[2J", "selftest-crash"},
       {},
       2,
       "",
       "velkor-cli: --log-level: unknown log level '\\x1b[2J' in level spec '\\x1b[2J' (expected trace, debug, info, "
       "warn, error, fatal or off)\n"},
      {{"--log-level", "loud", "selftest-crash"}, {}, 2, "", "velkor-cli: --log-level: " + level_error + "\n"},
      {{"--log-level=a b=info", "selftest-crash"},
       {},
       2,
       "",
       "velkor-cli: --log-level: invalid module name 'a b' in level spec 'a b=info' (letters, digits, '_', '-', "
       "'.')\n"},
  };
  for (const Case& c : cases) {
    // The row without words needs its own label, since front() must not be called on an empty
    // vector.
    SCOPED_TRACE(c.args.empty() ? std::string("(no words)") : c.args.front());
    const CliRun r = run_cli(c.args, dir.path(), c.env);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.out, c.out);
    // Has to be an ASSERT: it proves that standard error is at least as long as err_start, and the
    // substr below would throw if it were shorter.
    ASSERT_EQ(r.err.substr(0, c.err_start.size()), c.err_start);
    if (c.usage_after) {
      expect_usage(r.err.substr(c.err_start.size()));
    } else {
      EXPECT_EQ(r.err, c.err_start);
    }
  }
  for (const std::vector<std::string>& help : {std::vector<std::string>{"--help"}, {"-h", "map"}}) {
    const CliRun r = run_cli(help, dir.path());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    expect_usage(r.out);
  }
  // Text that cannot be written is a failure.
  for (const char* word : {"--version", "--help"}) {
    // Writing to /dev/full fails with "no space left", which gives 1, the code of a failed run,
    // not the 2 of wrong usage.
    const CliRun r = run_cli({word}, dir.path(), {}, "/dev/full");
    EXPECT_EQ(r.exit_code, 1) << word;
    EXPECT_EQ(r.err, "velkor-cli: writing to standard output failed: No space left on device\n") << word;
  }
  // One row names this folder with --crash-dir, but it stops at the missing value of --log-file.
  EXPECT_FALSE(fs::exists(crash)) << "no command ran, so no crash folder was made";
}

// --help and -h are the program's before the command word and the command's after it; the level
// check comes before the command sees them. Each row: where the word stands, the word, the command.
TEST(CliProgram, HelpBeforeTheCommandWordIsTheProgramsAfterItTheCommands) {
  const TempDir dir;
  const std::string bad_level =
      "velkor-cli: --log-level: unknown log level 'xx' in level spec 'nonsense=xx' (expected trace, debug, info, "
      "warn, error, fatal or off)\n";
  struct After {
    std::string command;
    std::string word;
    int exit_code;
    std::string err;  // a pattern for a line of standard error
    std::string out;  // a pattern for standard output; empty: nothing is written there
  };
  // The two words fail in different ways: --help is refused as an unknown option, while -h has a
  // single dash and is read as an ordinary word. So map, save and sim say what they expected
  // instead, and support-bundle accepts it as its folder and succeeds.
  const After after[] = {
      {"map", "--help", 2, "{*}map: unknown option '--help'\nusage: map info <folder> {*}", ""},
      {"map", "-h", 2, "{*}map: expected: info <folder>\nusage: map info <folder> {*}", ""},
      {"save", "--help", 2, "{*}save: unknown option '--help'\nusage: save info <folder>\n{*}", ""},
      {"save", "-h", 2, "{*}save: expected: info|roundtrip|newgame <folder>\nusage: save info <folder>\n{*}", ""},
      {"sim", "--help", 2, "{*}sim: unknown option '--help' (usage: sim run --days N {*}", ""},
      {"sim", "-h", 2, "{*}sim: expected the action 'run' (usage: sim run --days N {*}", ""},
      {"support-bundle", "--help", 2,
       "{*}support-bundle: unknown option '--help' (usage: support-bundle <out-dir> [file...] [--mods-dir <dir>])\n",
       ""},
      // A single dash starts no option: -h is the folder the bundle goes into.
      {"support-bundle", "-h", 0, "{*}support bundle written to '-h/velkor-support-{*}", "-h/velkor-support-{*}\n"},
  };
  for (const After& a : after) {
    SCOPED_TRACE(a.command + " " + a.word);
    const CliRun before = run_cli({a.word, a.command}, dir.path());
    EXPECT_EQ(before.exit_code, 0);
    EXPECT_EQ(before.err, "");
    expect_usage(before.out);

    const CliRun r = run_cli({a.command, a.word}, dir.path());
    EXPECT_EQ(r.exit_code, a.exit_code);
    // The log line, and the command's own usage; the program's usage text is not shown.
    EXPECT_TRUE(vlk::testing::contains_pattern(r.err, a.err)) << r.err;
    // Shows who answered: the command's usage may be there, the program's may not.
    EXPECT_EQ(r.err.find("usage: velkor-cli"), std::string::npos) << r.err;
    if (a.out.empty()) {
      EXPECT_EQ(r.out, "");
    } else {
      EXPECT_TRUE(vlk::testing::matches_pattern(r.out, a.out)) << r.out;
    }

    // A bad level spec is refused before the command runs, wherever the word stands after it.
    const CliRun checked = run_cli({"--log-level", "nonsense=xx", a.command, a.word}, dir.path());
    EXPECT_EQ(checked.exit_code, 2);
    EXPECT_EQ(checked.out, "");
    // Compared as a whole, so not even a log line of the command may stand beside the message.
    EXPECT_EQ(checked.err, bad_level);
    // Before the command word the word is the program's: it is answered before the level check.
    const CliRun first = run_cli({"--log-level", "nonsense=xx", a.word, a.command}, dir.path());
    EXPECT_EQ(first.exit_code, 0);
    EXPECT_EQ(first.err, "");
    expect_usage(first.out);
  }
  // Of the four runs made for the row with support-bundle and -h, only one reaches the command
  // with a good level spec. A second bundle would mean that the run with the bad spec had got as
  // far as the command too.
  EXPECT_EQ(vlk::testing::files_in(dir / "-h", "velkor-support-", "").size(), 1u)
      << "one bundle, from the run whose level spec was good";
}

// The log file is one the user names: standard output, a link (the file at its end takes the
// lines and the link stays) and a FIFO that another program reads all take the log, and a FIFO
// that no program reads is refused at once. A crash report never goes to the folder of a FIFO or
// device (/dev).
TEST(CliProgram, LogFileMayBeStandardOutputALinkOrAReadFifo) {
  const TempDir dir;
  dir.write("e.jsonl", "");
  // An empty script on a blank map gives a small valid map folder, M, with the name LOGS. The runs
  // below only need a command that succeeds and prints something known.
  ASSERT_EQ(run_cli({"map", "edit", "--blank", "--profile", "1", "--name", "LOGS", "--script", "e.jsonl", "--out", "M"},
                    dir.path())
                .exit_code,
            0);
  // The log repeats the command line, and each case appends its own file name to this text. That
  // works only while --log-file is the first option of those runs.
  const std::string logged = "Velkor 1.0.0 running: velkor-cli --log-file ";
  const CliRun out = run_cli({"--log-file", "/dev/stdout", "--log-level", "debug", "map", "info", "M"}, dir.path());
  EXPECT_EQ(out.exit_code, 0) << out.err;
  EXPECT_NE(out.out.find(logged + "/dev/stdout"), std::string::npos) << out.out;
  // The command's own output and the log share the stream here, and neither may push out the
  // other.
  EXPECT_NE(out.out.find("M: name 'LOGS'"), std::string::npos) << out.out;
  EXPECT_NE(out.out.find("crash handler installed, reports go to '/tmp/"), std::string::npos) << out.out;

  fs::create_directories(dir / "real");
  // The target is relative to the folder of the link, not to the working folder. The file does not
  // exist yet, so the link leads nowhere until the tool writes the log through it.
  fs::create_symlink("real/tool.log", dir / "link.log");
  const CliRun link = run_cli({"--log-file", "link.log", "--log-level", "debug", "map", "info", "M"}, dir.path());
  EXPECT_EQ(link.exit_code, 0) << link.err;
  // A tool that replaced the link by a new file would still have a good log, so the link itself is
  // checked as well.
  EXPECT_TRUE(fs::is_symlink(dir / "link.log"));
  EXPECT_NE(vlk::testing::read_text(dir / "real" / "tool.log").find(logged + "link.log"), std::string::npos);

  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  // Nobody has the FIFO open for reading at this point. A plain blocking open for writing would
  // wait for a reader, and this run would never end.
  const CliRun unread = run_cli({"--log-file", "pipe", "map", "info", "M"}, dir.path());
  EXPECT_EQ(unread.exit_code, 1);
  EXPECT_NE(unread.err.find("velkor-cli: cannot open log file 'pipe': a FIFO that no program reads"), std::string::npos)
      << unread.err;
  // With a reader (this test, which reads what the tool wrote once it has ended: far less than a
  // pipe holds).
  const int reader = ::open((dir / "pipe").c_str(), O_RDONLY | O_NONBLOCK);
  // O_NONBLOCK lets the open return although no writer is there yet. The descriptor must be open
  // before the tool starts and stay open until the read below, because a pipe drops its contents
  // when both ends are closed.
  ASSERT_GE(reader, 0);
  const CliRun read = run_cli({"--log-file", "pipe", "--log-level", "debug", "map", "info", "M"}, dir.path());
  EXPECT_EQ(read.exit_code, 0) << read.err;
  std::string got(65536, '\0');
  const ssize_t n = ::read(reader, got.data(), got.size());
  ::close(reader);
  // A failed read gives -1, which as a size would be enormous; it becomes an empty text here, and
  // the check below then fails with a clear message.
  got.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  EXPECT_NE(got.find(logged + "pipe"), std::string::npos) << got;
}

// A bad VELKOR_LOG gives 1, whereas the same bad spec in --log-level is wrong usage and gives 2.
TEST(CliProgram, LoggingThatCannotStartStopsTheCommand) {
  const TempDir dir;
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string err_line;
  };
  // "Segv" with a capital is a word that selftest-crash refuses with a message of its own. If the
  // command did run, it would leave that message instead of a crash, and the loop looks for it.
  // The second row names a folder as the log file, which cannot be opened for writing.
  const Case cases[] = {
      {{"selftest-crash", "Segv"},
       {"VELKOR_LOG=loud"},
       "velkor-cli: VELKOR_LOG: unknown log level 'loud' in level spec 'loud' (expected trace, debug, info, warn, "
       "error, fatal or off)\n"},
      {{"--log-file", dir.path().string(), "selftest-crash", "Segv"},
       {},
       "\nvelkor-cli: cannot open log file '" + dir.path().string() + "': "},
  };
  for (const Case& c : cases) {
    const CliRun r = run_cli(c.args, dir.path(), c.env);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    // Searched for and not compared as a whole, since the second row's message goes on with a
    // reason that is not spelled out here.
    EXPECT_NE(r.err.find(c.err_line), std::string::npos) << r.err;
    // The command did not run.
    EXPECT_EQ(r.err.find("selftest-crash: expected"), std::string::npos) << r.err;
  }
  // A bad VELKOR_LOG is said once, and only by the frame.
  const CliRun r = run_cli({"selftest-crash", "Segv"}, dir.path(), {"VELKOR_LOG=info,sim=loud"});
  EXPECT_EQ(r.exit_code, 1);
  // Equality with all of standard error is what proves that the message comes once and from
  // nowhere else.
  EXPECT_EQ(r.err,
            "velkor-cli: VELKOR_LOG: unknown log level 'loud' in level spec 'info,sim=loud' (expected trace, debug, "
            "info, warn, error, fatal or off)\n");
}

TEST(CliProgram, SelftestCrashRefusesOtherWords) {
  const TempDir dir;
  struct Case {
    std::vector<std::string> words;
    std::string message;
  };
  // The kinds are matched exactly, case included. With two words the first is shown and the count
  // tells the rest, even if that first word is a valid kind.
  const Case cases[] = {
      {{"Segv"}, "selftest-crash: expected one of segv, abort, exception, got 'Segv' (1 arguments)\n"},
      {{"crash"}, "selftest-crash: expected one of segv, abort, exception, got 'crash' (1 arguments)\n"},
      {{"segv", "abort"}, "selftest-crash: expected one of segv, abort, exception, got 'segv' (2 arguments)\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--crash-dir", (dir / "crash").string(), "selftest-crash"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    const CliRun r = run_cli(args, dir.path());
    EXPECT_EQ(r.exit_code, 2);
    // Only the end is compared, because the message is a log line and has a varying start.
    EXPECT_TRUE(r.err.ends_with(c.message)) << r.err;
    EXPECT_TRUE(reports_in(dir / "crash").empty());
  }
}

// Each kind really ends the program, so it runs as a child process and is judged by its exit code,
// its standard error and the report it leaves.
TEST(CliProgram, SelftestCrashLeavesOneFullReportPerKind) {
  struct Case {
    std::string kind;
    int exit_code;
    std::string reason;
  };
  // A program ended by a signal is given as 128 plus the signal's number: 139 for SIGSEGV (11) and
  // 134 for SIGABRT (6). The unhandled exception also ends in abort(), so it shares 134 and only
  // the reason tells the two apart.
  const Case cases[] = {
      {"segv", 128 + 11, "SIGSEGV (invalid memory access) at address 0x10 (address not mapped)"},
      {"abort", 128 + 6, "SIGABRT (abort() called)"},
      {"exception", 128 + 6, "unhandled C++ exception std::runtime_error: selftest: unhandled exception (kind exception)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // A new folder for every kind, so that exactly one report can be expected below.
    const TempDir dir;
    const std::string crash = (dir / "crash").string();
    const CliRun r = run_cli({"--crash-dir", crash, "selftest-crash", c.kind}, dir.path());
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    const auto reports = reports_in(crash);
    ASSERT_EQ(reports.size(), 1u) << r.err;
    const std::string report = vlk::testing::read_text(reports[0]);

    // The fixed pieces of the report in the order they must appear. Each piece stops where
    // something varies between runs, such as the time, an address or a source path.
    const std::string in_order[] = {
        "Velkor crash report\n===================\nversion:  Velkor 1.0.0\ntime:     ",
        "\nreason:   " + c.reason + "\n",
        "\n== Active scopes (VLK_LOG_SCOPE, outermost first) ==\n",
        " (crashing thread):\n  #0 SelftestCrash [kind=" + c.kind + "]  in ",
        "\n  #1 LoadMap [file=SELFTEST.MAP slot=3]  in ",
        "\n  #2 TickTrain [train=7 x=17 y=42]  in ",
        "\n== Stack trace (raw addresses, innermost first; the top frames are the crash handler) ==\n#0 0x",
        "\n== Last log lines (oldest first) ==\n",
        "selftest-crash: debug marker 4711\n",
        "selftest-crash: train 7 at (17, 42)\n",
        "selftest-crash: crashing now (" + c.kind + ")\n",
        "\n== Stack trace (symbolized) ==\nStack trace (most recent call first):\n",
        "\n== App info ==\napp: velkor-cli\ncommand line: velkor-cli --crash-dir " + crash + " selftest-crash " +
            c.kind + "\nedition: selftest\ngame date: 1995-04-10\ncash: 123456700\nselftest kind: " + c.kind +
            "\n\n== End of report ==\n",
    };
    // The search for a piece starts after the end of the one before. A text that occurs only
    // earlier in the report counts as missing, and two pieces cannot share a line feed.
    std::size_t pos = 0;
    for (const std::string& text : in_order) {
      const std::size_t found = report.find(text, pos);
      ASSERT_NE(found, std::string::npos) << "missing or out of order: " << text << "\n" << report;
      pos = found + text.size();
    }
    // The scopes of a second, idle thread have to be in the report too. This is searched for apart
    // from the list above, so its place in the report is left open.
    EXPECT_TRUE(vlk::testing::contains_pattern(report, "thread t{n}:\n  #0 SelftestWorker [worker=1 job=idle]  in {*}\n"));
    // A frame with function, source file and line shows that the addresses were turned into names,
    // which the raw trace alone would not.
    EXPECT_TRUE(vlk::testing::contains_pattern(report, "#{n} 0x{*} in {*}crash_now{*} at {*}selftest_crash.cpp:{n}\n"))
        << report;

    EXPECT_NE(r.err.find("selftest-crash: starting, kind " + c.kind + ", reports in '" + crash + "'\n"),
              std::string::npos);
    // The exception kind could be reported twice, once for the exception and once for the SIGABRT
    // that follows it. Just one line is allowed.
    EXPECT_EQ(count_of(r.err, "velkor: crashed ("), 1u) << r.err;
    EXPECT_NE(r.err.find("velkor: crashed (" + c.reason + "); report written to " + crash + "/" +
                         reports[0].filename().string() + "\n"),
              std::string::npos)
        << r.err;
  }
}

// The crash folder of the real program: a new one is the user's alone, and a link in its place is
// refused, so that the report of the crash goes to standard error after the reason and nothing is
// written where the link leads.
TEST(CliProgram, SelftestCrashMakesAPrivateFolderAndRefusesALink) {
  const TempDir dir;
  // Neither of the two levels exists, so the program has to make the parent as well.
  const fs::path made = dir / "new" / "crash";
  const CliRun fresh = run_cli({"--crash-dir", made.string(), "selftest-crash", "segv"}, dir.path());
  EXPECT_EQ(fresh.exit_code, 128 + 11) << fresh.err;
  struct stat info {};
  ASSERT_EQ(::lstat(made.c_str(), &info), 0);
  // The mask 07777 takes in the set-id and sticky bits, so the mode must be 0700 and nothing more.
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  EXPECT_EQ(reports_in(made).size(), 1u) << fresh.err;

  fs::create_directory(dir / "elsewhere");
  // The link leads to an existing, empty folder that could take a report, so being a link is the
  // only ground for the refusal.
  fs::create_directory_symlink(dir / "elsewhere", dir / "crash");
  const std::string crash = (dir / "crash").string();
  const CliRun r = run_cli({"--crash-dir", crash, "selftest-crash", "segv"}, dir.path());
  // The refused folder changes neither the course of the command nor its exit code; only the place
  // of the report is different.
  EXPECT_EQ(r.exit_code, 128 + 11) << r.err;
  const std::string line =
      "velkor: cannot use crash report folder '" + crash + "': a symbolic link; the crash report follows here\n";
  const std::size_t at = r.err.find(line);
  ASSERT_NE(at, std::string::npos) << r.err;
  // Everything after the notice must be the report, from its title on, with no other line in
  // between.
  const std::string report = r.err.substr(at + line.size());
  EXPECT_TRUE(report.starts_with("Velkor crash report\n")) << report;
  EXPECT_NE(report.find("\nreason:   SIGSEGV (invalid memory access)"), std::string::npos) << report;
  EXPECT_NE(report.find("\nselftest kind: segv\n\n== End of report ==\n"), std::string::npos) << report;
  EXPECT_EQ(r.err.find("report written to"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_symlink(dir / "crash"));
  // The link was not followed, not even to create an empty file.
  EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
}

TEST(CliProgram, CrashFolderFollowsTheOptions) {
  const TempDir dir;
  // Given to the program as TMPDIR, so the row without options stays inside the test's folder and
  // finds no reports of earlier runs.
  const fs::path tmp = dir / "tmp";
  fs::create_directories(tmp);
  const fs::path own_temp = tmp / ("Velkor-" + std::to_string(::geteuid()));
  struct Case {
    std::vector<std::string> options;
    fs::path reports;
    // Empty if the row writes no log file; the check of the log is then left out.
    fs::path log;
  };
  // Relative names count from the working folder. "logs/tool.log" puts the reports into cwd/logs,
  // a bare "tool.log" into cwd itself, --crash-dir wins over the log file's folder, and without
  // either option the user's folder under TMPDIR is used.
  const Case cases[] = {
      {{"--log-file", "tool.log"}, dir / "cwd", dir / "cwd" / "tool.log"},
      {{"--log-file", "logs/tool.log"}, dir / "cwd" / "logs", dir / "cwd" / "logs" / "tool.log"},
      {{"--crash-dir", "x", "--log-file", "y/tool.log"}, dir / "cwd" / "x", dir / "cwd" / "y" / "tool.log"},
      {{}, own_temp / "crash", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reports.string());
    // The rows share one working folder, so it is emptied each time to keep the count at one
    // report. The temporary folder is not emptied, which works because only the last row writes
    // there.
    fs::remove_all(dir / "cwd");
    fs::create_directories(dir / "cwd");
    std::vector<std::string> args = c.options;
    // The options have to stand before the command word; after it they would be handed to
    // selftest-crash as its arguments.
    args.insert(args.end(), {"selftest-crash", "abort"});
    const CliRun r = run_cli(args, dir / "cwd", {"TMPDIR=" + tmp.string()});
    EXPECT_EQ(r.exit_code, 128 + 6) << r.err;
    EXPECT_EQ(reports_in(c.reports).size(), 1u) << r.err;
    // The log file receives the command's lines up to the crash.
    if (!c.log.empty()) {
      EXPECT_NE(vlk::testing::read_text(c.log).find("selftest-crash: crashing now (abort)\n"), std::string::npos);
    }
  }
  // The shared temporary folder holds a private folder of this user.
  struct stat info {};
  // Needs the row without options to have run, as that is the one that creates this folder. lstat
  // looks at the entry itself, so a link to a folder would fail the next check.
  ASSERT_EQ(::lstat(own_temp.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// The second run uses the same folder and the same kind of crash, so it must pick another file
// name and leave the first report in place.
TEST(CliProgram, TwoCrashesGiveTwoReports) {
  const TempDir dir;
  const std::string crash = (dir / "crash").string();
  for (int i = 0; i < 2; ++i) {
    const CliRun r = run_cli({"--crash-dir", crash, "selftest-crash", "abort"}, dir.path());
    EXPECT_EQ(r.exit_code, 128 + 6) << r.err;
  }
  EXPECT_EQ(reports_in(crash).size(), 2u);
}

}  // namespace
