// velkor-cli, run as the real program, waiting for a folder that another program holds: a
// request to end (SIGTERM, or SIGINT from the terminal) ends the wait, and the program ends with
// the line that nothing was written, leaving the folder as it was.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <vlk/testing/support.hpp>

#include "cli_run.hpp"

namespace {

namespace fs = std::filesystem;
using vlk::testing::TempDir;

// A child that holds the folder's lock as a writer does, until it is killed.
pid_t hold_folder(const fs::path& folder) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(3);
    (void)::write(ready[1], "x", 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char c = 0;
  const bool held = ::read(ready[0], &c, 1) == 1;
  ::close(ready[0]);
  return held ? pid : -1;
}

TEST(CliWait, SignalInTheWaitForAHeldFolderEndsWithTheLineThatNothingWasWritten) {
  TempDir tmp;
  tmp.write("empty.jsonl", "");
  const vlk_cli_test::CliRun made =
      vlk_cli_test::run_cli({"map", "edit", "--blank", "--profile", "3", "--name", "T", "--script", "empty.jsonl",
                             "--out", "map"},
                            tmp.path());
  ASSERT_EQ(made.exit_code, 0) << made.err;
  for (const int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal_number == SIGTERM ? "SIGTERM" : "SIGINT");
    const fs::path out = tmp / (signal_number == SIGTERM ? "out-term" : "out-int");
    fs::create_directories(out);
    const pid_t holder = hold_folder(out);
    ASSERT_GT(holder, 0);
    const fs::path err = tmp / "err.txt";
    tmp.write("err.txt", "");
    const pid_t cli = ::fork();
    if (cli == 0) {
      // As a program started from a terminal: both signals end it unless it handles them.
      ::signal(SIGINT, SIG_DFL);
      ::signal(SIGTERM, SIG_DFL);
      const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(fd, 2);
      ::chdir(tmp.path().c_str());
      const std::string program = vlk_cli_test::cli_program().string();
      ::execl(program.c_str(), program.c_str(), "map", "export", "map", "--as", "map", "--out", out.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Until the program says that it waits (a hang guard of 20 s).
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (vlk::testing::read_text(err).find("waiting for it") == std::string::npos &&
           std::chrono::steady_clock::now() < guard)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_NE(vlk::testing::read_text(err).find("waiting for it"), std::string::npos) << vlk::testing::read_text(err);
    ASSERT_EQ(::kill(cli, signal_number), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(cli, &status, 0), cli);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    const std::string told = vlk::testing::read_text(err);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status << "\n" << told;
    EXPECT_NE(told.find("the wait was ended, nothing was written"), std::string::npos) << told;
    EXPECT_TRUE(fs::is_empty(out)) << "the folder changed";
  }
}

}  // namespace
