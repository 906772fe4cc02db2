// The map editor as the game program starts it: `velkor --editor` headless with its picture and
// its errors, and the title menu's map editor item handing the window to the editor with the
// game's graphics and maps.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include <vlk/app/user_data.hpp>
#include <vlk/core/files.hpp>
#include <vlk/editor_ui/shell/run.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

#include "files/internal.hpp"
#include "game_folder.hpp"
#include "shell/startup.hpp"
#include "velkor_run.hpp"

namespace vlk::app {
namespace {

namespace fs = std::filesystem;
using shell_test::run_velkor;

const std::vector<std::string> kSoftware{"SDL_RENDER_DRIVER=software"};

// The colours of a picture as "r,g,b,a" words, read by ImageMagick.
std::set<std::string> colours(const fs::path& png) {
  const auto r = testing::run("convert " + testing::shell_quote(png.string()) + " -format %c histogram:info:-");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  std::set<std::string> out;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    const auto open = line.find('(');
    const auto close = line.find(')', open);
    if (open != std::string::npos && close != std::string::npos) out.insert(line.substr(open + 1, close - open - 1));
  }
  return out;
}

TEST(EditorProgram, HeadlessShotIsABlankMapInThePreviewPalette) {
  testing::require_tools({"pngcheck", "convert"});
  const testing::TempDir dir;
  const auto run = run_velkor({"--editor", "--headless", "--frames", "3", "--shot", "m.png", "--user-dir", "T"},
                              dir.path(), kSoftware);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.err.find("editor ends after 3 frames"), std::string::npos) << run.err;
  const auto check = testing::run("pngcheck -v " + testing::shell_quote((dir / "m.png").string()));
  ASSERT_EQ(check.exit_code, 0) << check.out;
  // Colour type 6 at 8 bits a sample is what pngcheck calls 32-bit RGB+alpha; the canvas is the
  // logical 640 x 480.
  EXPECT_NE(check.out.find("640 x 480 image, 32-bit RGB+alpha"), std::string::npos) << check.out;
  EXPECT_EQ(colours(dir / "m.png"), (std::set<std::string>{"0,0,0,255", "70,120,60,255", "96,150,80,255"}));
}

TEST(EditorProgram, UnreadableStartFolderEndsWithOneAndNoPicture) {
  const testing::TempDir dir;
  const auto run = run_velkor({"--editor", (dir / "missing").string(), "--headless", "--frames", "3", "--shot", "m.png",
                               "--user-dir", "T"},
                              dir.path(), kSoftware);
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_FALSE(fs::exists(dir / "m.png"));
}

