#include "shell/startup.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <vlk/app/classic_restart.hpp>
#include <vlk/app/gamedata/game_data.hpp>
#include <vlk/content/fixtures.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

#include "game_folder.hpp"
#include "velkor_run.hpp"

namespace vlk::app {
namespace {

namespace fs = std::filesystem;
using shell_test::run_velkor;
using vlk::testing::LogCapture;
using vlk::testing::TempDir;
using vlk::testing::shell_quote;

std::vector<std::string> entries_below(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir)) names.push_back(fs::relative(e.path(), dir).string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Startup, ProgramFolder) {
  EXPECT_EQ(program_folder("/opt/velkor/bin/velkor", "ignored"), fs::path("/opt/velkor/bin"));
  EXPECT_EQ(program_folder("", "/usr/games/velkor"), fs::path("/usr/games"));
  // A start through the search path: argv[0] is a bare name, the current folder is the folder.
  EXPECT_EQ(program_folder("", "velkor"), fs::current_path());
  EXPECT_EQ(program_folder("", ""), fs::path());
}

// The game goes on in the import screen's language unless the settings already name one.
TEST(Startup, FirstRunLanguageIsKeptOnlyWithoutASetting) {
  for (const Language shown : {Language::de, Language::en}) {
    Settings none;
    EXPECT_TRUE(keep_first_run_language(none, shown));
    EXPECT_EQ(none.language, shown);
    Settings chosen;
    chosen.language = Language::en;
    EXPECT_FALSE(keep_first_run_language(chosen, shown));
    EXPECT_EQ(chosen.language, Language::en);
  }
}

// The line quotes the level text given with its control bytes and broken UTF-8 escaped, as velkor-cli
// quotes it: nothing of it reaches the terminal as it is.
TEST(Startup, BadLogLevelEndsBeforeAnyLogFile) {
  const std::string expected = "(expected trace, debug, info, warn, error, fatal or off)\n";
  for (const auto& [spec, quoted] : std::vector<std::pair<std::string, std::string>>{
           {"app=nope", "unknown log level 'nope' in level spec 'app=nope' "},
           {"x\xff\x1b[31mRED", "unknown log level 'x\\xff\\x1b[31mRED' in level spec 'x\\xff\\x1b[31mRED' "}}) {
    SCOPED_TRACE(quoted);
    TempDir dir;
    const auto run = run_velkor({"--log-level", spec, "--user-dir", (dir / "u").string()}, dir.path());
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.err, "velkor: --log-level: " + quoted + expected);
    EXPECT_TRUE(fs::is_directory(dir / "u" / "logs"));
    EXPECT_FALSE(fs::exists(dir / "u" / "logs" / "velkor.log"));
  }
}

TEST(Startup, HeadlessWithoutUserDirTouchesNoHome) {
  TempDir dir;
  fs::create_directories(dir / "home");
  const auto run = run_velkor({"--headless", "--data", "/x"}, dir.path(), {"HOME=" + (dir / "home").string()});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("velkor: data folder '/x' is not a folder"), std::string::npos) << run.err;
  EXPECT_TRUE(entries_below(dir / "home").empty());
  EXPECT_EQ(entries_below(dir.path()), std::vector<std::string>{"home"});
}

TEST(Startup, HeadlessWithoutGameDataNamesTheFolder) {
  TempDir dir;
  const fs::path user = dir / "U";
  const auto run = run_velkor({"--headless", "--user-dir", user.string()}, dir.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("velkor: no imported game in " + (user / "data").string() + " (use --data or --import)\n"),
            std::string::npos)
      << run.err;
  // The user folders are made; the data folder is not. The crash folder is the user's alone.
  for (const char* sub : {"saves", "logs", "crash", "mods", "languages"}) EXPECT_TRUE(fs::is_directory(user / sub)) << sub;
  struct stat crash {};
  ASSERT_EQ(::lstat((user / "crash").c_str(), &crash), 0);
  EXPECT_EQ(crash.st_mode & 07777, 0700u);
  EXPECT_FALSE(fs::exists(user / "data"));
  // Headless runs write no log file unless --log-file names one.
  EXPECT_FALSE(fs::exists(user / "logs" / "velkor.log"));
  const auto logged =
      run_velkor({"--headless", "--user-dir", user.string(), "--log-file", (dir / "x.log").string()}, dir.path());
  EXPECT_EQ(logged.exit_code, 1);
  EXPECT_NE(vlk::testing::read_text(dir / "x.log").find(" starting: velkor --headless"), std::string::npos);
}

