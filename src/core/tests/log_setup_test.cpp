/*
 * Starts the process-wide logger with different configurations and checks where lines and problems
 * end up: the file and its numbered copies, stderr, the ring behind recent_lines(), the problems
 * string or the FileHandling callback. A test usually fills a Config, calls init, logs, and then
 * reads the files or the ring. Since init starts over, one test can call it several times. Cases
 * that could hang, or that change limits and signals of the process, run in a child, where a
 * thrown exception reports the failure and the parent checks the exit code.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <vlk/core/log.hpp>
#include <vlk/core/log_file.hpp>
#include <vlk/testing/support.hpp>

namespace fs = std::filesystem;

namespace {

using vlk::log::Level;

// VELKOR_LOG is cleared before and after each test, so neither the caller's environment nor an
// earlier test sets levels. TearDown runs before dir_ is destroyed, so the logger is shut down
// while its folder still exists.
class LogSetup : public ::testing::Test {
 protected:
  void SetUp() override { ::unsetenv("VELKOR_LOG"); }
  void TearDown() override {
    ::unsetenv("VELKOR_LOG");
    vlk::log::shutdown();
  }
  std::string text_of(const fs::path& p) {
    const auto bytes = vlk::testing::read_file(p);
    return std::string(bytes.begin(), bytes.end());
  }
  vlk::testing::TempDir dir_;
};

TEST_F(LogSetup, CreatesMissingFoldersForTheFile) {
  vlk::log::Config config;
  config.file = dir_ / "a/b/velkor.log";
  std::string problems;
  ASSERT_TRUE(vlk::log::init(config, &problems)) << problems;
  VLK_LOG_WARN("setup", "written");
  // Read without a flush() call: a warning has to be in the file by the time the macro returns.
  EXPECT_THAT(text_of(config.file), ::testing::EndsWith("written\n"));
  EXPECT_EQ(vlk::log::log_files(), std::vector<fs::path>{config.file});
}

TEST_F(LogSetup, UnusableFileIsAProblemButLoggingGoesOn) {
  dir_.write("plain", std::string_view("x"));
  vlk::log::Config config;
  // "plain" is a regular file, so no folder of that name can be made for the log.
  config.file = dir_ / "plain/velkor.log";
  std::string problems;
  EXPECT_FALSE(vlk::log::init(config, &problems));
  EXPECT_THAT(problems, ::testing::StartsWith("cannot open log file '" + config.file.string() + "': "));
  EXPECT_TRUE(vlk::log::log_files().empty());
  // The problem is also logged as a line of the module core, so it can be found in the ring even
  // when the caller ignores the string.
  EXPECT_THAT(vlk::log::recent_lines().back(), ::testing::HasSubstr("[core]"));
  EXPECT_THAT(vlk::log::recent_lines().back(), ::testing::HasSubstr("logging init: cannot open log file"));
}

// Only a regular file becomes the log file: a pipe (which a plain open waits on for ever), a
// folder, a link (whose target would take the lines) and a device are refused at once. With the
// file optional, the refusal is said once and logging goes on without a file.
TEST_F(LogSetup, OnlyARegularFileIsTakenAndAnOptionalFileIsSaidOnce) {
  // make puts the object at file before init runs; reason is the end of the refusal text that init
  // must give for it.
  struct Case {
    const char* name;
    fs::path file;
    std::function<void(const fs::path&)> make;
    std::string reason;
  };
  // The link case points here. The content is compared at the end to show that no line went
  // through the link.
  const fs::path target = dir_.write("target.log", std::string_view("kept\n"));
  const std::vector<Case> cases{
      {"pipe", dir_ / "pipe.log", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       "a FIFO, not a regular file"},
      {"folder", dir_ / "folder.log", [](const fs::path& p) { fs::create_directory(p); }, "a folder, not a regular file"},
      {"link", dir_ / "link.log", [&](const fs::path& p) { fs::create_symlink(target, p); }, "a symbolic link"},
      {"device", "/dev/full", [](const fs::path&) {}, "a device, not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Called once for both passes below, since mkfifo fails on a name that exists. The second pass
    // therefore meets the same object, which the first must have left in place.
    c.make(c.file);
    for (const bool optional : {true, false}) {
      // The child has 20 seconds, so an open that waits on the pipe shows up as a timeout instead
      // of stopping the whole test run.
      const auto child = vlk::testing::run_in_child(
          [&] {
            std::vector<std::string> said;
            vlk::log::Config config;
            config.file = c.file;
            vlk::log::FileHandling file;
            file.optional = optional;
            file.problem = [&](const std::string& text) { said.push_back(text); };
            std::string problems;
            const std::string refusal = "cannot open log file '" + c.file.string() + "': " + c.reason;
            // The same refusal makes init succeed when the file is optional and fail when it is
            // not, so the result must equal optional.
            if (vlk::log::init(config, &problems, file) != optional) throw std::runtime_error("init: " + problems);
            if (optional && said != std::vector<std::string>{refusal + "; going on without a log file"}) {
              throw std::runtime_error("said: " + (said.empty() ? std::string("nothing") : said.front()));
            }
            // A required file reports through problems alone; the callback stays silent, so the
            // caller does not hear the same refusal twice.
            if (!optional && (problems != refusal || !said.empty())) throw std::runtime_error("problems: " + problems);
            if (!vlk::log::log_files().empty()) throw std::runtime_error("a log file");
            VLK_LOG_ERROR("setup", "a line");
            vlk::log::flush();
            if (!vlk::log::recent_lines().back().ends_with("a line")) throw std::runtime_error("no line in the ring");
          },
          20);
      EXPECT_TRUE(child.exited && child.exit_code == 0) << optional << ": " << (child.timed_out ? "hangs" : child.err);
    }
  }
  EXPECT_EQ(text_of(target), "kept\n");
}

// A log file that stops taking lines (a full disk; here a file-size limit) is said once, however
// many lines follow; the lines still reach the ring.
TEST_F(LogSetup, FileThatCannotBeWrittenIsSaidOnce) {
  const fs::path file = dir_ / "velkor.log";
  const auto child = vlk::testing::run_in_child([&] {
    std::vector<std::string> said;
    vlk::log::Config config;
    config.file = file;
    vlk::log::FileHandling handling;
    handling.problem = [&](const std::string& text) { said.push_back(text); };
    if (!vlk::log::init(config, nullptr, handling)) throw std::runtime_error("init");
    // By default SIGXFSZ ends the process. Once it is ignored, a write past the limit fails with
    // "File too large", which is the error the logger has to report.
    std::signal(SIGXFSZ, SIG_IGN);
    // The limit holds for every file the process writes, so it is set in the child, and only after
    // init has opened the log.
    const rlimit limit{4096, 4096};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("setrlimit");
    // 200 lines of more than 60 characters come to over 12000 bytes, far past the limit of 4096,
    // so many writes fail after the first report.
    for (int i = 0; i < 200; ++i) {
      VLK_LOG_WARN("setup", "line {} {}", i, std::string(60, 'x'));  // a warning flushes
    }
    const std::string expected = "the log file '" + file.string() +
                                 "' cannot be written: File too large; later lines may be missing from it";
    if (said != std::vector<std::string>{expected}) {
      throw std::runtime_error(fmt::format("said {} times: {}", said.size(), said.empty() ? "" : said.front()));
    }
    // The last line was logged long after the file stopped taking any, so finding it shows that
    // the ring does not depend on the file.
    if (!vlk::log::recent_lines().back().ends_with("line 199 " + std::string(60, 'x'))) {
      throw std::runtime_error("the ring lost lines");
    }
  });
  EXPECT_TRUE(child.exited && child.exit_code == 0) << child.err;
  // Exactly the limit: the write that crosses it is cut there, and later ones add nothing.
  EXPECT_EQ(fs::file_size(file), 4096u);
}

TEST_F(LogSetup, SpecsApplyInOrderAndProblemsAreJoined) {
  ::setenv("VELKOR_LOG", "sim=loud", 1);
  vlk::log::Config config;
  config.default_levels = "warn";
  config.levels = "app=debug";
  std::string problems;
  // One bad spec makes init return false, yet the good ones are still applied, as the two levels
  // below show.
  EXPECT_FALSE(vlk::log::init(config, &problems));
  EXPECT_EQ(problems,
            "VELKOR_LOG: unknown log level 'loud' in level spec 'sim=loud' (expected trace, debug, info, warn, error, "
            "fatal or off)");
  EXPECT_EQ(vlk::log::level("app"), Level::debug);
  EXPECT_EQ(vlk::log::level("other"), Level::warn);

  config.levels = "=x";
  // problems still holds the text of the first call. The expected text names the VELKOR_LOG
  // problem once, so init replaces the string and does not append to it. The environment's problem
  // comes before that of config.levels.
  EXPECT_FALSE(vlk::log::init(config, &problems));
  EXPECT_EQ(problems,
            "VELKOR_LOG: unknown log level 'loud' in level spec 'sim=loud' (expected trace, debug, info, warn, error, "
            "fatal or off); unknown log level 'x' in level spec '=x' (expected trace, debug, info, warn, error, fatal "
            "or off)");
}

TEST_F(LogSetup, EnvironmentIsReadUnlessTurnedOffAndLaterSourcesWin) {
  ::setenv("VELKOR_LOG", "error,sim=trace", 1);
  vlk::log::Config config;
  config.levels = "sim=info";
  ASSERT_TRUE(vlk::log::init(config, nullptr));
  // Both sources name sim, and config.levels wins over the environment. For x only the
  // environment's bare "error" applies.
  EXPECT_EQ(vlk::log::level("sim"), Level::info);
  EXPECT_EQ(vlk::log::level("x"), Level::error);

  config.read_env = false;
  ASSERT_TRUE(vlk::log::init(config, nullptr));  // init starts over
  // Back to info, the level without any spec: nothing of the environment's "error" is left from
  // the first init.
  EXPECT_EQ(vlk::log::level("x"), Level::info);

  ::setenv("VELKOR_LOG", "", 1);
  config.read_env = true;
  // An empty variable counts as no spec: init reports no problem and the level stays at info.
  ASSERT_TRUE(vlk::log::init(config, nullptr));
  EXPECT_EQ(vlk::log::level("x"), Level::info);
}

TEST_F(LogSetup, RotationNamesAndLogFiles) {
  vlk::log::Config config;
  config.file = dir_ / "velkor.log";
  config.max_file_bytes = 2000;
  config.max_files = 3;
  ASSERT_TRUE(vlk::log::init(config, nullptr));
  // Each text has at least 54 characters, so 200 lines exceed 10800 bytes. The current file and
  // three copies hold about 4 x 2000, so every numbered name gets used and the oldest lines are
  // dropped.
  for (int i = 0; i < 200; ++i) VLK_LOG_INFO("rotate", "line number {} {}", i, std::string(40, 'x'));
  vlk::log::flush();
  EXPECT_TRUE(fs::exists(dir_ / "velkor.1.log"));
  EXPECT_TRUE(fs::exists(dir_ / "velkor.2.log"));
  EXPECT_TRUE(fs::exists(dir_ / "velkor.3.log"));
  EXPECT_FALSE(fs::exists(dir_ / "velkor.4.log"));
  EXPECT_EQ(vlk::log::log_files().size(), 4u);

  // Leaves a gap at 1 and removes the last copy. log_files() must look past the gap and still find
  // 2, with the current file listed first.
  fs::remove(dir_ / "velkor.1.log");
  fs::remove(dir_ / "velkor.3.log");
  const std::vector<fs::path> expected{dir_ / "velkor.log", dir_ / "velkor.2.log"};
  EXPECT_EQ(vlk::log::log_files(), expected);
}

// A folder in the place of the oldest copy is stepped over, and when no name can take a copy the
// log stops rotating with a warning: the current lines are never emptied away. The lines of the
// current log and the copies are the last ones written, without a gap.
TEST_F(LogSetup, RotationStepsOverWhatItCannotReplaceAndKeepsEveryRecentLine) {
  struct Case {
    const char* name;
    std::vector<std::string> folders;  // numbered names taken by folders
    std::vector<std::string> copies;   // the copies rotation makes
    bool stops;
  };
  const std::vector<Case> cases{
      {"oldest", {"velkor.3.log"}, {"velkor.1.log", "velkor.2.log"}, false},
      {"middle", {"velkor.2.log"}, {"velkor.1.log", "velkor.3.log"}, false},
      {"all", {"velkor.1.log", "velkor.2.log", "velkor.3.log"}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const vlk::testing::TempDir dir;
    // The folder "inside" keeps the numbered folder from being empty, so a plain remove or a
    // rename onto it fails. It also shows afterwards that the contents were left alone.
    for (const std::string& folder : c.folders) fs::create_directories(dir / folder / "inside");
    std::vector<std::string> said;
    vlk::log::Config config;
    config.file = dir / "velkor.log";
    config.max_file_bytes = 2000;
    config.max_files = 3;
    vlk::log::FileHandling handling;
    handling.problem = [&](const std::string& text) { said.push_back(text); };
    ASSERT_TRUE(vlk::log::init(config, nullptr, handling));
    for (int i = 0; i < 200; ++i) VLK_LOG_INFO("rotate", "line {:03} {}", i, std::string(40, 'x'));
    vlk::log::flush();
    // The files are read only after the logger has let go of them, and before dir goes away at the
    // end of this pass.
    vlk::log::shutdown();
    for (const std::string& folder : c.folders) EXPECT_TRUE(fs::is_directory(dir / folder / "inside")) << folder;
    std::vector<std::string> files{"velkor.log"};
    for (const std::string& copy : c.copies) EXPECT_TRUE(fs::is_regular_file(dir / copy)) << copy;
    // Copy 1 is the newest, so the copies go in reversed before the current log. For "middle" the
    // order is velkor.3.log, velkor.1.log, velkor.log.
    files.insert(files.begin(), c.copies.rbegin(), c.copies.rend());
    // Oldest first: every line number follows the one before it, up to the last one written.
    std::vector<int> numbers;
    for (const std::string& file : files) {
      const std::string text = text_of(dir / file);
      for (std::size_t at = text.find("line "); at != std::string::npos; at = text.find("line ", at + 1))
        numbers.push_back(std::stoi(text.substr(at + 5, 3)));
    }
    ASSERT_FALSE(numbers.empty());
    EXPECT_EQ(numbers.back(), 199);
    for (std::size_t i = 1; i < numbers.size(); ++i) ASSERT_EQ(numbers[i], numbers[i - 1] + 1) << i;
    if (c.stops) {
      // With no name free for a copy, all 200 lines stay in the one file, although it grows well
      // past max_file_bytes.
      EXPECT_EQ(numbers.size(), 200u);
      ASSERT_EQ(said.size(), 1u);
      EXPECT_EQ(said[0], "the log file '" + config.file.string() +
                             "' is not rotated any more in this run (no numbered name beside it can take a file); it "
                             "goes on growing");
    } else {
      // The message is only built when the expectation fails, so front() is not called on an empty
      // vector.
      EXPECT_TRUE(said.empty()) << said.front();
    }
  }
}

// A log file the user names may be a link (the file at its end takes the lines and rotates in
// its own folder; the link stays), a FIFO that another program reads (written in place, never
// rotated; a reader that goes away costs the lines, not the program) or a FIFO that no program
// reads, which is refused at once.
TEST_F(LogSetup, NamedFileFollowsLinksAndWritesAReadFifoInPlace) {
  fs::create_directories(dir_ / "real");
  fs::create_symlink(dir_ / "real" / "target.log", dir_ / "link.log");
  ASSERT_EQ(::mkfifo((dir_ / "read.fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir_ / "unread.fifo").c_str(), 0600), 0);
  // Runs init with named set, small files and two copies. The callback captures the pointer said
  // by value because it is called long after this lambda has returned; the vector itself must live
  // as long as lines are logged.
  const auto named = [](const fs::path& file, std::string* problems, std::vector<std::string>* said) {
    vlk::log::Config config;
    config.file = file;
    config.max_file_bytes = 2000;
    config.max_files = 2;
    vlk::log::FileHandling handling;
    handling.named = true;
    handling.problem = [said](const std::string& text) { said->push_back(text); };
    return vlk::log::init(config, problems, handling);
  };
  const auto link = vlk::testing::run_in_child([&] {
    std::vector<std::string> said;
    if (!named(dir_ / "link.log", nullptr, &said)) throw std::runtime_error("init");
    // 60 lines of at least 49 characters make more than 2900 bytes, enough to pass the limit of
    // 2000 and rotate.
    for (int i = 0; i < 60; ++i) VLK_LOG_INFO("named", "line {:03} {}", i, std::string(40, 'x'));
    vlk::log::flush();
    // log_files() gives the path at the end of the link, not the link, so the comparison needs the
    // canonical form.
    if (vlk::log::log_files().front() != fs::canonical(dir_ / "real" / "target.log")) throw std::runtime_error("files");
  });
  EXPECT_TRUE(link.exited && link.exit_code == 0) << link.err;
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.log"));
  EXPECT_THAT(text_of(dir_ / "real" / "target.log"), ::testing::EndsWith("line 059 " + std::string(40, 'x') + "\n"));
  EXPECT_TRUE(fs::is_regular_file(dir_ / "real" / "target.1.log"));
  // A copy under the link's name would mean that rotation worked beside the link and not beside
  // its target.
  EXPECT_FALSE(fs::exists(dir_ / "link.1.log"));

  const auto fifo = vlk::testing::run_in_child([&] {
    // The reader has to exist before init, which refuses a FIFO that nobody reads. O_NONBLOCK lets
    // this open return before there is a writer, and keeps the read below from waiting if nothing
    // was written.
    const int reader = ::open((dir_ / "read.fifo").c_str(), O_RDONLY | O_NONBLOCK);
    if (reader < 0) throw std::runtime_error("reader");
    std::vector<std::string> said;
    if (!named(dir_ / "read.fifo", nullptr, &said)) throw std::runtime_error("init");
    VLK_LOG_WARN("named", "through the pipe");
    vlk::log::flush();
    char buffer[4096];
    const ssize_t n = ::read(reader, buffer, sizeof buffer);
    if (n <= 0 || std::string(buffer, static_cast<std::size_t>(n)).find("through the pipe\n") == std::string::npos)
      throw std::runtime_error("nothing came through the pipe");
    ::close(reader);
    // With the reader closed, each write fails with "Broken pipe". 100 warnings must still give
    // one report, and the child must reach its normal end instead of dying from SIGPIPE.
    for (int i = 0; i < 100; ++i) VLK_LOG_WARN("named", "line {} {}", i, std::string(40, 'x'));
    vlk::log::flush();
    const std::string gone = "the log file '" + (dir_ / "read.fifo").string() +
                             "' cannot be written: Broken pipe; later lines may be missing from it";
    if (said != std::vector<std::string>{gone}) throw std::runtime_error(said.empty() ? "nothing said" : said.front());
  });
  EXPECT_TRUE(fifo.exited && fifo.exit_code == 0) << (fifo.timed_out ? "hangs" : fifo.err);
  EXPECT_FALSE(fs::exists(dir_ / "read.1.fifo"));
  EXPECT_EQ(fs::status(dir_ / "read.fifo").type(), fs::file_type::fifo);

  // Opening a FIFO for writing normally waits for a reader, so this child has a time limit too.
  const auto unread = vlk::testing::run_in_child([&] {
    std::string problems;
    std::vector<std::string> said;
    if (named(dir_ / "unread.fifo", &problems, &said)) throw std::runtime_error("taken");
    if (problems != "cannot open log file '" + (dir_ / "unread.fifo").string() + "': a FIFO that no program reads")
      throw std::runtime_error(problems);
  }, 20);
  EXPECT_TRUE(unread.exited && unread.exit_code == 0) << (unread.timed_out ? "hangs" : unread.err);
}

TEST_F(LogSetup, ExistingFileIsAppendedTo) {
  dir_.write("velkor.log", std::string_view("earlier\n"));
  vlk::log::Config config;
  config.file = dir_ / "velkor.log";
  ASSERT_TRUE(vlk::log::init(config, nullptr));
  VLK_LOG_ERROR("setup", "later");
  // The earlier line must still come first: init may neither empty the file nor rotate it away.
  EXPECT_THAT(text_of(config.file), ::testing::MatchesRegex("earlier\n.*later\n"));
}

TEST_F(LogSetup, AfterShutdownLinesOnlyReachTheRing) {
  vlk::log::Config config;
  config.file = dir_ / "velkor.log";
  // The console is switched on so that the empty stderr below shows the effect of shutdown() and
  // not of a console that was off all along.
  config.console = true;
  ASSERT_TRUE(vlk::log::init(config, nullptr));
  vlk::log::shutdown();
  EXPECT_TRUE(vlk::log::log_files().empty());
  ::testing::internal::CaptureStderr();
  VLK_LOG_FATAL("setup", "after shutdown");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_THAT(vlk::log::recent_lines().back(), ::testing::EndsWith("after shutdown"));
  // The file exists, since init created it, but the line logged after shutdown() is not in it.
  EXPECT_EQ(text_of(config.file), "");
}

TEST_F(LogSetup, ConsoleGetsLinesAtOrAboveTheModuleLevel) {
  vlk::log::Config config;
  config.console = true;
  // Only the module con is raised to warn, so its info line is dropped while its warning passes.
  config.levels = "con=warn";
  ASSERT_TRUE(vlk::log::init(config, nullptr));
  ::testing::internal::CaptureStderr();
  VLK_LOG_INFO("con", "hidden");
  VLK_LOG_WARN("con", "shown");
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, ::testing::Not(::testing::HasSubstr("hidden")));
  EXPECT_THAT(err, ::testing::MatchesRegex(".*WARN  \\[con\\] .*: shown\n"));
}

}  // namespace