// A map folder whose file is there but no file of the game does not open: the start fails with
// the file and what it is, never with "missing".
TEST(EditorProgram, MapFileThatIsNoRegularFileFailsTheOpenWithWhatItIs) {
  const testing::TempDir dir;
  world::fixtures::write_map_folder(dir / "M", world::fixtures::blank_map_files(false));
  fs::remove(dir / "M" / "MR.DAT");
  ASSERT_EQ(::mkfifo((dir / "M" / "MR.DAT").c_str(), 0600), 0);
  const auto run = run_velkor({"--editor", "M", "--headless", "--frames", "3", "--user-dir", "T"}, dir.path(), kSoftware);
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_NE(run.err.find("M cannot be opened: MR.DAT: a FIFO, not a regular file"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("MR.DAT: missing"), std::string::npos) << run.err;
}

// An editor script that is a folder or a device is refused with its reason: the run fails at once.
TEST(EditorProgram, ScriptThatIsNoRegularFileFailsWithItsReason) {
  const testing::TempDir dir;
  fs::create_directories(dir / "folder");
  for (const auto& [script, reason] :
       {std::pair<std::string, std::string>{"folder", "a folder"}, std::pair<std::string, std::string>{"/dev/zero", "a device"}}) {
    const auto run = run_velkor({"--editor", "--headless", "--editor-script", script, "--user-dir", "T"}, dir.path(),
                                kSoftware);
    EXPECT_EQ(run.exit_code, 1) << script << run.err;
    EXPECT_NE(run.err.find("script " + script + " cannot be read: " + reason + ", not a regular file"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("FATAL"), std::string::npos) << run.err;
  }
}

TEST(EditorProgram, WindowShotWithoutFramesWarnsAndTheRunGoesOn) {
  const testing::TempDir dir;
  const std::string script = "{\"do\": \"frames\", \"n\": 2}\n";
  testing::write_file(dir / "s.jsonl", std::vector<std::uint8_t>(script.begin(), script.end()));
  const auto run = run_velkor({"--editor", "--headless", "--window-shot", "w.png", "--editor-script", "s.jsonl",
                               "--user-dir", "T"},
                              dir.path(), kSoftware);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.err.find("--window-shot w.png needs --frames: no window picture is written"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("script ends (1 of 1 steps)"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(dir / "w.png"));
}

// A scripted ground drag saved with --save-as: the command-line tool finds the field's type sprite
// on the painted cells only, and a second run gives the same picture and the same map files.
TEST(EditorProgram, ScriptedDragIsSavedAndASecondRunRepeatsIt) {
  testing::require_tools({"compare", "cmp"});
  const testing::TempDir dir;
  const std::string script =
      "{\"do\": \"tool\", \"name\": \"ground\"}\n"
      "{\"do\": \"pick\", \"list\": \"ground\", \"index\": 1}\n"
      "{\"do\": \"drag\", \"x\": 10, \"y\": 10, \"x2\": 13, \"y2\": 11}\n"
      "{\"do\": \"shot\", \"file\": \"s.png\"}\n";
  const std::vector<fs::path> runs{dir / "one", dir / "two"};
  for (const fs::path& run_dir : runs) {
    fs::create_directories(run_dir);
    testing::write_file(run_dir / "paint.jsonl", std::vector<std::uint8_t>(script.begin(), script.end()));
    const auto run = run_velkor({"--editor", "--headless", "--editor-script", "paint.jsonl", "--save-as", "out",
                                 "--user-dir", "T"},
                                run_dir, kSoftware);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.err.find("script ends (4 of 4 steps)"), std::string::npos) << run.err;
  }
  const fs::path cli = shell_test::velkor_program().parent_path() / "velkor-cli";
  const auto cell = [&](const std::string& at) {
    const auto r = testing::run(testing::shell_quote(cli.string()) + " map info " +
                                testing::shell_quote((runs[0] / "out").string()) + " --cell " + at);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    return r.out;
  };
  const std::string painted = cell("12,11");
  EXPECT_NE(painted.find("level  3 type   id 0xb3"), std::string::npos) << painted;
  const std::string beside = cell("12,10");
  EXPECT_EQ(beside.find("id 0xb3"), std::string::npos) << beside;

  // compare writes the number of differing pixels to standard error.
  const auto ae = testing::run("compare -metric AE " + testing::shell_quote((runs[0] / "s.png").string()) + " " +
                               testing::shell_quote((runs[1] / "s.png").string()) + " null: 2>&1");
  EXPECT_EQ(ae.out.substr(0, ae.out.find_first_of(" \n")), "0") << ae.out;
  std::size_t files = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(runs[0] / "out")) {
    ++files;
    const fs::path other = runs[1] / "out" / e.path().filename();
    EXPECT_EQ(testing::run("cmp " + testing::shell_quote(e.path().string()) + " " + testing::shell_quote(other.string()))
                  .exit_code,
              0)
        << e.path().filename();
  }
  EXPECT_GT(files, 10u);
}

// A save that fails during a script fails the script, however it was asked for: Ctrl+S, or a
// "save_as" step, with exit 1 and the reason; a step that allows refusals lets it pass. The save
// fails under a file-size limit of 24 KiB, below MR.DAT's 32 (standard error's file stays whole).
TEST(EditorProgram, FailedSaveInAScriptFailsTheScript) {
  const testing::TempDir dir;
  const fs::path cli = shell_test::velkor_program().parent_path() / "velkor-cli";
  dir.write("empty.jsonl", "");
  ASSERT_EQ(testing::run(testing::shell_quote(cli.string()) + " map edit --blank --profile 3 --name SAVED --script " +
                         testing::shell_quote((dir / "empty.jsonl").string()) + " --out " +
                         testing::shell_quote((dir / "m").string()) + " 2>&1")
                .exit_code,
            0);
  // A change first, so that the save has something to write.
  const auto ctrl_s = [](const std::string& name) {
    return "{\"cmd\": \"set_map_name\", \"name\": \"" + name + "\"}\n{\"do\": \"key\", \"key\": \"s\", \"ctrl\": true";
  };
  struct Case {
    std::string script;
    unsigned file_kib;  // 0: no limit
    int exit_code;
    std::string err;  // a text standard error holds
  };
  const std::vector<Case> cases{
      {ctrl_s("ONE") + "}\n", 0, 0, "saved 'ONE' to "},
      {ctrl_s("TWO") + "}\n", 24, 1, "-> the save failed: "},
      {ctrl_s("THREE") + ", \"allow_refusal\": true}\n", 24, 0, "script ends (2 of 2 steps)"},
      {"{\"cmd\": \"set_map_name\", \"name\": \"FOUR\"}\n{\"do\": \"save_as\", \"folder\": \"m\"}\n", 24, 1,
       "-> save as m failed: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    testing::write_file(dir / "s.jsonl", std::vector<std::uint8_t>(c.script.begin(), c.script.end()));
    shell_test::RunLimits limits;
    limits.file_kib = c.file_kib;
    const auto run = run_velkor({"--editor", "m", "--headless", "--editor-script", "s.jsonl", "--user-dir", "T"},
                                dir.path(), kSoftware, limits);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
  }
}

// Ctrl+S on a map that has no folder to save into (an original map, read-only, or a new one)
// opens Save as, which no script answers: the save saved nothing and the script ends with 1 and
// the reason; a step that allows refusals lets it pass.
TEST(EditorProgram, SaveThatWouldOpenSaveAsFailsTheScript) {
  const testing::TempDir dir;
  world::fixtures::write_map_folder(dir / "original", world::fixtures::blank_map_files(false));
  const std::string ctrl_s = "{\"cmd\": \"set_map_name\", \"name\": \"CHANGED\"}\n{\"do\": \"key\", \"key\": \"s\", "
                             "\"ctrl\": true";
  struct Case {
    std::vector<std::string> map;  // the editor's start folder, if any
    bool allow;
    int exit_code;
    std::string err;  // a text standard error holds
  };
  const std::vector<Case> cases{
      {{"original"}, false, 1, "-> the save needs a name: the map is an original and read-only, Save as asks where to save it"},
      {{}, false, 1, "-> the save needs a name: the new map has no folder yet, Save as asks for one"},
      {{"original"}, true, 0, "script ends (2 of 2 steps)"},
  };
  const std::string before = testing::read_text(dir / "original" / "AV.DAT");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.map.empty() ? "new map" : c.map[0]);
    const std::string script = ctrl_s + (c.allow ? ", \"allow_refusal\": true}\n" : "}\n");
    testing::write_file(dir / "s.jsonl", std::vector<std::uint8_t>(script.begin(), script.end()));
    std::vector<std::string> args{"--editor"};
    args.insert(args.end(), c.map.begin(), c.map.end());
    for (const char* a : {"--headless", "--editor-script", "s.jsonl", "--user-dir", "T"}) args.emplace_back(a);
    const auto run = run_velkor(args, dir.path(), kSoftware);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Save as needed"), std::string::npos) << "the window opens the dialog: " << run.err;
    EXPECT_EQ(run.err.find("): saved 'CHANGED'"), std::string::npos) << "only the autosave keeps it: " << run.err;
  }
  EXPECT_EQ(testing::read_text(dir / "original" / "AV.DAT"), before) << "the original map is untouched";
  EXPECT_FALSE(fs::exists(dir / "original" / "VELKOR.JSON"));
}

