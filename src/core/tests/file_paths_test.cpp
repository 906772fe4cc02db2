// The file layer's questions about paths: one look gives one entry's answer in one system call,
// the questions over it (the same entry, a link's text, a resolved path) follow its rule for links
// and fail as the layer fails, and so do the sweeps of what killed writers left.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include <vlk/core/files.hpp>
#include <vlk/testing/file_call_trap.hpp>
#include <vlk/testing/support.hpp>

namespace fs = std::filesystem;
namespace files = vlk::files;
using vlk::testing::TempDir;

namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNobodyGroup = 65534;
constexpr gid_t kExtraGroup = 4242;  // a supplementary group of the unprivileged child
constexpr uid_t kStranger = 4343;    // a user that owns some fixtures and is nobody's

// Fails the child with a message on stderr.
void check(bool ok, const std::string& what) {
  if (ok) return;
  std::fprintf(stderr, "%s\n", what.c_str());
  throw std::runtime_error(what);
}

void chown_tree(const fs::path& root, uid_t user, gid_t group) {
  ASSERT_EQ(::lchown(root.c_str(), user, group), 0);
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    ASSERT_EQ(::lchown(entry.path().c_str(), user, group), 0) << entry.path();
  }
}

// Runs `body` in a child process as a user without privileges: as root, the child becomes
// nobody with one supplementary group (and `tmp`, made searchable, stays root's unless the test
// gives it away); as anyone else, the child keeps its ids. Fails the test with what the child said.
void as_unprivileged(const TempDir& tmp, const std::function<void()>& body) {
  ::chmod(tmp.path().c_str(), 0755);
  const vlk::testing::ChildResult child = vlk::testing::run_in_child([&] {
    if (::geteuid() == 0) {
      const gid_t groups[] = {kExtraGroup};
      check(::setgroups(1, groups) == 0 && ::setresgid(kNobodyGroup, kNobodyGroup, kNobodyGroup) == 0 &&
                ::setresuid(kNobody, kNobody, kNobody) == 0,
            "cannot become nobody");
    }
    body();
  });
  EXPECT_TRUE(child.exited && child.exit_code == 0) << child.err;
}

// A writer of staging leftovers that no longer runs.
files::ProcessStamp dead_writer() {
  files::ProcessStamp dead = files::this_process();
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  dead.pid = pid;
  return dead;
}

}  // namespace

TEST(FilesPaths, SameEntryTellsOneEntryByTheGivenRuleForLinks) {
  TempDir tmp;
  tmp.write("file", "x");
  tmp.write("other", "x");
  tmp.write("sub/inner", "i");
  fs::create_hard_link(tmp / "file", tmp / "hard");
  fs::create_symlink("file", tmp / "link");
  fs::create_symlink("nothing", tmp / "dangling");
  fs::create_symlink("sub", tmp / "sub-link");
  fs::create_symlink("loop", tmp / "loop");
  struct Case {
    const char* a;
    const char* b;
    files::Links links;
    bool same;
  };
  const Case cases[] = {
      {"file", "file", files::Links::refuse, true},
      {"file", "sub/../file", files::Links::refuse, true},
      {"file", "hard", files::Links::refuse, true},  // two names of one file
      {"file", "other", files::Links::refuse, false},
      {"file", "link", files::Links::follow, true},
      {"file", "link", files::Links::refuse, false},  // the link is an entry of its own
      {"link", "link", files::Links::refuse, true},
      {"sub", "sub-link", files::Links::follow, true},
      {"dangling", "dangling", files::Links::follow, false},  // a link to nothing names nothing
      {"dangling", "dangling", files::Links::refuse, true},
      {"missing", "missing", files::Links::follow, false},
      {"file", "missing", files::Links::refuse, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " " + c.b + (c.links == files::Links::follow ? " followed" : ""));
    const files::Result<bool> same = files::try_same_entry(tmp / c.a, tmp / c.b, c.links);
    ASSERT_TRUE(same) << same.error().what();
    EXPECT_EQ(*same, c.same);
    EXPECT_EQ(files::same_entry(tmp / c.b, tmp / c.a, c.links), c.same);
  }
  // What cannot be looked at is no answer: the look's failure.
  const files::Result<bool> loop = files::try_same_entry(tmp / "file", tmp / "loop", files::Links::follow);
  ASSERT_FALSE(loop);
  EXPECT_EQ(loop.error().code(), ELOOP);
  EXPECT_EQ(vlk::testing::error_text([&] { (void)files::same_entry(tmp / "loop", tmp / "file", files::Links::follow); }),
            (tmp / "loop").string() + ": cannot follow the link: Too many levels of symbolic links");
}

