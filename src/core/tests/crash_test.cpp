// Crash handler and crash report tests. Every test that installs the handler or crashes runs in a
// forked child (core dumps off); the parent inspects how the child ended and what it left.
#include <vlk/core/crash.hpp>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/core/log.hpp>
#include <vlk/testing/support.hpp>

#include "crash_internal.hpp"

namespace {

namespace fs = std::filesystem;
using vlk::testing::ChildResult;
using vlk::testing::contains_pattern;
using vlk::testing::run_in_child;
using vlk::testing::TempDir;

// A failed check inside a child: say which one and end the child with exit code 1.
#define CHILD_CHECK(cond)                                                               \
  do {                                                                                  \
    if (!(cond)) {                                                                      \
      std::fprintf(stderr, "child check failed at line %d: %s\n", __LINE__, #cond);     \
      std::fflush(stderr);                                                              \
      ::_exit(1);                                                                       \
    }                                                                                   \
  } while (false)

constexpr const char* kSections[] = {
    "Velkor crash report\n===================\nversion:  Velkor 1.0.0\ntime:     ",
    "\nprocess:  ",
    "\nthread:   t",
    "\nplatform: Linux, ",
    "\nreason:   ",
    "\n\n== Active scopes (VLK_LOG_SCOPE, outermost first) ==\n",
    "\n== Stack trace (raw addresses, innermost first; the top frames are the crash handler) ==\n#0 0x",
    "\n== Last log lines (oldest first) ==\n",
    "\n== Stack trace (symbolized) ==\nStack trace (most recent call first):\n#0 0x",
    "\n== App info ==\n",
    "\n== End of report ==\n",
};

// The text between "reason:   " and the end of that line.
std::string reason_of(const std::string& report) {
  const auto start = report.find("\nreason:   ");
  if (start == std::string::npos) return {};
  const auto begin = start + 11;
  return report.substr(begin, report.find('\n', begin) - begin);
}

void expect_sections_in_order(const std::string& report, std::size_t count = std::size(kSections)) {
  std::size_t pos = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const auto found = report.find(kSections[i], pos);
    ASSERT_NE(found, std::string::npos) << "section " << i << " missing or out of order:\n" << report;
    pos = found + 1;
  }
}

std::vector<fs::path> reports_in(const fs::path& dir) { return vlk::testing::files_in(dir, "crash-", ".txt"); }

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

// Logging without console or file, with the ring of recent lines that reports show.
void start_quiet_logging() {
  vlk::log::Config config;
  config.read_env = false;
  vlk::log::init(config, nullptr);
}

void install_into(const fs::path& dir, vlk::crash::AppInfoProvider provider = {}) {
  vlk::crash::Options options;
  options.report_dir = dir;
  options.app_info = std::move(provider);
  CHILD_CHECK(vlk::crash::install(options, nullptr));
}

// A thread that opens a scope and then idles until the process ends.
void start_idle_worker(std::atomic<bool>& ready) {
  std::thread([&ready] {
    vlk::crash::use_alternate_signal_stack();
    VLK_LOG_SCOPE("Worker", "job={}", "idle");
    ready = true;
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  }).detach();
  while (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

volatile int* volatile g_null = nullptr;
volatile bool g_stop_recursion = false;

// The sanitizer build would stop at the null store itself; the test wants the real fault.
__attribute__((noinline, no_sanitize("undefined"))) void crash_by_null_write() { *g_null = 1; }

[[gnu::noinline]] void crash_at_address(std::uintptr_t address) {
  volatile std::uintptr_t where = address;
  *reinterpret_cast<volatile int*>(where) = 2;
}

[[gnu::noinline]] int recurse_forever(int depth) {
  volatile char pad[512];
  pad[0] = static_cast<char>(depth);
  if (g_stop_recursion) return pad[0];
  return recurse_forever(depth + 1) + pad[0];
}

[[gnu::noinline]] void throw_through_noexcept(const std::function<void()>& thrower) noexcept { thrower(); }

TEST(CrashHandler, SegvReportHasEverySectionInOrder) {
  const TempDir dir;
  const ChildResult child = run_in_child([&] {
    start_quiet_logging();
    install_into(dir.path(), [] { return vlk::crash::AppInfo{{"app", "core-test"}, {"command line", "x --y"}}; });
    std::atomic<bool> ready{false};
    start_idle_worker(ready);
    VLK_LOG_SCOPE("Outer", "map={}", "M1");
    VLK_LOG_INFO("core", "marker line {}", 42);
    crash_by_null_write();
  });
  ASSERT_EQ(child.signal, SIGSEGV) << child.err;
  const auto reports = reports_in(dir.path());
  ASSERT_EQ(reports.size(), 1u);
  const std::string report = vlk::testing::read_text(reports[0]);
  expect_sections_in_order(report);

  EXPECT_EQ(reason_of(report), "SIGSEGV (invalid memory access) at address 0x0 (address not mapped)");
  EXPECT_TRUE(contains_pattern(report, "thread:   t{n}\nplatform: Linux, {*}, release\n") ||
              contains_pattern(report, "thread:   t{n}\nplatform: Linux, {*}, debug\n"));
  EXPECT_TRUE(contains_pattern(report, "thread t{n} (crashing thread):\n  #0 Outer [map=M1]  in {*}\n"));
  EXPECT_TRUE(contains_pattern(report, "thread t{n}:\n  #0 Worker [job=idle]  in {*}\n"));
  EXPECT_NE(report.find("[core] t"), std::string::npos);
  EXPECT_NE(report.find("marker line 42\n"), std::string::npos);
  EXPECT_TRUE(contains_pattern(report, "#{n} 0x{*} in {*}crash_by_null_write{*} at {*}crash_test.cpp:{n}\n"))
      << report;
  EXPECT_NE(report.find("\n== App info ==\napp: core-test\ncommand line: x --y\n\n== End of report ==\n"),
            std::string::npos);

  // Readable by the owner only.
  struct stat info {};
  ASSERT_EQ(::stat(reports[0].c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // One line on standard error naming the file.
  EXPECT_EQ(count_of(child.err, "velkor: crashed ("), 1u) << child.err;
  EXPECT_NE(child.err.find("); report written to " + vlk::log::path_str(dir.path()) + "/" +
                           reports[0].filename().string() + "\n"),
            std::string::npos)
      << child.err;
}

TEST(CrashHandler, EveryFatalCauseLeavesOneReportAndTheProcessDiesOfIt) {
  struct Case {
    const char* name;
    std::function<void()> crash;
    int signal;
    const char* reason_prefix;
  };
  const Case cases[] = {
      {"abort", [] { std::abort(); }, SIGABRT, "SIGABRT (abort() called)"},
      {"exception", [] { throw_through_noexcept([] { throw std::runtime_error("boom"); }); }, SIGABRT,
       "unhandled C++ exception std::runtime_error: boom"},
      // The text of an exception may quote anything: it reaches the report and the terminal escaped.
      {"exception with control bytes",
       [] { throw_through_noexcept([] { throw std::runtime_error("bad \x1b]0;x\x07\nname\xe2\x80\xae"); }); }, SIGABRT,
       "unhandled C++ exception std::runtime_error: bad \\x1b]0;x\\x07\\x0aname\\xe2\\x80\\xae"},
      {"not std exception", [] { throw_through_noexcept([] { throw 42; }); }, SIGABRT,
       "unhandled C++ exception of a type not derived from std::exception"},
      {"terminate", [] { std::terminate(); }, SIGABRT, "std::terminate called without an active exception"},
      {"exception on a second thread",
       [] {
         std::thread([] { throw std::logic_error("worker failed"); }).join();
       },
       SIGABRT, "unhandled C++ exception std::logic_error: worker failed"},
      {"stack overflow on a worker thread",
       [] {
         std::thread([] {
           vlk::crash::use_alternate_signal_stack();
           recurse_forever(0);
         }).join();
       },
       SIGSEGV, "SIGSEGV (invalid memory access) at address 0x"},
      {"stack overflow on the installing thread", [] { recurse_forever(0); }, SIGSEGV,
       "SIGSEGV (invalid memory access) at address 0x"},
      {"raised SIGFPE", [] { ::raise(SIGFPE); }, SIGFPE, "SIGFPE (arithmetic error) at address 0x"},
      {"raised SIGBUS", [] { ::raise(SIGBUS); }, SIGBUS, "SIGBUS (bus error) at address 0x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    const ChildResult child = run_in_child([&] {
      start_quiet_logging();
      install_into(dir.path());
      c.crash();
    });
    EXPECT_EQ(child.signal, c.signal) << child.err;
    const auto reports = reports_in(dir.path());
    ASSERT_EQ(reports.size(), 1u) << child.err;
    const std::string report = vlk::testing::read_text(reports[0]);
    expect_sections_in_order(report);
    EXPECT_EQ(reason_of(report).rfind(c.reason_prefix, 0), 0u) << reason_of(report);
    EXPECT_EQ(count_of(child.err, "velkor: crashed ("), 1u) << child.err;
    EXPECT_EQ(child.err.find('\x1b'), std::string::npos) << child.err;
  }
}

TEST(CrashHandler, SecondThreadFaultingWhileAReportIsWrittenGivesOneReport) {
  const TempDir dir;
  const auto start = std::chrono::steady_clock::now();
  const ChildResult child = run_in_child([&] {
    start_quiet_logging();
    static std::atomic<bool> go{false};
    static std::atomic<bool> second_faulting{false};
    std::thread([] {
      while (!go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      second_faulting = true;
      crash_at_address(8);
    }).detach();
    // The provider runs while the main thread owns the report: let the other thread fault then.
    install_into(dir.path(), [] {
      go = true;
      while (!second_faulting) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      return vlk::crash::AppInfo{{"owner", "main"}};
    });
    crash_by_null_write();
  });
  EXPECT_EQ(child.signal, SIGSEGV) << child.err;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  const auto reports = reports_in(dir.path());
  ASSERT_EQ(reports.size(), 1u);
  const std::string report = vlk::testing::read_text(reports[0]);
  EXPECT_EQ(reason_of(report), "SIGSEGV (invalid memory access) at address 0x0 (address not mapped)");
  EXPECT_NE(report.find("owner: main\n\n== End of report ==\n"), std::string::npos);
}

TEST(CrashHandler, ThreadWaitingForAnotherReportWaitsABoundedTime) {
  // The main thread writes an on-demand report whose provider blocks (for good, or briefly);
  // meanwhile another thread faults and must wait for it.
  struct Case {
    const char* name;
    bool provider_returns;
  };
  const Case cases[] = {
      {"owner never finishes: the waiting thread gives up and dies of its signal", false},
      {"owner finishes in time: the waiting thread writes its own report", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    const bool provider_returns = c.provider_returns;
    const ChildResult child = run_in_child(
        [&] {
          start_quiet_logging();
          // The waiting thread gives up after 1 s when the owner never finishes; when it does
          // finish, the wait may last up to 15 s (a loaded machine can take more than a second
          // for the owner's report), and it ends as soon as the report is written.
          vlk::crash::detail::set_time_limits_for_testing(provider_returns ? 15000 : 1000, 30);
          static std::atomic<bool> go{false};
          std::thread([] {
            while (!go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            crash_by_null_write();
          }).detach();
          install_into(dir.path(), [provider_returns] {
            go = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            while (!provider_returns) std::this_thread::sleep_for(std::chrono::seconds(1));
            return vlk::crash::AppInfo{{"report", "on demand"}};
          });
          vlk::crash::write_report("asked for");
          for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
        },
        20);
    EXPECT_FALSE(child.timed_out) << "the process hung";
    EXPECT_EQ(child.signal, SIGSEGV) << child.err;
    const auto reports = reports_in(dir.path());
    ASSERT_EQ(reports.size(), c.provider_returns ? 2u : 1u) << child.err;
    std::vector<std::string> reasons;
    for (const auto& path : reports) reasons.push_back(reason_of(vlk::testing::read_text(path)));
    std::vector<std::string> expected{"asked for"};
    if (c.provider_returns) expected.push_back("SIGSEGV (invalid memory access) at address 0x0 (address not mapped)");
    std::sort(reasons.begin(), reasons.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(reasons, expected);
  }
}

TEST(CrashHandler, ReportThatHangsStillEndsTheProcessByItsSignal) {
  const TempDir dir;
  const ChildResult child = run_in_child(
      [&] {
        start_quiet_logging();
        vlk::crash::detail::set_time_limits_for_testing(1000, 2);
        install_into(dir.path(), []() -> vlk::crash::AppInfo {
          for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
        });
        crash_by_null_write();
      },
      20);
  EXPECT_FALSE(child.timed_out) << "the process hung";
  EXPECT_EQ(child.signal, SIGSEGV) << child.err;
  EXPECT_NE(child.err.find("velkor: crash report took too long; giving up\n"), std::string::npos) << child.err;
  const auto reports = reports_in(dir.path());
  ASSERT_EQ(reports.size(), 1u);
  const std::string report = vlk::testing::read_text(reports[0]);
  // What was written before the watchdog fired is on disk (at least the sections that need no
  // heap; a slow build may still be symbolising when it fires).
  expect_sections_in_order(report, 8);
  EXPECT_EQ(report.find("== End of report =="), std::string::npos);
}

// A report that cannot be written whole (here: the file-size limit of the process, as on a full
// disk) is never announced as written: standard error gives the failure and its cause, and a
// report of which nothing could be written is not left behind as an empty file.
TEST(CrashHandler, ReportThatCannotBeWrittenWholeIsNotClaimed) {
  struct Case {
    const char* name;
    rlim_t limit;
    bool on_demand;
  };
  const Case cases[] = {{"nothing written", 0, false}, {"cut short", 300, false}, {"cut short on demand", 300, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    const ChildResult child = run_in_child([&] {
      start_quiet_logging();
      install_into(dir.path());
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{c.limit, c.limit};
      CHILD_CHECK(::setrlimit(RLIMIT_FSIZE, &limit) == 0);
      if (!c.on_demand) crash_by_null_write();
      CHILD_CHECK(vlk::crash::write_report("asked for").empty());
    });
    const std::string shown_dir = vlk::log::path_str(dir.path());
    EXPECT_EQ(child.err.find("report written to"), std::string::npos) << child.err;
    const auto reports = reports_in(dir.path());
    if (c.limit == 0) {
      // Nothing of it is on disk: the whole report follows the failure on standard error.
      EXPECT_EQ(child.signal, SIGSEGV) << child.err;
      EXPECT_TRUE(reports.empty());
      const std::string line =
          "velkor: cannot write a crash report in " + shown_dir + " (file too large); the crash report follows here\n";
      const std::size_t at = child.err.find(line);
      ASSERT_NE(at, std::string::npos) << child.err;
      const std::string report = child.err.substr(at + line.size());
      expect_sections_in_order(report);
      EXPECT_EQ(reason_of(report), "SIGSEGV (invalid memory access) at address 0x0 (address not mapped)") << report;
      continue;
    }
    ASSERT_EQ(reports.size(), 1u) << child.err;
    EXPECT_EQ(fs::file_size(reports[0]), c.limit);
    EXPECT_NE(child.err.find("velkor: crash report " + vlk::log::path_str(reports[0]) +
                             " is incomplete (file too large). Reason: " +
                             (c.on_demand ? "asked for" : "SIGSEGV (invalid memory access) at address 0x0")),
              std::string::npos)
        << child.err;
    if (c.on_demand) {
      EXPECT_TRUE(child.exited && child.exit_code == 0) << child.err;
    } else {
      EXPECT_EQ(child.signal, SIGSEGV) << child.err;
    }
  }
}

TEST(CrashHandler, InstallChecksTheFolderAndKeepsTheLastGoodOne) {
  const TempDir dir;
  const ChildResult child = run_in_child([&] {
    start_quiet_logging();
    CHILD_CHECK(vlk::crash::report_dir().empty());
    // Before any install: no report, a message on standard error.
    CHILD_CHECK(vlk::crash::write_report("too early").empty());

    std::string error;
    vlk::crash::Options options;
    CHILD_CHECK(!vlk::crash::install(options, &error));
    CHILD_CHECK(error == "cannot use crash report folder '': empty or too long");

    // The absolute folder may have 4031 bytes at most.
    const std::string base = dir.path().string() + "/long";
    auto path_of_length = [&](std::size_t length) {
      std::string p = base;
      while (p.size() < length) p += p.size() % 200 == 0 ? '/' : 'd';
      if (p.back() == '/') p.back() = 'e';
      return p;
    };
    options.report_dir = path_of_length(4032);
    CHILD_CHECK(!vlk::crash::install(options, &error));
    CHILD_CHECK(error.ends_with(": empty or too long"));
    options.report_dir = dir / "file" / "sub";
    vlk::testing::write_file(dir / "file", {});
    CHILD_CHECK(!vlk::crash::install(options, &error));
    CHILD_CHECK(error.rfind("cannot use crash report folder '" + options.report_dir.string() + "': ", 0) == 0);
    CHILD_CHECK(vlk::crash::report_dir().empty());

    options.report_dir = path_of_length(4031);
    CHILD_CHECK(vlk::crash::install(options, nullptr));
    CHILD_CHECK(fs::is_directory(options.report_dir));

    // A relative folder is made absolute.
    CHILD_CHECK(::chdir(dir.path().c_str()) == 0);
    options.report_dir = "first";
    CHILD_CHECK(vlk::crash::install(options, nullptr));
    CHILD_CHECK(vlk::crash::report_dir() == dir / "first");

    // An unusable folder later keeps the earlier one.
    options.report_dir.clear();
    CHILD_CHECK(!vlk::crash::install(options, nullptr));
    CHILD_CHECK(vlk::crash::report_dir() == dir / "first");

    options.report_dir = dir / "second";
    options.app_info = [] { return vlk::crash::AppInfo{{"k", "v"}}; };
    CHILD_CHECK(vlk::crash::install(options, nullptr));
    const fs::path report = vlk::crash::write_report("moved");
    CHILD_CHECK(report.parent_path() == dir / "second");
    CHILD_CHECK(vlk::testing::read_text(report).find("\nk: v\n") != std::string::npos);
    CHILD_CHECK(reports_in(dir / "first").empty());
  });
  EXPECT_TRUE(child.exited && child.exit_code == 0) << child.err;
  EXPECT_NE(child.err.find("velkor: crash before vlk::crash::install(); no report written. Reason: too early\n"),
            std::string::npos)
      << child.err;
}

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The report folder is never a link: one in its place is refused, and the report of a crash goes
// whole to standard error after the reason, with nothing written where the link leads.
TEST(CrashFolder, LinkInItsPlaceIsRefusedAndTheReportGoesToStandardError) {
  const TempDir dir;
  fs::create_directory(dir / "elsewhere");
  fs::create_directory_symlink(dir / "elsewhere", dir / "crash");
  const std::string refusal = "cannot use crash report folder '" + (dir / "crash").string() + "': a symbolic link";
  const ChildResult child = run_in_child([&] {
    start_quiet_logging();
    vlk::crash::Options options;
    options.report_dir = dir / "crash";
    options.app_info = [] { return vlk::crash::AppInfo{{"k", "v"}}; };
    std::string error;
    CHILD_CHECK(!vlk::crash::install(options, &error));
    CHILD_CHECK(error == refusal);
    CHILD_CHECK(vlk::crash::report_dir().empty());
    crash_by_null_write();
  });
  EXPECT_EQ(child.signal, SIGSEGV) << child.err;
  const std::string line = "velkor: " + refusal + "; the crash report follows here\n";
  const std::size_t at = child.err.find(line);
  ASSERT_NE(at, std::string::npos) << child.err;
  const std::string report = child.err.substr(at + line.size());
  expect_sections_in_order(report);
  EXPECT_EQ(reason_of(report).rfind("SIGSEGV (invalid memory access)", 0), 0u) << report;
  EXPECT_NE(report.find("\nk: v\n"), std::string::npos) << report;
  EXPECT_TRUE(fs::is_symlink(dir / "crash"));
  EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
}

// A missing report folder is made for the user alone, its missing parents too; one that is there
// keeps its mode. A link put in the folder's place after install leads nowhere: the report is
// made in the folder that install opened.
TEST(CrashFolder, NewFolderIsPrivateAndReportsStayInTheOneOpened) {
  const TempDir dir;
  fs::create_directory(dir / "kept");
  ASSERT_EQ(::chmod((dir / "kept").c_str(), 0755), 0);
  fs::create_directory(dir / "elsewhere");
  const ChildResult child = run_in_child([&] {
    start_quiet_logging();
    install_into(dir / "user" / "crash");
    CHILD_CHECK(mode_of(dir / "user" / "crash") == 0700);
    install_into(dir / "kept");
    CHILD_CHECK(mode_of(dir / "kept") == 0755);

    install_into(dir / "user" / "crash");
    fs::rename(dir / "user" / "crash", dir / "user" / "moved");
    fs::create_directory_symlink(dir / "elsewhere", dir / "user" / "crash");
    (void)vlk::crash::write_report("after the move");
    crash_at_address(16);
  });
  EXPECT_EQ(child.signal, SIGSEGV) << child.err;
  EXPECT_EQ(reports_in(dir / "user" / "moved").size(), 2u) << child.err;
  EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
  EXPECT_TRUE(reports_in(dir / "kept").empty());
}

// The folder that install opened is removed while the program runs (a link to another folder put
// in its place is never followed): a report on demand and the report of a crash each go whole to
// standard error after the line that says why.
TEST(CrashFolder, GoneFolderGivesTheReportOnStandardError) {
  const TempDir dir;
  fs::create_directory(dir / "elsewhere");
  const fs::path crash = dir / "crash";
  const ChildResult child = run_in_child([&] {
    start_quiet_logging();
    install_into(crash, [] { return vlk::crash::AppInfo{{"k", "v"}}; });
    fs::remove(crash);
    fs::create_directory_symlink(dir / "elsewhere", crash);
    CHILD_CHECK(vlk::crash::write_report("asked for").empty());
    crash_by_null_write();
  });
  EXPECT_EQ(child.signal, SIGSEGV) << child.err;
  const std::string line = "velkor: cannot create a crash report in " + vlk::log::path_str(crash) +
                           " (the folder is gone); the crash report follows here\n";
  std::vector<std::string> reasons;
  for (std::size_t at = child.err.find(line); at != std::string::npos; at = child.err.find(line, at + 1)) {
    const std::string report = child.err.substr(at + line.size());
    expect_sections_in_order(report);
    EXPECT_NE(report.find("\nk: v\n"), std::string::npos) << report;
    reasons.push_back(reason_of(report));
  }
  EXPECT_EQ(reasons, (std::vector<std::string>{"asked for",
                                               "SIGSEGV (invalid memory access) at address 0x0 (address not mapped)"}))
      << child.err;
  EXPECT_EQ(child.err.find("report written to"), std::string::npos) << child.err;
  EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
}

TEST(CrashReport, OnDemandReportsNeverOverwriteAndShowTheProvider) {
  const TempDir dir;
  const ChildResult child = run_in_child([&] {
    // Nothing logged at all: the section of log lines says so.
    vlk::log::Config quiet;
    quiet.levels = "off";
    quiet.recent_level = vlk::log::Level::off;
    quiet.read_env = false;
    vlk::log::init(quiet, nullptr);
    install_into(dir.path());
    // The next two names that a report of this second or the next one would take exist already.
    const std::time_t now = std::time(nullptr);
    for (std::time_t t = now; t <= now + 1; ++t) {
      vlk::crash::detail::FixedString<64> name;
      name.append("crash-");
      vlk::crash::detail::append_stamp(name, vlk::crash::detail::utc_from_seconds(t));
      vlk::testing::write_file(dir / (std::string(name.view()) + ".txt"), {'k', 'e', 'e', 'p'});
    }
    const fs::path first = vlk::crash::write_report("no provider");
    CHILD_CHECK(!first.empty());
    CHILD_CHECK(first.filename().string().find("Z-1.txt") != std::string::npos);
    const std::string text = vlk::testing::read_text(first);
    CHILD_CHECK(text.find("\n== Last log lines (oldest first) ==\n(none)\n") != std::string::npos);
    CHILD_CHECK(text.find("\n== App info ==\n(no provider installed)\n\n== End of report ==\n") !=
                std::string::npos);

    struct Provider {
      vlk::crash::AppInfoProvider provider;
      std::string section;
    };
    const Provider providers[] = {
        {[]() -> vlk::crash::AppInfo { throw std::runtime_error("nope"); }, "(app info provider failed: nope)\n"},
        {[]() -> vlk::crash::AppInfo { throw 7; }, "(app info provider failed)\n"},
        {[] { return vlk::crash::AppInfo{}; }, ""},
    };
    for (const Provider& p : providers) {
      install_into(dir.path(), p.provider);
      const fs::path report = vlk::crash::write_report("provider");
      CHILD_CHECK(!report.empty());
      CHILD_CHECK(vlk::testing::read_text(report).find("\n== App info ==\n" + p.section + "\n== End of report ==\n") !=
                  std::string::npos);
    }
    for (const auto& path : reports_in(dir.path())) {
      if (fs::file_size(path) == 4) CHILD_CHECK(vlk::testing::read_text(path) == "keep");
    }
    CHILD_CHECK(reports_in(dir.path()).size() == 6);

    // A folder that disappeared: no file is made, the report goes to standard error.
    fs::remove_all(dir.path());
    CHILD_CHECK(vlk::crash::write_report("gone").empty());
  });
  EXPECT_TRUE(child.exited && child.exit_code == 0) << child.err;
  EXPECT_NE(child.err.find("velkor: cannot create a crash report in " + vlk::log::path_str(dir.path()) +
                           " (the folder is gone); the crash report follows here\n"),
            std::string::npos)
      << child.err;
}

TEST(CrashReport, SignalReasons) {
  struct Case {
    int signal;
    bool with_info;
    int code;
    std::uintptr_t address;
    std::string reason;
  };
  const Case cases[] = {
      {SIGSEGV, true, SEGV_MAPERR, 0, "SIGSEGV (invalid memory access) at address 0x0 (address not mapped)"},
      {SIGSEGV, true, SEGV_ACCERR, 0x7f00, "SIGSEGV (invalid memory access) at address 0x7f00 (access not permitted)"},
      {SIGSEGV, true, 0, 0x10, "SIGSEGV (invalid memory access) at address 0x10"},
      {SIGABRT, true, 0, 0x10, "SIGABRT (abort() called)"},
      {SIGFPE, true, 0, 0xab, "SIGFPE (arithmetic error) at address 0xab"},
      {SIGILL, false, 0, 0, "SIGILL (illegal instruction)"},
      {SIGBUS, true, 0, 1, "SIGBUS (bus error) at address 0x1"},
      {SIGUSR1, true, 0, 2, "signal at address 0x2"},
      {SIGUSR1, false, 0, 0, "signal"},
  };
  for (const Case& c : cases) {
    siginfo_t info{};
    info.si_code = c.code;
    info.si_addr = reinterpret_cast<void*>(c.address);
    vlk::crash::detail::Text reason;
    vlk::crash::detail::build_signal_reason(c.signal, c.with_info ? &info : nullptr, reason);
    EXPECT_EQ(reason.view(), c.reason);
  }
}

TEST(CrashReport, TimeStampsFromSeconds) {
  struct Case {
    std::int64_t seconds;
    std::string stamp;
    std::string readable;
  };
  const Case cases[] = {
      {0, "19700101T000000Z", "1970-01-01 00:00:00 UTC"},
      {-1, "19691231T235959Z", "1969-12-31 23:59:59 UTC"},
      {951782400, "20000229T000000Z", "2000-02-29 00:00:00 UTC"},
      {1741966212, "20250314T153012Z", "2025-03-14 15:30:12 UTC"},
      {4107628799, "21000301T235959Z", "2100-03-01 23:59:59 UTC"},
  };
  for (const Case& c : cases) {
    const auto t = vlk::crash::detail::utc_from_seconds(c.seconds);
    vlk::crash::detail::FixedString<64> stamp;
    vlk::crash::detail::append_stamp(stamp, t);
    vlk::crash::detail::FixedString<64> readable;
    vlk::crash::detail::append_readable(readable, t);
    EXPECT_EQ(stamp.view(), c.stamp);
    EXPECT_EQ(readable.view(), c.readable);
  }
  // The same calendar as the C library's.
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  const auto t = vlk::crash::detail::utc_from_seconds(now);
  EXPECT_EQ(t.year, tm.tm_year + 1900);
  EXPECT_EQ(t.month, static_cast<unsigned>(tm.tm_mon + 1));
  EXPECT_EQ(t.day, static_cast<unsigned>(tm.tm_mday));
}

TEST(CrashReport, FixedStringCutsSilently) {
  vlk::crash::detail::FixedString<8> text;
  text.append("abc");
  text.append_dec(1234);
  EXPECT_EQ(text.view(), "abc1234");
  EXPECT_TRUE(text.full());
  text.append_hex(255);
  EXPECT_EQ(text.view(), "abc1234");
  EXPECT_STREQ(text.c_str(), "abc1234");
  text.clear();
  text.append_hex(255);
  vlk::crash::detail::append_2(text, 7);
  EXPECT_EQ(text.view(), "0xff07");
}

// The fallback crash folder lives in the temporary folder that every user shares.
TEST(CrashPrivateTemp, FolderIsPrivateAndRefusedWhenNotOurs) {
  const TempDir tmp;
  const char* saved = std::getenv("TMPDIR");
  const std::string saved_value = saved != nullptr ? saved : "";
  ::setenv("TMPDIR", tmp.path().c_str(), 1);
  const fs::path expected = tmp / ("Velkor-" + std::to_string(::geteuid()));
  std::string error;
  EXPECT_EQ(vlk::crash::private_temp_folder("Velkor", &error), expected) << error;
  EXPECT_EQ(mode_of(expected), 0700u);
  // Our own folder left open to others is closed again.
  ::chmod(expected.c_str(), 0777);
  EXPECT_EQ(vlk::crash::private_temp_folder("Velkor", &error), expected) << error;
  EXPECT_EQ(mode_of(expected), 0700u);

  // Planted by somebody else: a link to a folder of theirs.
  fs::remove(expected);
  fs::create_directory(tmp / "elsewhere");
  fs::create_directory_symlink(tmp / "elsewhere", expected);
  error.clear();
  EXPECT_TRUE(vlk::crash::private_temp_folder("Velkor", &error).empty());
  EXPECT_EQ(error, "'" + expected.string() + "' is not a folder of its own");
  fs::remove(expected);

  if (::geteuid() == 0) {
    fs::create_directory(expected);
    ASSERT_EQ(::chown(expected.c_str(), 65534, 65534), 0);
    error.clear();
    EXPECT_TRUE(vlk::crash::private_temp_folder("Velkor", &error).empty());
    EXPECT_EQ(error, "'" + expected.string() + "' belongs to another user");
  }

  if (saved != nullptr) {
    ::setenv("TMPDIR", saved_value.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
}

}  // namespace