// A crash while the editor runs leaves a report whose app info holds the editor's state after the
// command line.
TEST(EditorProgram, CrashReportDuringTheEditorNamesItsState) {
  const testing::TempDir dir;
  const std::string script = "{\"do\": \"frames\", \"n\": 100000000}\n";
  testing::write_file(dir / "wait.jsonl", std::vector<std::uint8_t>(script.begin(), script.end()));
  // The script is read after the shell is made and published for the crash reporter; its log line
  // is waited for up to 60 s (a hang guard for a loaded machine).
  const std::string command =
      "cd " + testing::shell_quote(dir.path().string()) +
      " && ulimit -c 0 && { env SDL_VIDEO_DRIVER=dummy SDL_AUDIO_DRIVER=dummy SDL_RENDER_DRIVER=software VELKOR_LOG= " +
      testing::shell_quote(shell_test::velkor_program().string()) +
      " --editor --headless --editor-script wait.jsonl --user-dir T --crash-dir C 2>err & pid=$!; }"
      " && for i in $(seq 1 1200); do grep -q 'script wait.jsonl: 1 steps' err && break; sleep 0.05; done"
      " && kill -SEGV $pid; wait $pid; echo \"exit $?\"";
  const auto r = testing::run(command);
  EXPECT_NE(r.out.find("exit 139"), std::string::npos) << r.out << testing::read_text(dir / "err");
  std::string report;
  if (fs::exists(dir / "C")) {
    for (const fs::directory_entry& e : fs::directory_iterator(dir / "C")) report += testing::read_text(e.path());
  }
  const std::size_t info = report.find("\n== App info ==\napp: velkor\ncommand line: velkor --editor --headless ");
  ASSERT_NE(info, std::string::npos) << report;
  EXPECT_NE(report.find("\neditor.tool: Select\n", info), std::string::npos) << report.substr(info);
  EXPECT_NE(report.find("\neditor.folder: (new)\n", info), std::string::npos) << report.substr(info);
  EXPECT_NE(report.find("\neditor.view: camera (", info), std::string::npos) << report.substr(info);
}

