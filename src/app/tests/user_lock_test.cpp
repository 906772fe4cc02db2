// The user folder's lock: whatever lies under the lock file's name, a start either holds the lock
// or is refused naming the holder; it never runs unlocked. Starts racing for a lock file that has
// to be replaced get one lock between them.
#include <vlk/app/user_lock.hpp>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include <vlk/core/files.hpp>
#include <vlk/testing/support.hpp>

namespace vlk::app {
namespace {

namespace fs = std::filesystem;

void make_socket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) throw std::runtime_error("bind");
  ::close(fd);
}

void make_fifo(const fs::path& path) {
  if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
}

// A lock file that this process cannot open: no permission bits, read by a user other than
// root (root reads it all the same), here the user "nobody" in a folder open to everybody.
void make_unreadable(const fs::path& path) {
  testing::write_file(path, {'1', '\n'});
  fs::permissions(path, fs::perms::none);
}

void become_nobody_if_root(const fs::path& folder) {
  if (::geteuid() != 0) return;
  fs::permissions(folder, fs::perms::all);
  if (::setgid(65534) != 0 || ::setuid(65534) != 0) throw std::runtime_error("setuid");
}

void check(bool ok, const std::string& what) {
  if (ok) return;
  std::fprintf(stderr, "%s\n", what.c_str());
  throw std::runtime_error(what);
}

// The text of the file's first line; empty when it cannot be read.
std::string holder_text(const fs::path& file) {
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(file, ec))) return {};
  const std::string text = testing::read_text(file);
  return text.substr(0, text.find('\n'));
}

// A socket, a FIFO, a link (to nothing and to a file elsewhere) or a file that cannot be opened in
// the lock file's place, with no program holding the folder: replaced by a new lock file, which
// this start holds, saying what it replaced. A folder there may hold the player's files: the
// start is refused and the folder stays as it was.
TEST(UserFolderLocking, WhatIsNoUsableLockFileIsReplacedAndAFolderRefused) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& lock, const fs::path& outside)> make;
    bool drop_root;
    UserFolderLocking::Outcome outcome;
    std::string said;  // the notice of a replacement or the refusal's reason, after "<lock file>"
  };
  const std::vector<Case> cases = {
      {"socket", [](const fs::path& p, const fs::path&) { make_socket(p); }, false, UserFolderLocking::Outcome::locked,
       " was a socket, not a regular file; a new lock file took its place"},
      {"fifo", [](const fs::path& p, const fs::path&) { make_fifo(p); }, false, UserFolderLocking::Outcome::locked,
       " was a FIFO, not a regular file; a new lock file took its place"},
      {"link to nothing", [](const fs::path& p, const fs::path&) { fs::create_symlink("nowhere", p); }, false,
       UserFolderLocking::Outcome::locked, " was a symbolic link; a new lock file took its place"},
      {"link to a file", [](const fs::path& p, const fs::path& outside) { fs::create_symlink(outside, p); }, false,
       UserFolderLocking::Outcome::locked, " was a symbolic link; a new lock file took its place"},
      {"unreadable file", [](const fs::path& p, const fs::path&) { make_unreadable(p); }, true,
       UserFolderLocking::Outcome::locked,
       " was a file that cannot be opened (Permission denied); a new lock file took its place"},
      {"folder", [](const fs::path& p, const fs::path&) { fs::create_directories(p / "mine"); }, false,
       UserFolderLocking::Outcome::refused, ": a folder, not a regular file; remove it and start again"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::TempDir tmp;
    const fs::path root = tmp / "user";
    fs::create_directories(root);
    const fs::path lock = root / kUserLockFile;
    const fs::path outside = tmp.write("outside.txt", "kept\n");
    c.make(lock, outside);
    // In a child with a hang guard: a start that opened the FIFO waiting would never end.
    const auto child = testing::run_in_child(
        [&] {
          if (c.drop_root) become_nobody_if_root(root);
          UserFolderLocking locking = UserFolderLocking::take(root);
          check(locking.outcome == c.outcome, fmt::format("outcome {}: {}", static_cast<int>(locking.outcome),
                                                          locking.reason));
          const std::string said = c.outcome == UserFolderLocking::Outcome::locked ? locking.notice : locking.reason;
          check(said == lock.string() + c.said, "said: " + said);
          check(locking.lock.held() == (c.outcome == UserFolderLocking::Outcome::locked), "held");
          if (locking.lock.held()) {
            check(holder_text(lock) == std::to_string(::getpid()), "the lock file does not name this process");
            // A second start on the folder now finds it held by this one.
            const UserFolderLocking second = UserFolderLocking::take(root);
            check(second.outcome == UserFolderLocking::Outcome::in_use && second.holder == ::getpid(), "second");
          }
        },
        20);
    ASSERT_FALSE(child.timed_out);
    EXPECT_EQ(child.exit_code, 0) << child.err;
    EXPECT_EQ(testing::read_text(outside), "kept\n");
    const std::vector<fs::path> beside = testing::files_in(root, "", "");
    EXPECT_EQ(beside, std::vector<fs::path>{lock}) << "something was left beside the lock file";
    if (c.outcome == UserFolderLocking::Outcome::refused) {
      EXPECT_TRUE(fs::is_directory(lock / "mine"));
    } else {
      EXPECT_EQ(fs::symlink_status(lock).type(), fs::file_type::regular);
    }
  }
}