TEST(FilesPaths, LinkTargetGivesTheTextOfTheLinkItself) {
  TempDir tmp;
  tmp.write("file", "x");
  const std::string long_text = std::string(4000, 'n');
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"relative", "file"},
      {"absolute", (tmp / "file").string()},
      {"dangling", "nothing/y"},
      {"to-link", "relative"},  // one step: the next link is not followed
      {"long", long_text},
  };
  for (const Case& c : cases) fs::create_symlink(c.text, tmp / c.name);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const files::Result<fs::path> text = files::try_link_target(tmp / c.name);
    ASSERT_TRUE(text) << text.error().what();
    EXPECT_EQ(text->string(), c.text);
    EXPECT_EQ(files::link_target(tmp / c.name).string(), c.text);
  }
  const files::Result<fs::path> file = files::try_link_target(tmp / "file");
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().code(), EINVAL);
  EXPECT_EQ(std::string(file.error().what()), (tmp / "file").string() + ": cannot read the link: not a symbolic link");
  EXPECT_TRUE(files::try_link_target(tmp / "missing").missing());
  EXPECT_EQ(vlk::testing::error_text([&] { (void)files::link_target(tmp / "missing"); }),
            (tmp / "missing").string() + ": cannot read the link: missing");
}

TEST(FilesPaths, ResolvedPathFollowsEveryLinkAsFarAsEntriesAreThere) {
  TempDir tmp;
  const fs::path real = fs::canonical(tmp.path());
  tmp.write("file", "x");
  tmp.write("sub/deeper/inner", "i");
  fs::create_symlink("file", tmp / "link");
  fs::create_symlink("link", tmp / "chain");
  fs::create_symlink("sub", tmp / "sub-link");
  fs::create_symlink("sub/deeper", tmp / "deep-link");
  fs::create_symlink(real / "sub", tmp / "absolute-link");
  fs::create_symlink("nothing/y", tmp / "dangling");
  fs::create_symlink("loop", tmp / "loop");
  struct Case {
    const char* given;
    const char* resolved;  // below the folder's real path
  };
  const Case cases[] = {
      {"file", "file"},
      {"./sub/../file", "file"},
      {"link", "file"},
      {"chain", "file"},
      {"sub-link/deeper/inner", "sub/deeper/inner"},
      {"deep-link/..", "sub"},  // ".." of where the link leads, not of the link's own folder
      {"sub-link/../file", "file"},
      {"absolute-link/deeper", "sub/deeper"},
      {"dangling", "nothing/y"},  // where a file made through the link would be
      {"dangling/z", "nothing/y/z"},
      {"missing/a/../b", "missing/b"},
      {"file/below", "file/below"},
      {"sub/", "sub"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    const files::Result<fs::path> resolved = files::try_resolved_path(tmp / c.given);
    ASSERT_TRUE(resolved) << resolved.error().what();
    EXPECT_EQ(*resolved, real / c.resolved);
    // Where the whole path is there, the C++ library's strict answer is the same.
    std::error_code ec;
    if (const fs::path canonical = fs::canonical(tmp / c.given, ec); !ec) {
      EXPECT_EQ(*resolved, canonical);
    }
  }
  // A relative path is taken from the current folder.
  EXPECT_EQ(files::resolved_path("no-such-entry-here"), fs::canonical(fs::current_path()) / "no-such-entry-here");
  const files::Result<fs::path> loop = files::try_resolved_path(tmp / "loop/x");
  ASSERT_FALSE(loop);
  EXPECT_EQ(loop.error().code(), ELOOP);
  EXPECT_EQ(vlk::testing::error_text([&] { (void)files::resolved_path(tmp / "loop/x"); }),
            (tmp / "loop/x").string() + ": cannot resolve it: Too many levels of symbolic links");
}

// A folder that may not be searched keeps every question about what lies below it from an answer,
// and each says so; one that may be searched but not listed answers them all.
TEST(FilesPaths, FolderThatMayNotBeSearchedFailsEachQuestionBelowIt) {
  TempDir tmp;
  tmp.write("closed/inside", "i");
  fs::create_symlink("inside", tmp / "closed/link");
  fs::create_symlink("closed/inside", tmp / "to-closed");
  tmp.write("unlisted/inside", "i");
  fs::create_symlink("inside", tmp / "unlisted/link");
  ::chmod((tmp / "closed").c_str(), 0700);
  ::chmod((tmp / "unlisted").c_str(), 0711);
  if (::geteuid() == 0) {
    // The child is nobody: the closed folder is root's alone.
  } else {
    ::chmod((tmp / "closed").c_str(), 0);
  }
  as_unprivileged(tmp, [&] {
    const std::string closed = (tmp / "closed").string();
    const files::Result<bool> same = files::try_same_entry(tmp / "closed/inside", tmp / "to-closed", files::Links::follow);
    check(!same && same.error().code() == EACCES, "same_entry below the closed folder");
    const files::Result<fs::path> text = files::try_link_target(tmp / "closed/link");
    check(!text && text.error().code() == EACCES, "link_target below the closed folder");
    const files::Result<fs::path> resolved = files::try_resolved_path(tmp / "to-closed");
    check(!resolved && std::string(resolved.error().what()) ==
                           (tmp / "to-closed").string() + ": cannot resolve it: Permission denied",
          resolved ? "resolved_path through the closed folder gave " + resolved->string()
                   : std::string(resolved.error().what()));
    // The closed folder itself is looked at from its parent: there, and not to be searched.
    const files::PathInfo folder = files::look_at(tmp / "closed");
    check(folder.kind == files::Kind::folder && !folder.may_execute && !folder.may_write, "look at the closed folder");
    // Searched but not listed: every answer below it.
    check(files::same_entry(tmp / "unlisted/inside", tmp / "unlisted/link", files::Links::follow), "same_entry");
    check(files::link_target(tmp / "unlisted/link") == "inside", "link_target");
    check(files::resolved_path(tmp / "unlisted/link") == fs::canonical(tmp.path()) / "unlisted/inside",
          "resolved_path");
    check(!files::try_list_folder(tmp / "unlisted"), "the folder is not listed");
  });
}

// What the look says this process may do is what the system says of the same entry, for each
// owner, group and mode: the ids, the supplementary groups and root's rules judged from the one
// answer.
TEST(FilesLook, MayWriteAndExecuteAreWhatTheSystemAllowsThisProcess) {
  TempDir tmp;
  struct statvfs mount {};
  ASSERT_EQ(::statvfs(tmp.path().c_str(), &mount), 0);
  const bool root = ::geteuid() == 0;
  struct Owner {
    uid_t user;
    gid_t group;
  };
  // As root, the files are given to the unprivileged child, its supplementary group, its own
  // group and strangers; otherwise they stay this user's.
  const std::vector<Owner> owners = root ? std::vector<Owner>{{kNobody, kStranger},
                                                              {kStranger, kExtraGroup},
                                                              {kStranger, kNobodyGroup},
                                                              {kStranger, kStranger},
                                                              {0, 0}}
                                         : std::vector<Owner>{{::geteuid(), ::getegid()}};
  const mode_t modes[] = {0, 0100, 0200, 0010, 0020, 0001, 0002, 0700, 0070, 0007, 0707, 0770, 0077, 0555, 0777};
  std::vector<fs::path> entries;
  for (std::size_t o = 0; o < owners.size(); ++o) {
    for (const mode_t mode : modes) {
      for (const bool folder : {false, true}) {
        const fs::path path = tmp / fmt::format("{}-{:o}-{}", o, mode, folder ? "folder" : "file");
        if (folder) {
          fs::create_directory(path);
        } else {
          tmp.write(path.filename(), "x");
        }
        if (root) {
          ASSERT_EQ(::chown(path.c_str(), owners[o].user, owners[o].group), 0);
        }
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        entries.push_back(path);
      }
    }
  }
  const auto compare = [&] {
    for (const fs::path& path : entries) {
      const files::PathInfo info = files::look_at(path);
      const bool writes = ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
      const bool executes = ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
      // A file system mounted read-only or without execution says so only to the write or the run.
      if ((mount.f_flag & ST_RDONLY) == 0) check(info.may_write == writes, path.string() + ": may_write");
      if ((mount.f_flag & ST_NOEXEC) == 0 || info.kind == files::Kind::folder) {
        check(info.may_execute == executes, path.string() + ": may_execute");
      }
    }
  };
  {
    SCOPED_TRACE("this process");
    const vlk::testing::ChildResult same = vlk::testing::run_in_child(compare);
    EXPECT_TRUE(same.exited && same.exit_code == 0) << same.err;
  }
  if (root) {
    SCOPED_TRACE("unprivileged");
    as_unprivileged(tmp, compare);
  }
}

// One look is one system call (statx) for an entry, two for a followed link (the link's answer and
// its end's), and nothing else touches the file system: a trap counts every file call of the
// looking thread and makes only statx.
TEST(FilesLook, LookAtAsksTheSystemOnceForAnEntry) {
#if defined(__x86_64__)
  using vlk::testing::FileCallTrap;
  TempDir tmp;
  tmp.write("file", "x");
  ::chmod((tmp / "file").c_str(), 0750);
  fs::create_directory(tmp / "sub");
  fs::create_symlink("file", tmp / "link");
  struct Case {
    const char* name;
    files::Links links;
    std::size_t statx_calls;
  };
  const Case cases[] = {
      {"file", files::Links::refuse, 1}, {"file", files::Links::follow, 1}, {"sub", files::Links::refuse, 1},
      {"link", files::Links::refuse, 1}, {"link", files::Links::follow, 2}, {"none", files::Links::follow, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.links == files::Links::follow ? " followed" : ""));
    const files::PathInfo outside = files::look_at(tmp / c.name, c.links);
    files::Result<files::PathInfo> inside = files::FileError(tmp / c.name, "not looked at", "");
    std::string failure;
    FileCallTrap::calls = 0;
    std::thread looker([&] {
      try {
        FileCallTrap::set_here({SYS_statx});
        inside = files::try_look_at(tmp / c.name, c.links);
      } catch (const std::exception& e) {
        failure = e.what();
      }
    });
    looker.join();
    ASSERT_TRUE(failure.empty()) << failure;
    ASSERT_TRUE(inside) << inside.error().what();
    std::size_t statx_calls = 0;
    for (std::size_t n = 0; n < std::min(FileCallTrap::calls.load(), FileCallTrap::kKept); ++n) {
      if (FileCallTrap::numbers[n] == SYS_statx) ++statx_calls;
    }
    EXPECT_EQ(statx_calls, c.statx_calls) << "calls:" << FileCallTrap::seen();
    EXPECT_EQ(FileCallTrap::calls.load(), c.statx_calls) << "calls:" << FileCallTrap::seen();
    // The answer is whole: what this process may do comes with it.
    EXPECT_EQ(inside->kind, outside.kind);
    EXPECT_EQ(inside->inode, outside.inode);
    EXPECT_EQ(inside->may_write, outside.may_write);
    EXPECT_EQ(inside->may_execute, outside.may_execute);
    if (outside.kind == files::Kind::regular) {
      EXPECT_TRUE(inside->may_write);
      EXPECT_TRUE(inside->may_execute);
    }
  }
#else
  GTEST_SKIP() << "the trap of file calls is written for x86-64";
#endif
}