// SIGTERM during a script: the run keeps the unsaved edit in the autosave, says so, and fails,
// for steps were left. The script's first step is waited for up to 60 s (a hang guard).
TEST(EditorProgram, SigtermDuringAScriptAutosavesAndFails) {
  const testing::TempDir dir;
  const std::string script =
      "{\"cmd\": \"set_map_name\", \"name\": \"TERM\"}\n"
      "{\"do\": \"frames\", \"n\": 100000000}\n";
  testing::write_file(dir / "wait.jsonl", std::vector<std::uint8_t>(script.begin(), script.end()));
  const std::string command =
      "cd " + testing::shell_quote(dir.path().string()) +
      " && { env SDL_VIDEO_DRIVER=dummy SDL_AUDIO_DRIVER=dummy SDL_RENDER_DRIVER=software VELKOR_LOG= " +
      testing::shell_quote(shell_test::velkor_program().string()) +
      " --editor --headless --editor-script wait.jsonl --user-dir T 2>err & pid=$!; }"
      " && for i in $(seq 1 1200); do grep -q 'script wait.jsonl: 2 steps' err && break; sleep 0.05; done"
      " && kill -TERM $pid; wait $pid; echo \"exit $?\"";
  const auto r = testing::run(command);
  const std::string err = testing::read_text(dir / "err");
  EXPECT_NE(r.out.find("exit 1"), std::string::npos) << r.out << err;
  EXPECT_NE(err.find("stopped by a quit request after 2 of 2 steps"), std::string::npos) << err;
  EXPECT_NE(err.find("editor closed with unsaved changes in 'TERM' (the autosave keeps the last state: "),
            std::string::npos)
      << err;
  EXPECT_TRUE(fs::exists(dir / "T" / "editor" / "autosave" / "term" / "AV.DAT"));
}