// A program that runs and holds the folder, whose lock file was then replaced by something else
// or removed by hand: a second start is refused and names it; once it has ended, the next start
// replaces what lies there.
TEST(UserFolderLocking, RunningHolderIsNamedWhateverLiesUnderTheName) {
  const testing::TempDir tmp;
  const fs::path root = tmp.path();
  const fs::path lock = root / kUserLockFile;
  int ready[2];
  int done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  std::fflush(nullptr);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    ::close(ready[0]);
    ::close(done[1]);
    const UserFolderLocking locking = UserFolderLocking::take(root);
    const char c = locking.lock.held() ? 'L' : 'x';
    if (::write(ready[1], &c, 1) != 1) std::_Exit(2);
    char wait = 0;
    (void)::read(done[0], &wait, 1);
    std::_Exit(0);
  }
  ::close(ready[1]);
  ::close(done[0]);
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'L');
  const std::vector<std::pair<const char*, std::function<void()>>> replacements = {
      {"fifo", [&] { make_fifo(lock); }},
      {"socket", [&] { make_socket(lock); }},
      {"link", [&] { fs::create_symlink("nowhere", lock); }},
  };
  for (const auto& [name, make] : replacements) {
    SCOPED_TRACE(name);
    fs::remove(lock);
    make();
    const UserFolderLocking second = UserFolderLocking::take(root);
    EXPECT_EQ(second.outcome, UserFolderLocking::Outcome::in_use) << second.reason;
    EXPECT_EQ(second.holder, holder);
    EXPECT_FALSE(second.lock.held());
  }
  ::close(done[1]);
  ::waitpid(holder, nullptr, 0);
  ::close(ready[0]);
  const UserFolderLocking after = UserFolderLocking::take(root);
  EXPECT_EQ(after.outcome, UserFolderLocking::Outcome::locked) << after.reason;
  EXPECT_EQ(after.notice, lock.string() + " was a symbolic link; a new lock file took its place");
  EXPECT_EQ(holder_text(lock), std::to_string(::getpid()));
}

// A lock file that cannot be had for another reason than another holder refuses the start with
// the system's reason: too many open files (with and without a lock file there), a folder that
// cannot be written and holds no lock file. The start never runs unlocked then.
TEST(UserFolderLocking, LockFileThatCannotBeHadRefusesTheStart) {
  struct Case {
    const char* name;
    bool lock_file;
    bool no_descriptors;
    bool read_only;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"too many open files", false, true, false, ": Too many open files"},
      {"too many open files, a lock file there", true, true, false, ": Too many open files"},
      {"a folder that cannot be written", false, false, true, ": Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (VLK_UB_CHECKS && c.no_descriptors) {
      // The undefined-behaviour checks test an object's memory through a pipe, which opens no
      // more here, and then call the object broken; the ordinary build runs these rows.
      std::printf("row '%s' left out under the undefined-behaviour checks\n", c.name);
      continue;
    }
    const testing::TempDir tmp;
    const fs::path root = tmp / "user";
    fs::create_directories(root);
    const fs::path lock = root / kUserLockFile;
    if (c.lock_file) testing::write_file(lock, {'1', '\n'});
    const auto child = testing::run_in_child(
        [&] {
          if (c.read_only) {
            fs::permissions(root, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) throw std::runtime_error("setuid");
          }
          if (c.no_descriptors) {
            // The lowest free descriptor becomes the limit: no file can be opened any more.
            const int lowest = ::dup(0);
            check(lowest >= 0, "dup");
            ::close(lowest);
            const rlimit limit{static_cast<rlim_t>(lowest), static_cast<rlim_t>(lowest)};
            check(::setrlimit(RLIMIT_NOFILE, &limit) == 0, "setrlimit");
          }
          const UserFolderLocking locking = UserFolderLocking::take(root);
          check(locking.outcome == UserFolderLocking::Outcome::refused,
                fmt::format("outcome {}: {}", static_cast<int>(locking.outcome), locking.reason));
          check(locking.reason == lock.string() + c.reason, "reason: " + locking.reason);
          check(!locking.lock.held(), "held");
        },
        20);
    ASSERT_FALSE(child.timed_out);
    EXPECT_EQ(child.exit_code, 0) << child.err;
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(testing::files_in(root, "", "").size(), c.lock_file ? 1u : 0u) << "something was left";
  }
}