// A sweep tells "nothing to sweep" (none went), "swept" (how many went) and "could not sweep"
// (the layer's failure for the first leftover that stays, or for the folder it cannot list)
// apart; what can go goes all the same.
TEST(FilesSweep, SweepsFailWithTheFirstLeftoverThatStays) {
  TempDir tmp;
  const files::ProcessStamp dead = dead_writer();
  const std::string temp_name = ".velkor-" + dead.text() + "-1.tmp";
  const std::string staged_name = ".T.new-" + dead.text() + "-0";
  for (const char* folder : {"open", "locked"}) {
    tmp.write(std::string(folder) + "/" + temp_name, "half");
    tmp.write(std::string(folder) + "/" + staged_name + "/AV.DAT", "half");
    fs::create_directory(tmp / folder / "T");
  }
  fs::create_directory(tmp / "empty");
  fs::create_directory(tmp / "unlisted");
  if (::geteuid() == 0) chown_tree(tmp.path(), kNobody, kNobodyGroup);
  ::chmod((tmp / "locked").c_str(), 0555);    // listed, but nothing in it may be removed
  ::chmod((tmp / "unlisted").c_str(), 0311);  // may not be listed
  as_unprivileged(tmp, [&] {
    // Nothing to sweep.
    for (const char* folder : {"empty", "missing"}) {
      const files::Result<std::size_t> none = files::try_sweep_temporaries(tmp / folder);
      check(none && *none == 0, std::string(folder) + ": nothing to sweep");
      const files::Result<std::size_t> staged = files::try_sweep_staging_in(tmp / folder);
      check(staged && *staged == 0, std::string(folder) + ": no staging to sweep");
    }
    // Swept.
    const files::Result<std::size_t> temporaries = files::try_sweep_temporaries(tmp / "open");
    check(temporaries && *temporaries == 1 && !fs::exists(tmp / "open" / temp_name), "open: the temporary file");
    const files::Result<std::size_t> staged = files::try_sweep_staging(tmp / "open/T");
    check(staged && *staged == 1 && !fs::exists(tmp / "open" / staged_name), "open: the staging folder");
    // Could not sweep: the failure, never a count.
    const files::Result<std::size_t> kept = files::try_sweep_temporaries(tmp / "locked");
    check(!kept && kept.error().code() == EACCES &&
              std::string(kept.error().what()) ==
                  (tmp / "locked" / temp_name).string() + ": cannot remove: Permission denied",
          kept ? "locked: swept" : std::string(kept.error().what()));
    check(vlk::testing::error_text([&] { (void)files::sweep_temporaries(tmp / "locked"); }) ==
              std::string(kept.error().what()),
          "the throwing sweep fails as its try_ form");
    const files::Result<std::size_t> staying = files::try_sweep_staging(tmp / "locked/T");
    check(!staying && staying.error().code() == EACCES && staying.error().action() == "cannot remove",
          staying ? "locked: staging swept" : std::string(staying.error().what()));
    const files::Result<std::size_t> staying_in = files::try_sweep_staging_in(tmp / "locked");
    check(!staying_in && staying_in.error().code() == EACCES, "locked: the sweep of the folder");
    check(vlk::testing::error_text([&] { (void)files::sweep_staging_in(tmp / "locked"); }) ==
              std::string(staying_in.error().what()),
          "the throwing sweep of the folder fails as its try_ form");
    const files::Result<std::size_t> unlisted = files::try_sweep_temporaries(tmp / "unlisted");
    check(!unlisted && unlisted.error().code() == EACCES, "unlisted: the listing's failure");
    check(!files::try_sweep_staging_in(tmp / "unlisted"), "unlisted: the staging sweep's failure");
  });
  // What could not go stays for a later sweep; what could go went.
  EXPECT_TRUE(fs::exists(tmp / "locked" / temp_name));
  EXPECT_TRUE(fs::exists(tmp / "locked" / staged_name));
  EXPECT_FALSE(fs::exists(tmp / "locked" / staged_name / "AV.DAT"));
}