// What writes of the editor that a kill stopped left in its autosave and maps folders goes when
// the editor starts: half-written folders and temporary files of writers that are gone are
// removed, an autosave moved aside from a place that is empty now goes back. A running writer's
// work and the player's own folders stay.
TEST(EditorProgram, StartSweepsWhatKilledWritesLeftInTheEditorsFolders) {
  const testing::TempDir dir;
  std::fflush(nullptr);
  const pid_t gone = ::fork();
  if (gone == 0) std::_Exit(0);
  ::waitpid(gone, nullptr, 0);
  files::ProcessStamp stamp = files::this_process();
  stamp.pid = gone;
  const std::string dead = stamp.text();
  const std::string running = files::this_process().text();
  struct Entry {
    std::string path;  // below T/editor; a folder holding AV.DAT, or a file for ".tmp"
    bool stays;
    std::string moved;  // where it goes back to, when it does
  };
  const std::vector<Entry> entries = {
      {"autosave/term", true, {}},
      {"autosave/.term.new-" + dead + "-0", false, {}},
      {"autosave/.term.old-" + dead + "-0", false, {}},
      {"autosave/.lost.old-" + dead + "-0", false, "autosave/lost"},
      {"autosave/.velkor-" + dead + "-3.tmp", false, {}},
      {"autosave/.term.new-" + running + "-0", true, {}},
      {"maps/.mine.new-" + dead + "-0", false, {}},
      {"maps/.mine.new-photos", true, {}},
  };
  for (const Entry& e : entries) {
    const fs::path path = dir / "T" / "editor" / e.path;
    if (e.path.ends_with(".tmp")) {
      fs::create_directories(path.parent_path());
      testing::write_file(path, {'x'});
    } else {
      fs::create_directories(path);
      testing::write_file(path / "AV.DAT", std::vector<std::uint8_t>(e.path.begin(), e.path.end()));
    }
  }
  const auto run = run_velkor({"--editor", "--headless", "--frames", "3", "--user-dir", "T"}, dir.path(), kSoftware);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.path);
    EXPECT_EQ(fs::exists(dir / "T" / "editor" / e.path), e.stays);
    if (!e.moved.empty()) {
      EXPECT_EQ(testing::read_text(dir / "T" / "editor" / e.moved / "AV.DAT"), e.path);
    }
  }
}

// SIGTERM is the system's request to quit, not a person closing the window: the editor in a
// window (no script, not headless) ends at the first one, as the game does. The map here has no
// unsaved changes. The start is waited for up to 60 s and the end up to 20 s (hang guards); a
// run still there then is killed and fails the test.
TEST(EditorProgram, SigtermEndsTheEditorInAWindowAtOnce) {
  const testing::TempDir dir;
  const std::string command =
      "cd " + testing::shell_quote(dir.path().string()) +
      " && { env SDL_VIDEO_DRIVER=dummy SDL_AUDIO_DRIVER=dummy SDL_RENDER_DRIVER=software VELKOR_LOG= " +
      testing::shell_quote(shell_test::velkor_program().string()) +
      " --editor --user-dir T 2>err & pid=$!; }"
      " && for i in $(seq 1 1200); do grep -q 'editor shell ready' err && break; sleep 0.05; done"
      " && sleep 0.5 && kill -TERM $pid"
      " && for i in $(seq 1 400); do kill -0 $pid 2>/dev/null || break; sleep 0.05; done;"
      " kill -0 $pid 2>/dev/null && { echo still running; kill -KILL $pid; }; wait $pid; echo \"exit $?\"";
  const auto r = testing::run(command);
  const std::string err = testing::read_text(dir / "err");
  EXPECT_EQ(r.out.find("still running"), std::string::npos) << r.out << err;
  EXPECT_NE(r.out.find("exit 0"), std::string::npos) << r.out << err;
  EXPECT_NE(err.find("editor ends after "), std::string::npos) << err;
}

TEST(EditorProgram, TitleMenuItemHandsTheWindowToTheEditorWithTheGamesData) {
  const shell_test::StartKit kit;
  ASSERT_TRUE(kit.make_user_dirs());
  Options o = kit.options();
  o.frames = 5;
  o.press = {171};
  const auto known = kit.folder.known();
  int calls = 0;
  GameStartHooks hooks{known, {}};
  hooks.editor = [&](platform::Window& window, const editor_ui::EditorResources& r, const editor_ui::EditorConfig& c,
                     const editor_ui::RunOptions& run) {
    ++calls;
    EXPECT_FALSE(r.preview) << "the game's graphics, not the preview set";
    EXPECT_EQ(r.maps.size(), 2u);
    EXPECT_TRUE(c.can_return_to_title);
    EXPECT_NE(run.closed_by_user, nullptr);
    return editor_ui::run_editor(window, r, c, run);
  };
  const testing::LogCapture log;
  AfterGame after;
  EXPECT_EQ(run_game(o, kit.dirs, true, "velkor", after, hooks), 0);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(log.count("map editor requested from the title menu"), 1u);
  EXPECT_EQ(log.count("map editor from the title menu"), 1u);
  EXPECT_EQ(log.count("editor ends after 5 frames"), 1u);
}