// A user folder whose log file cannot be written (here a folder in its place, which stops root as
// well) does not stop a headless run, which writes no log file.
TEST(Startup, HeadlessRunDoesNotOpenTheUserLogFile) {
  TempDir dir;
  const fs::path user = dir / "U";
  fs::create_directories(user / "logs" / "velkor.log");
  const auto run = run_velkor({"--headless", "--user-dir", user.string()}, dir.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("velkor: no imported game in " + (user / "data").string() + " (use --data or --import)\n"),
            std::string::npos)
      << run.err;
}

// The log file's place holding a pipe (a plain open waits for a reader for ever), a folder or a
// link (the log would be appended to what it names): the game says once that it goes on without
// a log file, and goes on; the thing in the log file's place is left as it is.
TEST(Startup, LogFileThatIsNoRegularFileIsSaidOnceAndTheGameGoesOn) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& log, const fs::path& outside)> make;
    std::string reason;
  };
  const std::vector<Case> cases{
      {"pipe", [](const fs::path& log, const fs::path&) { ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0); },
       "a FIFO, not a regular file"},
      {"folder", [](const fs::path& log, const fs::path&) { fs::create_directories(log / "inner"); }, "a folder, not a regular file"},
      {"link", [](const fs::path& log, const fs::path& outside) { fs::create_symlink(outside, log); },
       "a symbolic link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path user = dir / "U";
    const fs::path log = user / "logs" / "velkor.log";
    fs::create_directories(log.parent_path());
    const fs::path outside = dir.write("outside.txt", "kept\n");
    c.make(log, outside);
    const auto run = run_velkor({"--user-dir", user.string(), "--frames", "3"}, dir.path(), {}, {0, 60});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    const std::string said =
        "velkor: cannot open log file '" + log.string() + "': " + c.reason + "; going on without a log file\n";
    EXPECT_NE(run.err.find(said), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("cannot open log file"), run.err.rfind("cannot open log file")) << "said once\n" << run.err;
    EXPECT_EQ(vlk::testing::read_text(outside), "kept\n");
    EXPECT_EQ(fs::symlink_status(log).type(), c.reason == "a symbolic link" ? fs::file_type::symlink
                                              : c.reason == "a folder, not a regular file" ? fs::file_type::directory
                                                                             : fs::file_type::fifo);
  }
}

