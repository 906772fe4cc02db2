/*
 * Pins down the command line in two ways: by calling the parser inside the test process and by
 * running the real program. The in-process tests pass words through parse_words, which gathers the
 * return code, the filled Options and both output streams in one Parsed value to look at. The
 * program tests start velkor in a temporary folder and compare exit code, standard output and
 * standard error. Both sides share the golden usage text, so a change to the help or to an error
 * line has to be made in the test data or the tables here as well.
 */
#include "shell/command_line.hpp"

#include <cstdint>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/testing/support.hpp>

#include "velkor_run.hpp"

namespace vlk::app {
namespace {

namespace fs = std::filesystem;
using shell_test::run_velkor;
using vlk::testing::TempDir;

// Read from the test data folder at each call, so the expected text stays independent of
// usage_text().
std::string usage_golden() { return vlk::testing::read_text(fs::path(VLK_SHELL_TEST_DATA) / "usage.txt"); }

// What one parse left behind. An empty code means that the program goes on to start; a value is
// the exit code to stop with, such as 2 for a usage error.
struct Parsed {
  std::optional<int> code;
  Options options;
  std::string out;
  std::string err;
};

Parsed parse_words(const std::vector<std::string>& words) {
  // These are views into the caller's strings, so words has to outlive the parse call; it does, as
  // a parameter of this function.
  std::vector<std::string_view> args(words.begin(), words.end());
  Parsed p;
  std::ostringstream out;
  std::ostringstream err;
  p.code = parse(args, p.options, out, err);
  p.out = out.str();
  p.err = err.str();
  return p;
}

TEST(CommandLine, UsageTextIsTheDocumentedOne) {
  const std::string golden = usage_golden();
  EXPECT_EQ(usage_text(), golden);
  // Counts newline characters, so a last line without one would not be counted. The number has to
  // follow when a line is added to usage.txt.
  EXPECT_EQ(std::count(golden.begin(), golden.end(), '\n'), 85);
}

// The help names the player data folders the program picks (resolve_user_dirs), and no folder of
// another system.
TEST(CommandLine, UsageNamesTheUserFoldersTheProgramUses) {
  const std::string_view usage = usage_text();
  EXPECT_EQ(usage.find("APPDATA"), std::string_view::npos);
  for (const std::string_view folder : {"~/.local/share/Velkor", "$XDG_DATA_HOME/Velkor", "<exe dir>/userdata"}) {
    EXPECT_NE(usage.find(folder), std::string_view::npos) << folder;
  }
}

// A window runs at 60 frames a second unless --fps says otherwise; a headless run's frames wait
// only for a rate given with --fps.
TEST(CommandLine, FrameRateIsTheGivenOneElse60InAWindowAndNoneHeadless) {
  // The headless rows carry --data because --headless without a data or user folder is refused
  // before any rate could be checked. The rate 0 stands for no waiting.
  const struct {
    std::vector<std::string> words;
    std::int32_t rate;
  } cases[] = {
      {{}, 60},
      {{"--fps", "30"}, 30},
      {{"--fps", "0"}, 0},
      {{"--headless", "--data", "D"}, 0},
      {{"--headless", "--data", "D", "--fps", "60"}, 60},
      {{"--fps=25", "--headless", "--data", "D"}, 25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    const Parsed p = parse_words(c.words);
    // Stops at a refused list, since the rate of half-filled options would say nothing; the
    // parser's own message is printed with the failure.
    ASSERT_EQ(p.code, std::nullopt) << p.err;
    EXPECT_EQ(frame_rate(p.options), c.rate);
  }
}

TEST(CommandLine, NoArgumentsGoOnWithTheDefaults) {
  const Parsed p = parse_words({});
  EXPECT_EQ(p.code, std::nullopt);
  // Unset must stay distinct from 0: unset becomes 60 in a window, while --fps 0 is kept as 0.
  EXPECT_EQ(p.options.fps, std::nullopt);
  EXPECT_EQ(frame_rate(p.options), 60);
  EXPECT_EQ(p.options.frames, 0u);
  EXPECT_EQ(p.options.window, (render::Size{}));
  EXPECT_FALSE(p.options.headless || p.options.editor || p.options.classic);
  EXPECT_FALSE(p.options.speed || p.options.ui_scale || p.options.editor_expert || p.options.replay_at);
  EXPECT_TRUE(p.out.empty() && p.err.empty());
}

// Each row is an accepted argument list with a check of what it stored. The rows also fix how
// repeated options behave: some replace the earlier value, others add to it.
TEST(CommandLine, StoredValues) {
  struct Case {
    std::vector<std::string> args;
    std::function<void(const Options&)> check;
  };
  const std::vector<Case> cases{
      {{"--replay-at", "3-7-1"},
       [](const Options& o) {
         // Year, month and day as numbers. Leading zeros are optional, so 3-7-1 and 0003-07-01 in
         // the next row store the same three values.
         EXPECT_EQ(o.replay_at, (std::array<std::uint16_t, 3>{3, 7, 1}));
       }},
      {{"--replay-at=0003-07-01"},
       [](const Options& o) {
         EXPECT_EQ(o.replay_at, (std::array<std::uint16_t, 3>{3, 7, 1}));
       }},
      {{"--replay-at", "0003-02-31"},
       [](const Options& o) {
         // The day is not checked against the length of its month: 31 February is stored as given.
         // Month 13 and day 0 are refused, as the program table below shows.
         EXPECT_EQ(o.replay_at, (std::array<std::uint16_t, 3>{3, 2, 31}));
       }},
      {{"--press", "overlay3"},
       [](const Options& o) {
         // The digit is a number of presses, not another button: overlay3 stores code 502 three
         // times, and plain overlay stores it once. The digits 0 and 6 are refused further down.
         EXPECT_EQ(o.press, (std::vector<std::uint16_t>{502, 502, 502}));
       }},
      {{"--press", "overlay"}, [](const Options& o) { EXPECT_EQ(o.press, (std::vector<std::uint16_t>{502})); }},
      {{"--press", "triple"},
       [](const Options& o) {
         // One name can stand for a sequence of different buttons, stored in the order they are
         // pressed.
         EXPECT_EQ(o.press, (std::vector<std::uint16_t>{154, 207}));
       }},
      {{"--press", "bank", "--press", "bugfixes-info"},
       [](const Options& o) { EXPECT_EQ(o.press, (std::vector<std::uint16_t>{498})); }},
      // A window of the window registry by name, kept apart from the button codes.
      {{"--press", "tool_rail"},
       [](const Options& o) {
         // A window name goes into press_window and leaves the code list empty. In the next row a
         // button given first keeps its code, whereas two button names in a row (bank, then
         // bugfixes-info) leave just the codes of the second.
         EXPECT_EQ(o.press_window, "tool_rail");
         EXPECT_TRUE(o.press.empty());
       }},
      {{"--press", "bank", "--press", "tool_rail"},
       [](const Options& o) {
         EXPECT_EQ(o.press, (std::vector<std::uint16_t>{142}));
         EXPECT_EQ(o.press_window, "tool_rail");
       }},
      {{"--bench-frames", "100"},
       [](const Options& o) {
         // Without --frames the bench count is also the frame limit; in the next row an explicit
         // --frames 50 stays 50 beside a bench count of 100.
         EXPECT_EQ(o.bench_frames, 100u);
         EXPECT_EQ(o.frames, 100u);
       }},
      {{"--frames", "50", "--bench-frames", "100"},
       [](const Options& o) {
         EXPECT_EQ(o.bench_frames, 100u);
         EXPECT_EQ(o.frames, 50u);
       }},
      {{"--frames", "0"}, [](const Options& o) { EXPECT_EQ(o.frames, 0u); }},
      {{"--editor", "--data", "D"},
       [](const Options& o) {
         // The folder after --editor is optional, so the parser has to decide whether the next
         // word belongs to it. Here --data is left to be read as an option of its own, but -h in
         // the next row is taken as the folder.
         EXPECT_TRUE(o.editor);
         EXPECT_TRUE(o.editor_folder.empty());
         EXPECT_EQ(o.data, fs::path("D"));
       }},
      {{"--editor", "-h"}, [](const Options& o) { EXPECT_EQ(o.editor_folder, fs::path("-h")); }},
      {{"--editor=MAP01"},
       [](const Options& o) {
         EXPECT_TRUE(o.editor);
         EXPECT_EQ(o.editor_folder, fs::path("MAP01"));
       }},
      {{"--editor"}, [](const Options& o) { EXPECT_TRUE(o.editor && o.editor_folder.empty()); }},
      {{"--editor", "M", "--ui-scale", "150%", "--editor-mode", "expert", "--save-as", "S", "--editor-script", "E"},
       [](const Options& o) {
         // The percent sign is dropped. The value 0 is kept for auto, and a typed 0 is refused, so
         // the two cannot be confused.
         EXPECT_EQ(o.ui_scale, 150);
         EXPECT_EQ(o.editor_expert, true);
         EXPECT_EQ(o.save_as, fs::path("S"));
         EXPECT_EQ(o.editor_script, fs::path("E"));
       }},
      {{"--ui-scale", "auto"}, [](const Options& o) { EXPECT_EQ(o.ui_scale, 0); }},
      {{"--load", "40", "--save-slot=40", "--speed", "0", "--fps", "0", "--zoom", "16"},
       [](const Options& o) {
         // This row sits on the edges of the ranges: 40 is the highest slot, 16 the highest zoom,
         // and 0 is valid for both speed and fps.
         EXPECT_EQ(o.load_slot, 40u);
         EXPECT_EQ(o.save_slot, 40u);
         EXPECT_EQ(o.speed, 0);
         EXPECT_EQ(o.fps, 0);
         EXPECT_EQ(o.zoom, 16);
       }},
      {{"--load=3", "--speed=80"},
       [](const Options& o) {
         EXPECT_EQ(o.load_slot, 3u);
         EXPECT_EQ(o.speed, 80);
       }},
      {{"--window", "1280x720", "--fullscreen", "--classic"},
       [](const Options& o) {
         EXPECT_EQ(o.window, (render::Size{1280, 720}));
         EXPECT_TRUE(o.fullscreen && o.classic);
       }},
      {{"--window-shot", "w.png", "--shot", "s.png", "--view", "1,2", "--new-game", "a", "--new-game", "3"},
       [](const Options& o) {
         EXPECT_EQ(o.window_shot, fs::path("w.png"));
         EXPECT_EQ(o.shot, fs::path("s.png"));
         EXPECT_EQ(o.shot_view, "1,2");
         // --new-game was given twice, and the later value replaces the first.
         EXPECT_EQ(o.new_game, "3");
         // --window-shot begins with the name of --window; the default size here proves that it
         // was not mistaken for it.
         EXPECT_EQ(o.window, (render::Size{}));
       }},
      {{"--import", "a", "--import=b", "--no-audio"},
       [](const Options& o) {
         // Unlike --new-game, repeated --import options add up, in the order given, whether
         // written with a space or with an equals sign.
         EXPECT_EQ(o.import_sources, (std::vector<fs::path>{"a", "b"}));
         EXPECT_TRUE(o.no_audio);
         EXPECT_TRUE(o.data.empty());
       }},
      {{"--headless", "--data", "--x", "--game-script", "g.json"},
       [](const Options& o) {
         // An option that must have a value takes the next word whatever it looks like, even with
         // leading dashes. This differs from --editor above.
         EXPECT_EQ(o.data, fs::path("--x"));
         EXPECT_EQ(o.game_script, fs::path("g.json"));
       }},
      // A script times its frames with --bench-frames, which also caps them.
      {{"--headless", "--data", "D", "--game-script", "g.json", "--bench-frames", "600"},
       [](const Options& o) {
         EXPECT_EQ(o.game_script, fs::path("g.json"));
         EXPECT_EQ(o.bench_frames, 600u);
         EXPECT_EQ(o.frames, 600u);
       }},
      {{"--headless", "--user-dir", "U", "--log-level", "nope", "--log-file", "L", "--crash-dir", "C",
        "--reset-settings", "--no-intro", "--no-videos", "--no-news-anims", "--skip-registration"},
       [](const Options& o) {
         EXPECT_EQ(o.log_level, "nope");  // checked at start-up
         EXPECT_EQ(o.log_file, fs::path("L"));
         EXPECT_EQ(o.crash_dir, fs::path("C"));
         EXPECT_TRUE(o.reset_settings && o.no_intro && o.no_videos && o.no_news_anims && o.skip_registration);
       }},
      {{"--headless", "--editor"}, [](const Options& o) { EXPECT_TRUE(o.headless && o.editor); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Parsed p = parse_words(c.args);
    // Does not stop on failure, so the stored values are still checked and reported for the same
    // row.
    EXPECT_EQ(p.code, std::nullopt) << p.err;
    c.check(p.options);
  }
}

TEST(CommandLine, TakeOptionForms) {
  const std::vector<std::string_view> args{"--window-shot", "x", "--window=", "--window", "--window"};
  std::string value;
  std::string error;
  // The index goes in and out: it names the word to look at, and when the value is a separate word
  // it is moved on to that word, from 0 to 1 in the second call.
  std::size_t i = 0;
  EXPECT_FALSE(take_option("--window", args, i, value, error));
  EXPECT_TRUE(take_option("--window-shot", args, i, value, error));
  EXPECT_EQ(value, "x");
  EXPECT_EQ(i, 1u);
  // With the equals form an empty value is still a match without an error here; the refusal of
  // empty values shows in the program table.
  i = 2;
  EXPECT_TRUE(take_option("--window", args, i, value, error));
  EXPECT_EQ(value, "");
  // Word 3 takes word 4 as its value although that is the option's own name, and the index ends on
  // 4.
  i = 3;
  EXPECT_TRUE(take_option("--window", args, i, value, error));
  EXPECT_EQ(value, "--window");
  EXPECT_EQ(i, 4u);
  EXPECT_TRUE(error.empty());
  // Word 4 is the last one, so no value follows. The result is still true, meaning that the name
  // matched; a caller has to look at error to learn that the value is missing.
  EXPECT_TRUE(take_option("--window", args, i, value, error));
  EXPECT_EQ(error, "option --window needs a value");
  i = 0;
  // A name longer than the word must not match either, so neither side may be compared as a mere
  // prefix.
  EXPECT_FALSE(take_option("--window-shot-x", args, i, value, error));
}

TEST(CommandLine, ParseNumberTable) {
  std::uint16_t u16 = 7;
  EXPECT_TRUE(parse_number("65535", u16));
  EXPECT_EQ(u16, 65535);
  // Leading zeros are read as decimal, not as octal.
  EXPECT_TRUE(parse_number("007", u16));
  EXPECT_EQ(u16, 7);
  // The whole text has to be digits within the type's range: 65536 is one too many for 16 bits,
  // and spaces, a plus sign, an empty text or trailing letters refuse it.
  for (const char* bad : {"65536", "-1", "+1", " 1", "1 ", "", "1x", "0x10"}) {
    EXPECT_FALSE(parse_number(bad, u16)) << bad;
  }
  std::int32_t i32 = 0;
  EXPECT_TRUE(parse_number("-5", i32));
  EXPECT_EQ(i32, -5);
  // A signed type accepts one minus sign with digits after it. 2147483648 is one above the largest
  // 32-bit value.
  for (const char* bad : {"-", "--5", "+5", "2147483648", "1.0"}) EXPECT_FALSE(parse_number(bad, i32)) << bad;
  std::uint64_t u64 = 0;
  EXPECT_TRUE(parse_number("18446744073709551615", u64));
  EXPECT_EQ(u64, std::numeric_limits<std::uint64_t>::max());
  // One above the maximum would wrap to 0 in 64 bits, so the overflow has to be noticed while
  // reading the digits.
  EXPECT_FALSE(parse_number("18446744073709551616", u64));
  std::uint32_t u32 = 0;
  EXPECT_TRUE(parse_number("4294967295", u32));
  EXPECT_FALSE(parse_number("4294967296", u32));
}

TEST(CommandLine, UsageErrorsInProcessPrintTheUsageAfterTheLine) {
  const Parsed p = parse_words({"--zoom", "17"});
  EXPECT_EQ(p.code, 2);
  EXPECT_EQ(p.err, "velkor: --zoom needs a number 1..16, got '17'\n" + usage_golden());
  EXPECT_TRUE(p.out.empty());
  const Parsed missing = parse_words({"--data"});
  EXPECT_EQ(missing.err, "velkor: option --data needs a value\n" + usage_golden());
  // Cross-checks print their one line only, except for --headless.
  const Parsed cross = parse_words({"--no-audio"});
  EXPECT_EQ(cross.err, "velkor: --no-audio is an --import option\n");
  // Judged after the whole list is read, because --data or --user-dir may follow --headless; yet
  // it prints the usage like an error in a single option.
  const Parsed headless = parse_words({"--headless"});
  EXPECT_EQ(headless.err, "velkor: --headless needs --data <folder> or --user-dir <dir>\n" + usage_golden());
}

// The real program: exit code and the first line of standard error.
TEST(VelkorProgram, ArgumentListTable) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string line;
  };
  // The lines of the cross-checks are named because several rows expect the same one, and two are
  // compared again in full at the end.
  const std::string a = "velkor: --save-as, --editor-mode and --editor-script are editor options (use them with --editor)";
  const std::string b = "velkor: --press is not supported with --editor (use --editor-mode for its modes)";
  // --bench-frames alone is accepted with a script even though it fills the frame limit too, so
  // the check has to tell a typed --frames from a derived one.
  const std::string c = "velkor: --game-script needs --headless and replaces --frames and --press (not with --editor)";
  const std::string d = "velkor: --no-audio is an --import option";
  const std::string e = "velkor: --headless needs --data <folder> or --user-dir <dir>";
  // Words are handled from left to right and the first decisive one wins: --bogus before --version
  // is an error with code 2, while --version before --bogus ends with 0. The last row is a valid
  // list that fails later, with code 1, as its new user folder holds no imported game.
  const std::vector<Case> cases{
      {{"--load", "0"}, 2, "velkor: --load needs a slot 1..40, got '0'"},
      {{"--load", "41"}, 2, "velkor: --load needs a slot 1..40, got '41'"},
      {{"--save-slot", "41"}, 2, "velkor: --save-slot needs a slot 1..40, got '41'"},
      {{"--load", "-1"}, 2, "velkor: --load needs a slot 1..40, got '-1'"},
      {{"--load", "1x"}, 2, "velkor: --load needs a slot 1..40, got '1x'"},
      {{"--load", ""}, 2, "velkor: option --load needs a value, not an empty one"},
      // An empty value (an unset variable of a calling script) is refused, not taken as none.
      {{"--game-script", "", "--headless", "--data", "D"}, 2, "velkor: option --game-script needs a value, not an empty one"},
      {{"--replay", ""}, 2, "velkor: option --replay needs a value, not an empty one"},
      {{"--new-game="}, 2, "velkor: option --new-game needs a value, not an empty one"},
      {{"--data", "", "--headless"}, 2, "velkor: option --data needs a value, not an empty one"},
      {{"--user-dir", ""}, 2, "velkor: option --user-dir needs a value, not an empty one"},
      {{"--editor", ""}, 2, "velkor: option --editor needs a folder, not an empty one"},
      {{"--editor", "--editor-script", ""}, 2, "velkor: option --editor-script needs a value, not an empty one"},
      // The arguments a line quotes are shown with their control bytes escaped.
      {{"\x1b]0;owned\x07"}, 2, "velkor: unknown option '\\x1b]0;owned\\x07'"},
      {{"--load", "\x1b[2J"}, 2, "velkor: --load needs a slot 1..40, got '\\x1b[2J'"},
      {{"--load"}, 2, "velkor: option --load needs a value"},
      {{"--speed", "81"}, 2, "velkor: --speed needs a number 0..80, got '81'"},
      {{"--speed", "-1"}, 2, "velkor: --speed needs a number 0..80, got '-1'"},
      {{"--fps", "1001"}, 2, "velkor: --fps needs a number 0..1000, got '1001'"},
      {{"--window", "1280X720"}, 2, "velkor: --window needs a size like 1280x720 (64..16384), got '1280X720'"},
      {{"--window", "63x100"}, 2, "velkor: --window needs a size like 1280x720 (64..16384), got '63x100'"},
      {{"--window", "100x16385"}, 2, "velkor: --window needs a size like 1280x720 (64..16384), got '100x16385'"},
      {{"--window", "1280"}, 2, "velkor: --window needs a size like 1280x720 (64..16384), got '1280'"},
      {{"--replay-at", "0003-13-01"}, 2, "velkor: --replay-at needs a date like 0003-07-01, got '0003-13-01'"},
      {{"--replay-at", "0003-07-00"}, 2, "velkor: --replay-at needs a date like 0003-07-01, got '0003-07-00'"},
      {{"--replay-at", "0003/07/01"}, 2, "velkor: --replay-at needs a date like 0003-07-01, got '0003/07/01'"},
      {{"--bench-frames", "0"}, 2, "velkor: --bench-frames needs a positive number, got '0'"},
      {{"--frames", "-1"}, 2, "velkor: --frames needs a non-negative number, got '-1'"},
      {{"--press", "overlay6"}, 2, "velkor: --press: unknown button or window 'overlay6'"},
      {{"--press", "overlay0"}, 2, "velkor: --press: unknown button or window 'overlay0'"},
      {{"--ui-scale", "0"}, 2, "velkor: --ui-scale needs auto or a percentage like 150, got '0'"},
      {{"--editor-mode", "Expert"}, 2, "velkor: --editor-mode needs simple or expert, got 'Expert'"},
      {{"--classic=1"}, 2, "velkor: unknown option '--classic=1'"},
      {{"map01"}, 2, "velkor: unknown option 'map01'"},
      {{"--save-as", "x"}, 2, a},
      {{"--editor-mode", "simple"}, 2, a},
      {{"--editor-script", "s"}, 2, a},
      {{"--editor", "--press", "system"}, 2, b},
      {{"--game-script", "g"}, 2, c},
      {{"--game-script", "g", "--headless", "--data", "D", "--frames", "5"}, 2, c},
      {{"--game-script", "g", "--headless", "--data", "D", "--frames", "5", "--bench-frames", "5"}, 2, c},
      {{"--game-script", "g", "--headless", "--data", "D", "--editor"}, 2, c},
      {{"--no-audio"}, 2, d},
      {{"--no-audio", "--editor"}, 2, d},
      {{"--headless"}, 2, e},
      {{"--bogus", "--version"}, 2, "velkor: unknown option '--bogus'"},
      {{"--version", "--bogus"}, 0, ""},
      {{"--load=3", "--headless", "--user-dir", (dir / "u").string()}, 1,
       "velkor: no imported game in " + (dir / "u" / "data").string() + " (use --data or --import)"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::PrintToString(k.args));
    const auto run = run_velkor(k.args, dir.path());
    EXPECT_EQ(run.exit_code, k.code) << run.err;
    // A usage error must be the very first line of standard error, with nothing on standard
    // output.
    if (k.code == 2) {
      EXPECT_EQ(run.first_err_line(), k.line);
      EXPECT_TRUE(run.out.empty());
    } else if (k.code == 1) {
      // A start-up failure may have other lines before it, so the message is searched for; the
      // added newline makes sure that it ends there.
      EXPECT_NE(run.err.find(k.line + "\n"), std::string::npos) << run.err;
    } else {
      EXPECT_EQ(run.err, "");
    }
  }
  // After a usage error the whole usage text follows the line; the cross-checks print one line,
  // except --headless.
  EXPECT_EQ(run_velkor({"--fps", "x"}, dir.path()).err, "velkor: --fps needs a number 0..1000, got 'x'\n" + usage_golden());
  // Compares the whole of standard error, which shows that no usage text follows this cross-check.
  EXPECT_EQ(run_velkor({"--save-as", "x"}, dir.path()).err, a + "\n");
  EXPECT_EQ(run_velkor({"--headless"}, dir.path()).err, e + "\n" + usage_golden());
}

TEST(VelkorProgram, VersionAndHelp) {
  TempDir dir;
  // The unknown option after --version is never reached, so it neither changes the exit code nor
  // adds an error line.
  const auto version = run_velkor({"--version", "--bogus"}, dir.path());
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "Velkor 1.0.0\n");
  const auto help = run_velkor({"--help"}, dir.path());
  EXPECT_EQ(help.exit_code, 0);
  // Help that was asked for goes to standard output; after a mistake the same text goes to
  // standard error.
  EXPECT_EQ(help.out, usage_golden());
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(run_velkor({"-h"}, dir.path()).out, usage_golden());
}

}  // namespace
}  // namespace vlk::app