// SIGTERM or SIGINT while the editor waits for another program to finish writing into a folder
// (a writer stopped part way, holding the folder's lock) ends the wait: the run says that nothing
// was written (a save) or read (the start folder's open) on standard error and ends with 1. The
// waiting line is waited for up to 60 s (a hang guard), the end up to 20 s.
TEST(EditorProgram, SignalWhileTheEditorWaitsForAHeldFolderSaysNothingWasWrittenOrRead) {
  const testing::TempDir dir;
  const fs::path cli = shell_test::velkor_program().parent_path() / "velkor-cli";
  dir.write("empty.jsonl", "");
  ASSERT_EQ(testing::run(testing::shell_quote(cli.string()) + " map edit --blank --profile 3 --name FREE --script " +
                         testing::shell_quote((dir / "empty.jsonl").string()) + " --out " +
                         testing::shell_quote((dir / "m").string()) + " 2>&1")
                .exit_code,
            0);
  fs::create_directories(dir / "held");
  dir.write("held/notes.txt", "mine");
  // The other program: a writer stopped before its first file takes its name, the lock held.
  std::fflush(nullptr);
  const pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    files::detail::entries_hook = files::detail::stop_before_first_place;
    const std::string text = "theirs";
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    const files::NewFile file{"notes.txt", bytes};
    std::_Exit(files::write_entries(dir / "held", std::span<const files::NewFile>(&file, 1)) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(writer, &status, WUNTRACED), writer);
  ASSERT_TRUE(WIFSTOPPED(status));
  dir.write("save.jsonl",
            "{\"cmd\": \"set_map_name\", \"name\": \"TERM\"}\n{\"do\": \"save_as\", \"folder\": \"held\"}\n");
  struct Case {
    const char* signal;
    std::string start;  // the editor's start folder
    std::string line;   // what standard error says
  };
  const std::string ended = "held: another program is writing into it; the wait was ended, nothing was ";
  const std::vector<Case> cases{
      {"TERM", "m", ended + "written"},
      {"INT", "m", ended + "written"},
      {"TERM", "held", ended + "read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.signal) + " " + c.start);
    const std::string command =
        "cd " + testing::shell_quote(dir.path().string()) +
        // A job that the shell starts in the background ignores SIGINT unless it is given back.
        " && { env --default-signal=INT SDL_VIDEO_DRIVER=dummy SDL_AUDIO_DRIVER=dummy SDL_RENDER_DRIVER=software "
        "VELKOR_LOG= " +
        testing::shell_quote(shell_test::velkor_program().string()) + " --editor " + c.start +
        " --headless --editor-script save.jsonl --user-dir T 2>err & pid=$!; }"
        " && for i in $(seq 1 1200); do grep -q 'waits for it, at most' err && break; sleep 0.05; done"
        " && kill -" +
        c.signal +
        " $pid"
        " && for i in $(seq 1 400); do kill -0 $pid 2>/dev/null || break; sleep 0.05; done;"
        " kill -0 $pid 2>/dev/null && { echo still running; kill -KILL $pid; }; wait $pid; echo \"exit $?\"";
    const auto r = testing::run(command);
    const std::string err = testing::read_text(dir / "err");
    EXPECT_EQ(r.out.find("still running"), std::string::npos) << r.out << err;
    EXPECT_NE(r.out.find("exit 1"), std::string::npos) << r.out << err;
    EXPECT_NE(err.find(c.line), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(dir / "held" / "AV.DAT")) << "nothing of the editor's was written";
  }
  ::kill(writer, SIGKILL);
  ASSERT_EQ(::waitpid(writer, &status, 0), writer);
}

}  // namespace
}  // namespace vlk::app
