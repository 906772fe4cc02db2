// One game or map editor at a time on a user folder, tested with real programs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include <vlk/testing/support.hpp>

#include "velkor_run.hpp"

namespace vlk::app {
namespace {

namespace fs = std::filesystem;
using testing::shell_quote;

// The line after "<key> " in the text; empty when there is none.
std::string value_of(const std::string& text, const std::string& key) {
  const std::size_t at = text.find(key + " ");
  if (at == std::string::npos) return {};
  const std::size_t start = at + key.size() + 1;
  return text.substr(start, text.find('\n', start) - start);
}

// A map editor runs on the folder: a second editor and a game on the same folder say which
// process holds it and exit 1 without touching anything in it. Once the first one is killed, its
// lock no longer holds.
TEST(UserFolderLock, SecondProgramOnTheFolderStopsAndTouchesNothing) {
  const testing::TempDir dir;
  const std::string script = "{\"do\": \"frames\", \"n\": 100000000}\n";
  testing::write_file(dir / "wait.jsonl", std::vector<std::uint8_t>(script.begin(), script.end()));
  const std::string velkor =
      "env SDL_VIDEO_DRIVER=dummy SDL_AUDIO_DRIVER=dummy SDL_RENDER_DRIVER=software VELKOR_LOG= " +
      shell_quote(shell_test::velkor_program().string());
  const std::string snapshot = "find T -printf '%p %y %s %T@ %C@\\n' | sort";
  // The first program's start is waited for up to 60 s (a hang guard for a loaded machine).
  const std::string command =
      "cd " + shell_quote(dir.path().string()) + " && ulimit -c 0 && { " + velkor +
      " --editor --headless --editor-script wait.jsonl --user-dir T </dev/null >out1 2>err1 & pid=$!; }"
      " && for i in $(seq 1 1200); do grep -qs 'script wait.jsonl: 1 steps' err1 && break; sleep 0.05; done"
      " && echo \"first $pid\" && " + snapshot + " >before"
      " && { " + velkor + " --editor --headless --user-dir T --frames 1 </dev/null >/dev/null 2>err2; echo \"editor $?\"; }"
      " && { " + velkor + " --headless --user-dir T --frames 1 </dev/null >/dev/null 2>err3; echo \"game $?\"; }"
      " && " + snapshot + " >after"
      " && kill -KILL $pid; wait $pid; echo \"killed $?\"; cp T/velkor.lock stale"
      " && { " + velkor + " --editor --headless --user-dir T --frames 1 </dev/null >/dev/null 2>err4; echo \"again $?\"; }";
  const auto r = testing::run(command);
  const std::string first = value_of(r.out, "first");
  ASSERT_FALSE(first.empty()) << r.out;
  const std::string held = fmt::format("velkor: the user folder T is in use by process {} (velkor): ", first);
  for (const char* program : {"editor", "game"}) {
    SCOPED_TRACE(program);
    const std::string err = testing::read_text(dir / (program == std::string("editor") ? "err2" : "err3"));
    EXPECT_EQ(value_of(r.out, program), "1") << r.out;
    EXPECT_EQ(err.substr(0, held.size()), held) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;  // that one line only
  }
  EXPECT_EQ(testing::read_text(dir / "after"), testing::read_text(dir / "before"));
  EXPECT_EQ(value_of(r.out, "killed"), "137") << r.out;
  // The file with the killed program's id is still there; it does not hold the next one.
  EXPECT_EQ(testing::read_text(dir / "stale"), first + "\n");
  EXPECT_EQ(value_of(r.out, "again"), "0") << r.out << testing::read_text(dir / "err4");
}

// What lies under the lock file's name, with no program on the folder: a link or a pipe is
// replaced by a new lock file (neither followed nor waited on) and the program says so once and
// runs; a folder stops the program with the reason; a lock file of an earlier run is taken over.
TEST(UserFolderLock, LockFileThatIsNoFileIsReplacedOrStopsTheStart) {
  struct Case {
    const char* name;
    const char* make;  // shell commands in the folder T
    int code;
    const char* err;  // the start of standard error
  };
  const std::vector<Case> cases = {
      {"a link", "ln -s ../elsewhere T/velkor.lock", 0,
       "velkor: T/velkor.lock was a symbolic link; a new lock file took its place\n"},
      {"a pipe", "mkfifo T/velkor.lock", 0,
       "velkor: T/velkor.lock was a FIFO, not a regular file; a new lock file took its place\n"},
      {"a folder", "mkdir T/velkor.lock", 1,
       "velkor: cannot lock the user folder: T/velkor.lock: a folder, not a regular file; remove it and start "
       "again\n"},
      {"an old lock file", "echo 1 >T/velkor.lock", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::TempDir dir;
    fs::create_directories(dir / "T");
    ASSERT_EQ(testing::run("cd " + shell_quote(dir.path().string()) + " && " + c.make).exit_code, 0);
    const shell_test::VelkorRun run =
        shell_test::run_velkor({"--editor", "--headless", "--user-dir", "T", "--frames", "1"}, dir.path(), {}, {0, 60});
    EXPECT_EQ(run.exit_code, c.code) << run.err;
    EXPECT_EQ(run.err.substr(0, std::string(c.err).size()), c.err) << run.err;
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));
    EXPECT_EQ(fs::symlink_status(dir / "T" / "velkor.lock").type(),
              c.code == 0 ? fs::file_type::regular : fs::file_type::directory);
  }
}

// On a file system without locks (every flock fails with ENOLCK) the program runs, the one case
// in which it may, and says so on standard error and in its log, and the map editor in its status
// area; the game's notice in its window is tested with the game.
TEST(UserFolderLock, FileSystemWithoutLocksRunsAndSaysSo) {
  const testing::TempDir dir;
  const shell_test::VelkorRun run = shell_test::run_velkor({"--user-dir", "T", "--frames", "1"}, dir.path(),
                                                           {std::string("LD_PRELOAD=") + VLK_NO_LOCKS_SHIM}, {0, 60});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const std::string said =
      "the user folder cannot be locked (T/velkor.lock: cannot lock: No locks available); a second program on it "
      "would not be noticed";
  EXPECT_EQ(run.first_err_line(), "velkor: " + said) << run.err;
  EXPECT_NE(testing::read_text(dir / "T" / "logs" / "velkor.log").find(said), std::string::npos);
  // The map editor says so in its status area, for the whole run.
  const shell_test::VelkorRun editor = shell_test::run_velkor(
      {"--editor", "--headless", "--user-dir", "T", "--frames", "1"}, dir.path(),
      {std::string("LD_PRELOAD=") + VLK_NO_LOCKS_SHIM}, {0, 60});
  EXPECT_EQ(editor.exit_code, 0) << editor.err;
  EXPECT_EQ(editor.first_err_line(), "velkor: " + said) << editor.err;
  EXPECT_NE(editor.err.find("shown in the editor's status area: the user folder is not locked"), std::string::npos)
      << editor.err;
}

}  // namespace
}  // namespace vlk::app