// Several programs start at the same moment on a folder whose lock file has to be replaced: each
// stages a locked lock file of its own and exchanges it with what lies there, and a start that
// gets another start's lock file back puts it back. One of them holds the folder; every other one
// is refused and names a start that held it; the lock file then names the holder.
TEST(UserFolderLocking, StartsRacingToReplaceTheLockFileGetOneLock) {
  constexpr int kStarts = 6;
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    const testing::TempDir tmp;
    const fs::path root = tmp.path();
    const fs::path lock = root / kUserLockFile;
    if (round % 2 == 0) {
      make_fifo(lock);
    } else {
      make_socket(lock);
    }
    int go[2];
    int results[2];
    int release[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(results), 0);
    ASSERT_EQ(::pipe(release), 0);
    std::vector<pid_t> starts;
    std::fflush(nullptr);
    for (int i = 0; i < kStarts; ++i) {
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        ::close(go[1]);
        ::close(results[0]);
        ::close(release[1]);
        char wait = 0;
        (void)::read(go[0], &wait, 1);  // all start when the parent closes the pipe
        const UserFolderLocking locking = UserFolderLocking::take(root);
        const std::string line =
            fmt::format("{} {} {}\n", ::getpid(), static_cast<int>(locking.outcome), locking.holder);
        if (::write(results[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) std::_Exit(2);
        (void)::read(release[0], &wait, 1);  // the lock is held until the parent has looked
        std::_Exit(0);
      }
      starts.push_back(pid);
    }
    ::close(go[0]);
    ::close(results[1]);
    ::close(release[0]);
    ::close(go[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(results[0], buffer, sizeof buffer)) > 0;) {
      text.append(buffer, static_cast<std::size_t>(n));
      if (std::count(text.begin(), text.end(), '\n') == kStarts) break;
    }
    std::map<int, std::vector<std::pair<pid_t, pid_t>>> by_outcome;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = text.find('\n', at);
      int pid = 0;
      int outcome = 0;
      int holder = 0;
      ASSERT_EQ(std::sscanf(text.substr(at, end - at).c_str(), "%d %d %d", &pid, &outcome, &holder), 3) << text;
      by_outcome[outcome].emplace_back(pid, holder);
      at = end + 1;
    }
    const auto& locked = by_outcome[static_cast<int>(UserFolderLocking::Outcome::locked)];
    const auto& in_use = by_outcome[static_cast<int>(UserFolderLocking::Outcome::in_use)];
    ASSERT_EQ(locked.size(), 1u) << text;
    EXPECT_EQ(in_use.size(), static_cast<std::size_t>(kStarts - 1)) << text;
    for (const auto& [pid, holder] : in_use) {
      EXPECT_NE(std::find(starts.begin(), starts.end(), holder), starts.end()) << pid << " named " << holder;
    }
    EXPECT_EQ(holder_text(lock), std::to_string(locked.front().first));
    EXPECT_EQ(testing::files_in(root, "", ""), std::vector<fs::path>{lock}) << "something was left beside it";
    ::close(release[1]);
    for (const pid_t pid : starts) ::waitpid(pid, nullptr, 0);
    ::close(results[0]);
  }
}

}  // namespace
}  // namespace vlk::app