// A log file named on the command line may be a link (the file at its end takes the lines, the
// link stays), a FIFO that another program reads or a device: the game writes to it. One that
// takes no lines (/dev/full) or a FIFO that no program reads is said once, and the game goes on.
TEST(Startup, LogFileOnTheCommandLineMayBeALinkAFifoOrADevice) {
  TempDir dir;
  fs::create_directories(dir / "real");
  fs::create_symlink("real/game.log", dir / "link.log");
  ASSERT_EQ(::mkfifo((dir / "read.fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir / "unread.fifo").c_str(), 0600), 0);
  struct Case {
    std::string file;
    std::string said;  // on standard error, once; empty: nothing about the log file
  };
  const std::vector<Case> cases{
      {"link.log", ""},
      {"read.fifo", ""},
      {"unread.fifo", "velkor: cannot open log file 'unread.fifo': a FIFO that no program reads; going on without a "
                      "log file\n"},
      {"/dev/full", "velkor: the log file '/dev/full' cannot be written: No space left on device; later lines may be "
                    "missing from it\n"},
  };
  // The reader takes the lines as they come, so that the game never waits on a full pipe.
  const int reader = ::open((dir / "read.fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::atomic<bool> done{false};
  std::string got;
  std::thread reading([&] {
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(reader, buffer, sizeof buffer);
      if (n > 0) {
        got.append(buffer, static_cast<std::size_t>(n));
      } else if (done) {
        break;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto run = run_velkor({"--user-dir", (dir / "U").string(), "--frames", "3", "--log-file", c.file}, dir.path(),
                                {}, {0, 60});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    if (c.said.empty()) {
      EXPECT_EQ(run.err.find("log file"), std::string::npos) << run.err;
    } else {
      EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
      EXPECT_EQ(run.err.find(c.file + "'"), run.err.rfind(c.file + "'")) << "said once\n" << run.err;
    }
  }
  EXPECT_TRUE(fs::is_symlink(dir / "link.log"));
  EXPECT_NE(vlk::testing::read_text(dir / "real" / "game.log").find(" starting: velkor --user-dir"), std::string::npos);
  done = true;
  reading.join();
  ::close(reader);
  EXPECT_NE(got.find(" starting: velkor --user-dir"), std::string::npos) << got;
}

// What --reset-settings comes to, through the program: the settings moved aside (also under a
// file-size limit, since nothing is copied; also through the player's link, beside the file it
// leads to), a back-up name that is taken never replaced, nothing to reset, and a back-up that
// cannot be made, which keeps the settings and ends the start with the reason and exit code 1.
TEST(Startup, ResetSettingsOutcomes) {
  std::signal(SIGXFSZ, SIG_DFL);
  struct Case {
    const char* name;
    std::function<void(const TempDir&)> make;  // in the folder of the run, beside U
    const char* settings;                      // where the settings are, below that folder
    int code;
    std::string said;   // a line of standard error after "velkor: "; empty: none of "velkor: settings"
    bool kept;          // the settings stay where they are
    unsigned file_kib;  // a file-size limit; 0: none
  };
  const std::string big = "{\"language_pack\": \"" + std::string(96 * 1024, 'x') + "\"}\n";
  const std::string long_name = std::string(240, 'v') + ".json";
  const std::string long_target = "long/" + long_name;
  const std::vector<Case> cases = {
      {"a settings file under a file-size limit", [&](const TempDir& d) { d.write("U/velkor.json", big); },
       "U/velkor.json", 0, "settings backed up to U/velkor.json.bak-", false, 32},
      {"no settings file", [](const TempDir&) {}, "U/velkor.json", 0, "", true, 0},
      {"a link to a file elsewhere",
       [](const TempDir& d) {
         d.write("mine/velkor.json", "{\"speed\": 3}\n");
         fs::create_directories(d / "U");
         fs::create_symlink("../mine/velkor.json", d / "U" / "velkor.json");
       },
       "mine/velkor.json", 0, "settings backed up to U/../mine/velkor.json.bak-", false, 0},
      {"back-up names taken",
       [](const TempDir& d) {
         d.write("U/velkor.json", "{\"speed\": 4}\n");
         // The names of this second and the next ones, as another program might hold them.
         const std::time_t now = std::time(nullptr);
         for (std::time_t t = now; t < now + 8; ++t) {
           std::tm local{};
           ::localtime_r(&t, &local);
           char stamp[32];
           std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
           d.write(std::string("U/velkor.json.bak-") + stamp, "theirs");
         }
       },
       "U/velkor.json", 0, "settings backed up to U/velkor.json.bak-", false, 0},
      // The file the link leads to has a name so long that no back-up name fits beside it.
      {"a back-up that cannot be made",
       [&](const TempDir& d) {
         d.write("long/" + long_name, "{\"speed\": 5}\n");
         fs::create_directories(d / "U");
         fs::create_symlink("../long/" + long_name, d / "U" / "velkor.json");
       },
       long_target.c_str(), 1, "--reset-settings: cannot back up U/../" + long_target + " to U/../" + long_target + ".bak-",
       true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.make(dir);
    const fs::path settings = dir / c.settings;
    const std::string before = fs::exists(settings) ? vlk::testing::read_text(settings) : std::string();
    std::vector<std::string> taken_before;
    for (const fs::path& p : vlk::testing::files_in(dir / "U", "velkor.json.bak-", "")) {
      taken_before.push_back(p.filename().string());
    }
    const auto run = run_velkor({"--user-dir", "U", "--frames", "1", "--reset-settings"}, dir.path(), {}, {c.file_kib, 60});
    EXPECT_EQ(run.exit_code, c.code) << run.err;
    if (c.said.empty()) {
      EXPECT_EQ(run.err.find("velkor: settings"), std::string::npos) << run.err;
    } else {
      EXPECT_NE(("\n" + run.err).find("\nvelkor: " + c.said), std::string::npos) << run.err;
    }
    if (c.code != 0) {
      EXPECT_NE(run.err.find(": File name too long; the settings are left as they are\n"), std::string::npos) << run.err;
      EXPECT_EQ(run.err.find("velkor: settings backed up"), std::string::npos) << run.err;
    }
    if (before.empty()) continue;
    EXPECT_EQ(fs::exists(settings), c.kept);
    if (c.kept) {
      EXPECT_EQ(vlk::testing::read_text(settings), before);
      continue;
    }
    // One new back-up beside the settings, holding them; what was there stays as it was.
    std::vector<fs::path> made;
    for (const fs::path& p : vlk::testing::files_in(settings.parent_path(), "velkor.json.bak-", "")) {
      const std::string name = p.filename().string();
      if (std::find(taken_before.begin(), taken_before.end(), name) == taken_before.end()) {
        made.push_back(p);
      } else {
        EXPECT_EQ(vlk::testing::read_text(p), "theirs") << name;
      }
    }
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(vlk::testing::read_text(made[0]), before);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "U" / "velkor.json")) || settings == dir / "U" / "velkor.json");
  }
}

TEST(Startup, UserFolderThatCannotBeMade) {
  TempDir dir;
  dir.write("file", "x");
  const auto run = run_velkor({"--user-dir", (dir / "file" / "u").string()}, dir.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err.rfind("velkor: cannot create the folder " + (dir / "file" / "u").string() + ": ", 0), 0u)
      << run.err;
}

// A link to nothing in the place of the user folder or of a folder in it stops the start with
// the link named, where it leads and what to do; nothing is made where it leads.
TEST(Startup, UserFolderLinkToNothingIsNamedWithWhatToDo) {
  for (const char* name : {"", "saves", "logs", "crash", "mods", "languages"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    const fs::path link = *name == '\0' ? dir / "U" : dir / "U" / name;
    fs::create_directories(link.parent_path());
    fs::create_directory_symlink(dir / "gone", link);
    const auto run = run_velkor({"--headless", "--user-dir", (dir / "U").string()}, dir.path(), {}, {0, 60});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, "velkor: cannot create the folder " + link.string() + ": it is a symbolic link to nothing (" +
                           (dir / "gone").string() + "); remove the link or make the folder it leads to\n");
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "gone")));
  }
}

// A crash of the program whose crash folder has gone while it runs (a link to a folder put in its
// place then), or is a link at the start, prints the whole report on standard error after the
// reason; nothing is written where the link leads. The crash is a SIGSEGV sent to the running map
// editor.
TEST(Startup, CrashWithoutItsFolderPrintsTheReport) {
  struct Case {
    const char* name;
    const char* before;  // shell commands in the test's folder before the start
    const char* during;  // ... once the program runs
    bool gone;
  };
  const Case cases[] = {
      {"gone while running", "true", "rm -r T/crash && ln -s ../elsewhere T/crash", true},
      {"a link at the start", "mkdir -p T && ln -s ../elsewhere T/crash", "true", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    fs::create_directory(dir / "elsewhere");
    dir.write("wait.jsonl", "{\"do\": \"frames\", \"n\": 100000000}\n");
    // The program itself is the background job (env replaces itself with it), so that the signal
    // reaches it.
    const std::string velkor =
        "env SDL_VIDEO_DRIVER=dummy SDL_AUDIO_DRIVER=dummy SDL_RENDER_DRIVER=software VELKOR_LOG= " +
        shell_quote(shell_test::velkor_program().string());
    // The program's start is waited for up to 60 s (a hang guard for a loaded machine); its
    // crash handler ends it within its own time limit should the report hang.
    const auto r = vlk::testing::run(
        "cd " + shell_quote(dir.path().string()) + " && ulimit -c 0 && " + c.before + " && { " + velkor +
        " --editor --headless --editor-script wait.jsonl --user-dir T </dev/null >out 2>err & pid=$!; }"
        " && for i in $(seq 1 1200); do grep -qs 'script wait.jsonl: 1 steps' err && break; sleep 0.05; done && " +
        c.during + " && kill -SEGV $pid; { wait $pid; } 2>/dev/null; echo \"ended $?\"");
    EXPECT_EQ(r.out, "ended 139\n") << r.out;
    const std::string err = vlk::testing::read_text(dir / "err");
    const std::string line =
        c.gone ? "velkor: cannot create a crash report in " + (dir / "T" / "crash").string() +
                     " (the folder is gone); the crash report follows here\n"
               : "velkor: cannot use crash report folder 'T/crash': a symbolic link; the crash report follows here\n";
    const std::size_t at = err.find(line);
    ASSERT_NE(at, std::string::npos) << err;
    const std::string report = err.substr(at + line.size());
    std::size_t pos = 0;
    for (const char* section : {"Velkor crash report\n", "\nreason:   SIGSEGV (invalid memory access)",
                                "\n== Active scopes", "\n== App info ==\napp: velkor\n", "\n== End of report ==\n"}) {
      pos = report.find(section, pos);
      ASSERT_NE(pos, std::string::npos) << section << "\n" << report;
    }
    EXPECT_EQ(err.find("report written to"), std::string::npos) << err;
    EXPECT_TRUE(fs::is_symlink(dir / "T" / "crash"));
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
  }
}

TEST(Startup, WindowlessImportOfAnUnknownSourceIsASourceProblem) {
  vlk::testing::require_tools({"xorriso", "sox", "jq"});
  TempDir dir;
  const auto cd = vlk::content::fixtures::make_synthetic_cd(dir / "kit");
  const fs::path user = dir / "U";
  dir.write("U/velkor.json", "{\"speed\": 3}\n");
  const auto run = run_velkor({"--import", cd.iso.string(), "--user-dir", user.string(), "--reset-settings", "--editor"},
                              dir.path());
  // The synthetic CD is no edition of this build's database.
  EXPECT_EQ(run.exit_code, 3) << run.err;
  const fs::path doc = dir.write("out.json", run.out);
  EXPECT_EQ(vlk::testing::sh("jq -r .status " + shell_quote(doc.string())), "source-problem\n");
  EXPECT_EQ(vlk::testing::run("jq -s length " + shell_quote(doc.string())).out, "1\n");  // one document
  // The settings were backed up first, under the stamp's name.
  const auto backups = vlk::testing::files_in(user, "velkor.json.bak-", "");
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_TRUE(vlk::testing::matches_pattern(backups[0].filename().string(), "velkor.json.bak-{n}-{n}"));
  EXPECT_FALSE(fs::exists(user / "velkor.json"));
  EXPECT_NE(run.err.find("velkor: settings backed up to " + backups[0].string() + "\n"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("the game itself"), std::string::npos);  // --editor with --import only imports

  // The same members as the tool's import of that source.
  const auto cli = vlk::testing::run("cd " + shell_quote(dir.path().string()) + " && " +
                                     shell_quote((shell_test::velkor_program().parent_path() / "velkor-cli").string()) +
                                     " import --source " + shell_quote(cd.iso.string()) + " --target " +
                                     shell_quote((dir / "cli").string()) + " --silent 2>/dev/null");
  const fs::path cli_doc = dir.write("cli.json", cli.out);
  EXPECT_EQ(vlk::testing::sh("jq -c keys_unsorted " + shell_quote(doc.string())),
            vlk::testing::sh("jq -c keys_unsorted " + shell_quote(cli_doc.string())));
}

TEST(Startup, WindowlessImportTargets) {
  TempDir dir;
  dir.write("source/README.TXT", "not a game");
  dir.write("plain", "a file");
  // --data= names no folder: refused as invalid arguments, nothing is imported anywhere.
  const auto empty = run_velkor({"--import", (dir / "source").string(), "--data=", "--headless"}, dir.path(),
                                {"HOME=" + (dir / "home").string()});
  EXPECT_EQ(empty.exit_code, 2) << empty.err;
  EXPECT_FALSE(fs::exists(dir / "home"));
  const auto below_file =
      run_velkor({"--import", (dir / "source").string(), "--data", (dir / "plain" / "data").string(), "--headless"},
                 dir.path());
  EXPECT_NE(below_file.exit_code, 0);
  EXPECT_NE(below_file.exit_code, 2);
}

TEST(ClassicRestart, ArgumentTable) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> result;
  };
  const std::vector<Case> cases{
      {{}, {"--classic", "--no-intro"}},
      {{"--data", "D", "--classic"}, {"--data", "D", "--classic", "--no-intro"}},
      {{"--load", "slot", "--no-intro"}, {"--classic", "--no-intro"}},
      {{"--data", "D", "--frames"}, {"--data", "D", "--classic", "--no-intro"}},
      {{"--shot=a.png", "--data=D"}, {"--data=D", "--classic", "--no-intro"}},
      {{"--shot", "--classic", "--fps", "30"}, {"--fps", "30", "--classic", "--no-intro"}},
      {{"--reset-settings", "--zoom", "2", "--reset-settings"}, {"--zoom", "2", "--classic", "--no-intro"}},
      {{"--reset-settings=1"}, {"--reset-settings=1", "--classic", "--no-intro"}},
      {{"", "--user-dir", ""}, {"", "--user-dir", "", "--classic", "--no-intro"}},
      {{"--new-game", "3", "--save-slot=2", "--press", "bank", "--replay", "R", "--replay-at=3-7-1", "--bench-frames",
        "9", "--headless"},
       {"--headless", "--classic", "--no-intro"}},
      // One-time actions are not repeated by the restart.
      {{"--game-script", "g.json", "--window-shot=w.png", "--view", "1,2", "--log-level", "debug"},
       {"--log-level", "debug", "--classic", "--no-intro"}},
      {{"--Classic", "--NO-INTRO"}, {"--Classic", "--NO-INTRO", "--classic", "--no-intro"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(classic_restart_arguments(c.args), c.result) << ::testing::PrintToString(c.args);
  }
}

TEST(ClassicRestart, FailedRestartIsReportedAndGivesOne) {
  TempDir dir;
  const fs::path log_file = dir / "velkor.log";
  log::Config config;
  config.file = log_file;
  config.read_env = false;
  ASSERT_TRUE(log::init(config, nullptr));
  const std::vector<std::string> own{"--data", "D D", "--shot", "s.png"};
  std::vector<std::string> asked;
  ::testing::internal::CaptureStderr();
  const int code = restart_in_classic(own, config, AfterGame{true, Language::en}, true,
                                      [&](std::span<const std::string> args, std::string* error) {
                                        asked.assign(args.begin(), args.end());
                                        *error = "no such program";
                                        return false;
                                      });
  const std::string err = ::testing::internal::GetCapturedStderr();
  log::shutdown();
  EXPECT_EQ(code, 1);
  EXPECT_EQ(asked, (std::vector<std::string>{"--data", "D D", "--classic", "--no-intro"}));
  EXPECT_NE(err.find("velkor: restart in Classic mode failed: no such program\n"), std::string::npos) << err;
  // The log was closed before the restart and opened again for the failure, in that order.
  const std::string text = vlk::testing::read_text(log_file);
  const auto restarting = text.find("restarting in Classic mode: velkor --data \"D D\" --classic --no-intro");
  const auto failed = text.find("restart in Classic mode failed: no such program");
  ASSERT_NE(restarting, std::string::npos) << text;
  ASSERT_NE(failed, std::string::npos) << text;
  EXPECT_LT(restarting, failed);
}

}  // namespace
}  // namespace vlk::app

namespace {

// The normal build knows no program file of the synthetic edition: the game data cannot be used,
// which is logged as fatal and told on standard error, without an error screen when headless.
TEST(Startup, UnsupportedProgramFileEndsWithOne) {
  vlk::testing::TempDir dir;
  const vlk::app::shell_test::GameFolder folder(dir / "data");
  const auto run = vlk::app::shell_test::run_velkor(
      {"--headless", "--data", folder.root.string(), "--user-dir", (dir / "u").string(), "--frames", "3", "--log-file",
       (dir / "u" / "logs" / "velkor.log").string()},
      dir.path());
  EXPECT_EQ(run.exit_code, 1);
  const std::string message = vlk::app::unsupported_exe_message(folder.root / "_.EXE", folder.exe.bytes);
  EXPECT_NE(run.err.find("\nvelkor: " + message + "\n"), std::string::npos) << run.err;
  const std::string log = vlk::testing::read_text(dir / "u" / "logs" / "velkor.log");
  EXPECT_NE(log.find("game data in " + folder.root.string() + " cannot be used: "), std::string::npos);
}

}  // namespace
