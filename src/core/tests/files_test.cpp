// The file layer: writes that are stopped part way or meet something other than a file leave the
// old file or folder whole and nothing beside it; reads never wait; staging leftovers are told
// apart by their writer's id and start time.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <vlk/core/files.hpp>
#include <vlk/core/log.hpp>
#include <vlk/testing/as_user.hpp>
#include <vlk/testing/support.hpp>

#include "files/internal.hpp"

namespace fs = std::filesystem;
namespace files = vlk::files;
using vlk::testing::read_text;
using vlk::testing::TempDir;
using vlk::testing::WriteStop;

namespace {

std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

std::string error_of(const std::function<void()>& body) {
  try {
    body();
  } catch (const files::FileError& e) {
    return e.what();
  }
  return "no error";
}

void make_socket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.native().size(), sizeof address.sun_path);
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

// An id that no process has: a child that has ended and been reaped.
pid_t gone_pid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

// Fails the child with a message on stderr.
void check(bool ok, const std::string& what) {
  if (ok) return;
  std::fprintf(stderr, "%s\n", what.c_str());
  throw std::runtime_error(what);
}

const std::string kBig(64 * 1024, 'n');

// The syncs that the layer makes, seen through its seam: each is counted by what it syncs and
// made by the system (its result kept), unless the test fails the files' or the folders' ones.
struct Syncs {
  int files = 0;
  int folders = 0;
  std::vector<int> system_errors;  // what the system answered to a sync that it refused
  bool fail_files = false;
  bool fail_folders = false;
};
Syncs g_syncs;

int watched_sync(int fd) {
  struct stat info {};
  const bool folder = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
  ++(folder ? g_syncs.folders : g_syncs.files);
  if (folder ? g_syncs.fail_folders : g_syncs.fail_files) return EIO;
  if (::fsync(fd) == 0) return 0;
  g_syncs.system_errors.push_back(errno);
  return errno;
}

struct WatchedSyncs {
  explicit WatchedSyncs(bool fail_files, bool fail_folders) {
    g_syncs = Syncs{};
    g_syncs.fail_files = fail_files;
    g_syncs.fail_folders = fail_folders;
    vlk::files::detail::sync_hook = watched_sync;
  }
  ~WatchedSyncs() { vlk::files::detail::sync_hook = nullptr; }
};

}  // namespace

TEST(FilesSync, WriteSyncsFileAndFolderForRealAndFailsWithAFailedSync) {
  struct Case {
    const char* name;
    bool folder_write;  // a FolderReplacer, else write_file
    bool fail_files;
    bool fail_folders;
    const char* error;  // the error's action, empty: none
    bool old_kept;      // the old content still in place after the failure
  };
  const Case cases[] = {
      {"file", false, false, false, "", false},
      {"file, its sync fails", false, true, false, ": writing 3 bytes failed: ", true},
      {"file, the folder's sync fails", false, false, true, ": cannot sync its folder: ", false},
      {"folder", true, false, false, "", false},
      {"folder, a file's sync fails", true, true, false, "/AV.DAT: cannot sync: ", true},
      {"folder, the staging folder's sync fails", true, false, true, ": cannot sync: ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    const fs::path target = c.folder_write ? tmp / "MAP01" : tmp / "velkor.json";
    const fs::path file = c.folder_write ? target / "AV.DAT" : target;
    if (c.folder_write) fs::create_directory(target);
    vlk::testing::write_file(file, std::vector<std::uint8_t>{'o', 'l', 'd'});
    std::string error;
    int code = 0;
    int files = 0;
    int folders = 0;
    std::vector<int> system_errors;
    {
      const WatchedSyncs watch(c.fail_files && !c.folder_write, c.fail_folders && !c.folder_write);
      try {
        if (c.folder_write) {
          files::FolderReplacer replacer(target);
          files::write_file(replacer.staging() / "AV.DAT", "new", files::Links::refuse);
          // The commit's own syncs fail.
          g_syncs.fail_files = c.fail_files;
          g_syncs.fail_folders = c.fail_folders;
          replacer.commit();
        } else {
          files::write_file(target, "new", files::Links::refuse);
        }
      } catch (const files::FileError& e) {
        error = e.what();
        code = e.code();
      }
      files = g_syncs.files;
      folders = g_syncs.folders;
      system_errors = g_syncs.system_errors;
    }
    EXPECT_EQ(system_errors, std::vector<int>{}) << "the system refused a sync";
    if (std::string_view(c.error).empty()) {
      EXPECT_EQ(error, "");
      // The file and its folder; a file written into a staging folder is synced once, by the
      // commit, with the staging folder before the swap and the parent after it.
      EXPECT_EQ(files, 1);
      EXPECT_EQ(folders, c.folder_write ? 2 : 1);
      EXPECT_EQ(read_text(file), "new");
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      EXPECT_EQ(code, EIO);
      EXPECT_EQ(read_text(file), c.old_kept ? "old" : "new");
    }
    EXPECT_EQ(entries(tmp.path()), std::vector<std::string>{target.filename().string()});
  }
}

// A regular file written in place (through a link that names no path: an open file that was
// deleted) is synced before the write counts as done, and a failed sync fails it.
TEST(FilesSync, FileWrittenInPlaceIsSyncedAndAFailedSyncFailsTheWrite) {
  for (const bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "its sync fails" : "synced");
    TempDir tmp;
    const fs::path file = tmp.write("gone.txt", "old");
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    fs::remove(file);
    const fs::path link = fs::path("/proc/self/fd") / std::to_string(fd);
    std::string error;
    int files = 0;
    {
      const WatchedSyncs watch(fail, false);
      error = error_of([&] { files::write_file(link, "new", files::Links::follow); });
      files = g_syncs.files;
    }
    char bytes[8] = {};
    const ssize_t n = ::pread(fd, bytes, sizeof bytes, 0);
    ::close(fd);
    EXPECT_EQ(files, 1);
    EXPECT_EQ(std::string(bytes, n > 0 ? static_cast<std::size_t>(n) : 0), "new");
    EXPECT_EQ(error, fail ? link.string() + ": writing 3 bytes failed: Input/output error" : "no error");
  }
}

// A folder that this user may write but not read cannot be opened for the sync of a rename in it,
// so a write there could never be made durable: it fails before anything changes, a file's and a
// folder's alike.
TEST(FilesSync, FolderThatMayNotBeReadFailsTheWriteBeforeAnythingChanges) {
  TempDir tmp;
  const fs::path closed = tmp / "closed";
  tmp.write("closed/old.txt", "old");
  tmp.write("closed/MAP01/AV.DAT", "old");
  vlk::testing::give_to_ordinary_user(tmp.path());
  vlk::testing::as_ordinary_user([&] {
    ::chmod(closed.c_str(), 0300);
    const std::string replaced = error_of([&] { files::write_file(closed / "old.txt", "new", files::Links::refuse); });
    const std::string made = error_of([&] { files::write_file(closed / "fresh.txt", "new", files::Links::refuse); });
    const std::string folder = error_of([&] {
      files::FolderReplacer replacer(closed / "MAP01");
      files::write_file(replacer.staging() / "AV.DAT", "new", files::Links::refuse);
      replacer.commit();
    });
    ::chmod(closed.c_str(), 0700);
    const std::string refused = ": cannot open its folder for the sync: Permission denied";
    EXPECT_EQ(replaced, (closed / "old.txt").string() + refused);
    EXPECT_EQ(made, (closed / "fresh.txt").string() + refused);
    EXPECT_EQ(folder, (closed / "MAP01").string() + refused);
    EXPECT_EQ(entries(closed), sorted({"MAP01", "old.txt"}));
    EXPECT_EQ(read_text(closed / "old.txt"), "old");
    EXPECT_EQ(read_text(closed / "MAP01/AV.DAT"), "old");
  });
}

// A staged file that this user may write but not read (its bits set so by the writer) is synced
// with the replacer's commit all the same, through a descriptor for writing.
TEST(FilesSync, StagedFileThatMayNotBeReadIsSyncedWithTheCommit) {
  TempDir tmp;
  vlk::testing::give_to_ordinary_user(tmp.path());
  vlk::testing::as_ordinary_user([&] {
    const WatchedSyncs watch(false, false);
    files::FolderReplacer replacer(tmp / "MAP01");
    files::AtomicFile file(replacer.staging() / "KEY.DAT", files::Links::refuse);
    file.write("key");
    file.set_permissions(0200);
    file.commit();
    replacer.commit();
    EXPECT_EQ(g_syncs.files, 1);
    EXPECT_EQ(g_syncs.system_errors, std::vector<int>{});
    EXPECT_EQ(fs::status(tmp / "MAP01/KEY.DAT").permissions(), fs::perms::owner_write);
  });
}

TEST(FilesWrite, StoppedWriteLeavesOldFileWholeAndNothingBeside) {
  for (const WriteStop stop : {WriteStop::file_size_limit, WriteStop::full_disk}) {
    SCOPED_TRACE(vlk::testing::write_stop_name(stop));
    TempDir tmp;
    const fs::path folder = tmp / "user";
    fs::create_directory(folder);
    const fs::path target = folder / "velkor.json";
    vlk::testing::write_file(target, std::vector<std::uint8_t>(100, 'o'));
    const auto run = vlk::testing::run_with_write_stop(stop, folder, 16 * 1024, [&] {
      const std::string error = error_of([&] { files::write_file(target, kBig, files::Links::refuse); });
      check(error.find(vlk::testing::write_stop_reason(stop)) != std::string::npos, "error: " + error);
      check(error.starts_with(target.string() + ": writing "), "error: " + error);
      check(read_text(target) == std::string(100, 'o'), "the old file changed");
      check(entries(folder) == std::vector<std::string>{"velkor.json"}, "something was left beside it");
    });
    if (!run.supported) continue;
    ASSERT_TRUE(run.child.exited) << run.child.err;
    EXPECT_EQ(run.child.exit_code, 0) << run.child.err;
  }
}

TEST(FilesWrite, WhatIsNoFileInTheTargetsPlaceIsRefusedAndKept) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    files::Links links;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, files::Links::refuse,
       "a FIFO, not a regular file"},
      {"fifo that nobody reads, user's path", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       files::Links::follow, "a FIFO that no program reads"},
      {"socket", make_socket, files::Links::follow, "a socket, not a regular file"},
      {"link", [](const fs::path& p) { fs::create_symlink("elsewhere", p); }, files::Links::refuse, "a symbolic link"},
      {"folder", [](const fs::path& p) { fs::create_directory(p); }, files::Links::follow,
       "a folder, not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    const fs::path target = tmp / "mod-hashes.txt";
    c.make(target);
    const fs::file_type before = fs::symlink_status(target).type();
    // In a child with a hang guard: a writer that opened the FIFO blocking would never return.
    const auto child = vlk::testing::run_in_child(
        [&] {
          const std::string error = error_of([&] { files::write_file(target, "new", c.links); });
          check(error == target.string() + ": cannot create file: " + c.reason, "error: " + error);
        },
        20);
    ASSERT_FALSE(child.timed_out);
    EXPECT_EQ(child.exit_code, 0) << child.err;
    EXPECT_EQ(fs::symlink_status(target).type(), before);
    EXPECT_EQ(entries(tmp.path()), std::vector<std::string>{"mod-hashes.txt"});
  }
}

TEST(FilesWrite, FifoThatAProgramReadsIsWrittenInPlaceForAUsersPath) {
  TempDir tmp;
  const fs::path fifo = tmp / "out";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  files::write_file(fifo, "through the pipe", files::Links::follow);
  char buffer[64] = {};
  const ssize_t n = ::read(reader, buffer, sizeof buffer);
  ::close(reader);
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0), "through the pipe");
  EXPECT_EQ(fs::symlink_status(fifo).type(), fs::file_type::fifo);
}

TEST(FilesRead, OpenRefusesWhatIsNoRegularFileWithoutWaiting) {
  TempDir tmp;
  ASSERT_EQ(::mkfifo((tmp / "fifo").c_str(), 0600), 0);
  fs::create_directory(tmp / "folder");
  tmp.write("file", "text");
  fs::create_symlink("file", tmp / "link");
  make_socket(tmp / "socket");
  struct Case {
    fs::path path;
    files::Links links;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {tmp / "fifo", files::Links::follow, "a FIFO, not a regular file"},
      {tmp / "folder", files::Links::follow, "a folder, not a regular file"},
      {tmp / "link", files::Links::refuse, "a symbolic link"},
      {tmp / "socket", files::Links::follow, "a socket, not a regular file"},
      {"/dev/null", files::Links::follow, "a device, not a regular file"},
      {tmp / "none", files::Links::follow, "missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    EXPECT_EQ(error_of([&] { (void)files::open_for_reading(c.path, c.links); }),
              c.path.string() + ": cannot open: " + c.reason);
    const vlk::files::Result<std::string> bounded =
        vlk::files::try_read_file(c.path, 100, c.links == files::Links::refuse ? vlk::files::Links::refuse : vlk::files::Links::follow);
    EXPECT_FALSE(bounded);
    EXPECT_EQ(bounded.error().reason(), c.reason);
  }
  EXPECT_EQ(files::read_file(tmp / "link", 100, files::Links::follow), "text");
  EXPECT_EQ(error_of([&] { (void)files::read_file(tmp / "file", 3); }),
            (tmp / "file").string() + ": cannot read: 4 bytes, more than 3");
}

TEST(FilesAppend, LogFileThatIsNoRegularFileIsRefusedAtOnce) {
  TempDir tmp;
  ASSERT_EQ(::mkfifo((tmp / "fifo.log").c_str(), 0600), 0);
  fs::create_symlink(tmp / "real.log", tmp / "link.log");
  const auto child = vlk::testing::run_in_child(
      [&] {
        for (const auto& [name, reason] : {std::pair{"fifo.log", "a FIFO, not a regular file"},
                                           std::pair{"link.log", "a symbolic link"}}) {
          const std::string error = error_of([&] { (void)files::open_for_appending(tmp / name); });
          check(error == (tmp / name).string() + ": cannot open: " + reason, "error: " + error);
        }
      },
      20);
  ASSERT_FALSE(child.timed_out);
  EXPECT_EQ(child.exit_code, 0) << child.err;
  EXPECT_FALSE(fs::exists(tmp / "real.log"));
}

// A log the user named follows links and takes a FIFO that a program reads in place; one that
// nothing reads, a folder and a socket are refused at once.
TEST(FilesAppend, UsersLogFollowsLinksAndWritesAReadFifoInPlace) {
  TempDir tmp;
  ASSERT_EQ(::mkfifo((tmp / "fifo.log").c_str(), 0600), 0);
  fs::create_symlink(tmp / "real.log", tmp / "link.log");
  fs::create_directories(tmp / "folder.log");
  const auto child = vlk::testing::run_in_child(
      [&] {
        const files::Fd linked = files::open_for_appending(tmp / "link.log", false, files::Links::follow);
        check(bool(files::try_write_all(linked.get(), std::span(reinterpret_cast<const std::uint8_t*>("one\n"), 4),
                                        tmp / "link.log")),
              "write");
        for (const auto& [name, reason] : {std::pair{"fifo.log", "a FIFO that no program reads"},
                                           std::pair{"folder.log", "a folder, not a regular file"}}) {
          const std::string error =
              error_of([&] { (void)files::open_for_appending(tmp / name, false, files::Links::follow); });
          check(error == (tmp / name).string() + ": cannot open: " + reason, "error: " + error);
        }
        // With a reader the FIFO takes the line.
        const files::Fd reader(::open((tmp / "fifo.log").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        const files::Fd fifo = files::open_for_appending(tmp / "fifo.log", false, files::Links::follow);
        check(bool(files::try_write_all(fifo.get(), std::span(reinterpret_cast<const std::uint8_t*>("two\n"), 4),
                                        tmp / "fifo.log")),
              "fifo write");
        char got[8] = {};
        check(::read(reader.get(), got, sizeof got) == 4 && std::string_view(got, 4) == "two\n", "fifo read");
      },
      20);
  ASSERT_FALSE(child.timed_out);
  EXPECT_EQ(child.exit_code, 0) << child.err;
  EXPECT_EQ(read_text(tmp / "real.log"), "one\n");
  EXPECT_TRUE(fs::is_symlink(tmp / "link.log"));
}

// Bytes written over earlier ones land in place, the staged file can be read back before the
// commit, and nothing of it stays when the writer gives up.
TEST(FilesWrite, WriteAtAndTheStagedFileBeforeTheCommit) {
  TempDir tmp;
  const fs::path target = tmp / "track.flac";
  {
    files::AtomicFile file(target, files::Links::refuse);
    file.write(std::string_view("header--body"));
    file.write_at(0, std::span(reinterpret_cast<const std::uint8_t*>("HEAD"), 4));
    EXPECT_EQ(file.size(), 12u);
    EXPECT_EQ(error_of([&] { file.write_at(10, std::span(reinterpret_cast<const std::uint8_t*>("xyz"), 3)); }),
              target.string() + ": writing 3 bytes at 10 failed: they lie beyond its 12 bytes");
  }
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(vlk::testing::files_in(tmp.path(), ".", "").empty());
  files::AtomicFile file(target, files::Links::refuse);
  file.write(std::string_view("header--body"));
  file.write_at(0, std::span(reinterpret_cast<const std::uint8_t*>("HEAD"), 4));
  const fs::path staged = file.staged_path();
  ASSERT_FALSE(staged.empty());
  EXPECT_EQ(staged.parent_path(), tmp.path());
  EXPECT_EQ(files::read_file(staged, 100, files::Links::refuse), "HEADer--body");
  EXPECT_FALSE(fs::exists(target));
  file.commit();
  EXPECT_EQ(read_text(target), "HEADer--body");
  EXPECT_FALSE(fs::exists(staged));
}

TEST(FilesFolder, StoppedFolderWriteLeavesOldFolderByteForByte) {
  for (const WriteStop stop : {WriteStop::file_size_limit, WriteStop::full_disk}) {
    SCOPED_TRACE(vlk::testing::write_stop_name(stop));
    TempDir tmp;
    const fs::path root = tmp / "maps";
    const fs::path map = root / "MAP01";
    fs::create_directories(map);
    vlk::testing::write_file(map / "AV.DAT", std::vector<std::uint8_t>(200, 'a'));
    vlk::testing::write_file(map / "MH.DAT", std::vector<std::uint8_t>(300, 'h'));
    const auto run = vlk::testing::run_with_write_stop(stop, root, 24 * 1024, [&] {
      const std::string error = error_of([&] {
        files::FolderReplacer replacer(map);
        files::write_file(replacer.staging() / "AV.DAT", std::string(100, 'A'), files::Links::refuse);
        files::write_file(replacer.staging() / "MH.DAT", kBig, files::Links::refuse);
        replacer.commit();
      });
      check(error.find(vlk::testing::write_stop_reason(stop)) != std::string::npos, "error: " + error);
      check(read_text(map / "AV.DAT") == std::string(200, 'a'), "AV.DAT changed");
      check(read_text(map / "MH.DAT") == std::string(300, 'h'), "MH.DAT changed");
      check(entries(map) == std::vector<std::string>{"AV.DAT", "MH.DAT"}, "the folder's entries changed");
      check(entries(root) == std::vector<std::string>{"MAP01"}, "something was left beside the folder");
    });
    if (!run.supported) continue;
    ASSERT_TRUE(run.child.exited) << run.child.err;
    EXPECT_EQ(run.child.exit_code, 0) << run.child.err;
  }
}

TEST(FilesFolder, CommittedFolderReplacesTheOldOneAndLeavesNothing) {
  TempDir tmp;
  const fs::path map = tmp / "MAP01";
  fs::create_directory(map);
  tmp.write("MAP01/AV.DAT", "old");
  tmp.write("MAP01/NOTES.TXT", "kept");
  {
    files::FolderReplacer replacer(map);
    files::write_file(replacer.staging() / "AV.DAT", "new", files::Links::refuse);
    replacer.commit();
  }
  EXPECT_EQ(read_text(map / "AV.DAT"), "new");
  EXPECT_FALSE(fs::exists(map / "NOTES.TXT")) << "the new folder holds only what was staged";
  EXPECT_EQ(entries(tmp.path()), std::vector<std::string>{"MAP01"});
  // A file in the folder's place is no folder to replace.
  tmp.write("FILE", "x");
  EXPECT_EQ(error_of([&] { files::FolderReplacer replacer(tmp / "FILE"); }),
            (tmp / "FILE").string() + ": cannot replace the folder: it is not a folder");
}

// In a staging folder the folder as a whole is what appears at once: a file is written under its
// own name (no temporary file, no rename of its own), and one not committed goes. A name already
// taken there (a file of the target kept as a hard link, a file written before) is never written
// through: it is replaced through a temporary file, and what was under it stays until the commit.
TEST(FilesFolder, StagedFileIsWrittenUnderItsNameAndTakenNamesAreReplacedWhole) {
  TempDir tmp;
  const fs::path map = tmp / "MAP01";
  fs::create_directory(map);
  tmp.write("MAP01/AV.DAT", "old");
  tmp.write("MAP01/NOTES.TXT", "mine");
  files::FolderReplacer replacer(map);
  const fs::path staging = replacer.staging();
  {
    files::AtomicFile file(staging / "MH.DAT", files::Links::refuse);
    file.write(std::string_view("half"));
    EXPECT_EQ(file.staged_path(), staging / "MH.DAT");
    EXPECT_EQ(entries(staging), std::vector<std::string>{"MH.DAT"});
  }
  EXPECT_EQ(entries(staging), std::vector<std::string>{}) << "a file that was not committed is still there";
  {
    files::AtomicFile file(staging / "MH.DAT", files::Links::refuse);
    file.write(std::string_view("whole"));
    file.set_permissions(0600);
    file.commit();
  }
  EXPECT_EQ(read_text(staging / "MH.DAT"), "whole");
  EXPECT_EQ(fs::status(staging / "MH.DAT").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  // The target's files, kept as hard links: a new AV.DAT must not reach the target's through its link.
  fs::create_hard_link(map / "AV.DAT", staging / "AV.DAT");
  fs::create_hard_link(map / "NOTES.TXT", staging / "NOTES.TXT");
  ASSERT_EQ(fs::hard_link_count(map / "AV.DAT"), 2u);
  {
    files::AtomicFile file(staging / "AV.DAT", files::Links::refuse);
    file.write(std::string_view("new"));
    EXPECT_EQ(read_text(staging / "AV.DAT"), "old");
    file.commit();
  }
  EXPECT_EQ(read_text(map / "AV.DAT"), "old");
  EXPECT_EQ(read_text(staging / "AV.DAT"), "new");
  {
    files::AtomicFile dropped(staging / "AV.DAT", files::Links::refuse);
    dropped.write(std::string_view("dropped"));
  }
  files::AtomicFile late(staging / "NOTES.TXT", files::Links::refuse);
  late.write(std::string_view("not mine"));
  EXPECT_EQ(error_of([&] { late.commit_new(); }), (map / "NOTES.TXT").string() + ": cannot create file: File exists");
  EXPECT_EQ(entries(staging), sorted({"AV.DAT", "MH.DAT", "NOTES.TXT"}));
  EXPECT_EQ(read_text(staging / "AV.DAT"), "new");
  replacer.commit();
  EXPECT_EQ(read_text(map / "AV.DAT"), "new");
  EXPECT_EQ(read_text(map / "MH.DAT"), "whole");
  EXPECT_EQ(read_text(map / "NOTES.TXT"), "mine");
  EXPECT_EQ(entries(tmp.path()), std::vector<std::string>{"MAP01"});
}

// What is said of a path inside a folder still being staged names the target, the folder the
// player knows: in the layer's errors and in log lines. Once the folder is in place or dropped,
// paths are shown as they are.
TEST(FilesFolder, MessagesNameTheTargetWhileItsFolderIsStaged) {
  TempDir tmp;
  const fs::path map = tmp / "MAP01";
  fs::path staging;
  {
    files::FolderReplacer replacer(map);
    staging = replacer.staging();
    EXPECT_EQ(files::shown_path(staging / "AV.DAT"), map / "AV.DAT");
    EXPECT_EQ(vlk::log::path_str(staging / "sub" / "AV.DAT"), (map / "sub" / "AV.DAT").string());
    // A sibling whose name only starts like the staging folder's is another folder.
    const fs::path longer = staging.string() + "9";
    EXPECT_EQ(files::shown_path(longer / "AV.DAT"), longer / "AV.DAT");
    EXPECT_EQ(error_of([&] { files::write_file(staging / "missing" / "AV.DAT", "x", files::Links::refuse); }),
              (map / "missing" / "AV.DAT").string() + ": cannot create file: No such file or directory");
    files::write_file(staging / "AV.DAT", "new", files::Links::refuse);
    replacer.commit();
  }
  EXPECT_EQ(files::shown_path(staging / "AV.DAT"), staging / "AV.DAT");
  {
    files::FolderReplacer dropped(tmp / "MAP02");
    staging = dropped.staging();
  }
  EXPECT_EQ(files::shown_path(staging), staging);
}

TEST(FilesStaging, LeftoversAreThoseOfWritersThatAreGone) {
  TempDir tmp;
  const files::ProcessStamp self = files::this_process();
  ASSERT_NE(self.start, 0u);
  files::ProcessStamp dead = self;
  dead.pid = gone_pid();
  files::ProcessStamp reused = self;  // this process's id, but another start: the id was reused
  reused.start += 1;
  files::ProcessStamp other_boot = self;
  other_boot.boot ^= 0x55u;
  struct Case {
    std::string name;
    bool leftover_for_others;  // staging_leftovers(own = false)
    bool leftover_for_self;    // staging_leftovers(own = true)
  };
  const std::vector<Case> cases = {
      {".SAV01.new-" + self.text() + "-0", false, true},
      {".SAV01.new-" + dead.text() + "-0", true, true},
      {".SAV01.new-" + reused.text() + "-3", true, true},
      {".SAV01.new-" + other_boot.text() + "-0", true, true},
      {".SAV01.new-" + std::to_string(dead.pid) + "-0", true, true},     // an earlier release's name
      {".SAV01.new-" + std::to_string(self.pid) + "-1", false, true},    // ... of this very process
      {".SAV01.new-photos", false, false},                               // the player's own folder
      {".SAV011.new-" + dead.text() + "-0", false, false},               // another slot's
      {"SAV01.new", false, false},                                       // named by an older rule
  };
  fs::create_directory(tmp / "SAV01");
  for (const Case& c : cases) fs::create_directory(tmp / c.name);
  const auto names = [](const std::vector<fs::path>& paths) {
    std::vector<std::string> out;
    for (const fs::path& p : paths) out.push_back(p.filename().string());
    std::sort(out.begin(), out.end());
    return out;
  };
  std::vector<std::string> for_others;
  std::vector<std::string> for_self;
  for (const Case& c : cases) {
    if (c.leftover_for_others) for_others.push_back(c.name);
    if (c.leftover_for_self) for_self.push_back(c.name);
  }
  std::sort(for_others.begin(), for_others.end());
  std::sort(for_self.begin(), for_self.end());
  EXPECT_EQ(names(files::staging_leftovers(tmp / "SAV01", "new", false)), for_others);
  EXPECT_EQ(names(files::staging_leftovers(tmp / "SAV01", "new", true)), for_self);
  EXPECT_TRUE(files::staging_leftovers(tmp / "SAV01", "old", true).empty());
  // The sweep of a whole folder finds the same for every target, and keeps an old folder whose
  // target is missing (it is the only whole copy).
  fs::create_directory(tmp / (".SAV02.old-" + dead.text() + "-0"));
  fs::create_directory(tmp / (".SAV03.old-" + dead.text() + "-0"));
  fs::create_directory(tmp / "SAV03");
  tmp.write(".velkor-" + dead.text() + "-4.tmp", "half");
  std::vector<std::string> swept = for_others;
  swept.push_back(".SAV03.old-" + dead.text() + "-0");
  swept.push_back(".velkor-" + dead.text() + "-4.tmp");
  swept.erase(std::remove(swept.begin(), swept.end(), ".SAV011.new-" + dead.text() + "-0"), swept.end());
  swept.push_back(".SAV011.new-" + dead.text() + "-0");
  std::sort(swept.begin(), swept.end());
  EXPECT_EQ(names(files::staging_leftovers_in(tmp.path(), false)), swept);
}

TEST(FilesProcess, StampTellsAReusedIdApart) {
  const files::ProcessStamp self = files::this_process();
  EXPECT_TRUE(files::process_alive(self));
  EXPECT_TRUE(files::process_alive(self.pid));
  const std::optional<files::ProcessStamp> parsed = files::ProcessStamp::parse(self.text());
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->pid, self.pid);
  EXPECT_EQ(parsed->start, self.start);
  EXPECT_EQ(parsed->boot, self.boot);
  files::ProcessStamp reused = self;
  reused.start += 100;
  EXPECT_FALSE(files::process_alive(reused));
  EXPECT_FALSE(files::process_alive(gone_pid()));
  EXPECT_FALSE(files::ProcessStamp::parse("12-3"));
  EXPECT_FALSE(files::ProcessStamp::parse("x.1.2"));
  // The init process runs; another user's process counts as running.
  EXPECT_TRUE(files::process_alive(1));
}

TEST(FilesRename, EntryTakesANewNameWithoutReplacingUnlessAsked) {
  TempDir tmp;
  tmp.write("a.log", "a");
  tmp.write("b.log", "b");
  fs::create_directory(tmp / "folder");
  // Without `replace` nothing at the new name is replaced.
  EXPECT_EQ(error_of([&] { files::rename_entry(tmp / "a.log", tmp / "b.log"); }),
            (tmp / "a.log").string() + ": cannot rename to " + (tmp / "b.log").string() + ": File exists");
  EXPECT_EQ(read_text(tmp / "b.log"), "b");
  // With it a file is, a folder never.
  files::rename_entry(tmp / "a.log", tmp / "b.log", true);
  EXPECT_EQ(read_text(tmp / "b.log"), "a");
  EXPECT_EQ(error_of([&] { files::rename_entry(tmp / "b.log", tmp / "folder", true); }),
            (tmp / "b.log").string() + ": cannot rename to " + (tmp / "folder").string() +
                ": a folder, not a regular file");
  // A link is moved as it is, never followed.
  fs::create_symlink("b.log", tmp / "link");
  files::rename_entry(tmp / "link", tmp / "moved");
  EXPECT_EQ(fs::read_symlink(tmp / "moved"), "b.log");
  EXPECT_EQ(entries(tmp.path()), (std::vector<std::string>{"b.log", "folder", "moved"}));
}

TEST(FilesCopy, CopyIsWholeWithTheSourcesModeOrNothing) {
  TempDir tmp;
  const fs::path source = tmp.write("velkor.json", std::string(40 * 1024, 's'));
  fs::permissions(source, fs::perms::owner_read | fs::perms::owner_write);
  files::copy_file(source, tmp / "copy");
  EXPECT_EQ(read_text(tmp / "copy"), read_text(source));
  EXPECT_EQ(fs::status(tmp / "copy").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // A FIFO as the source is refused without waiting for a writer.
  ASSERT_EQ(::mkfifo((tmp / "fifo").c_str(), 0600), 0);
  const auto child = vlk::testing::run_in_child(
      [&] {
        const std::string error = error_of([&] { files::copy_file(tmp / "fifo", tmp / "from-fifo"); });
        check(error == (tmp / "fifo").string() + ": cannot open: a FIFO, not a regular file", "error: " + error);
      },
      20);
  ASSERT_FALSE(child.timed_out);
  EXPECT_EQ(child.exit_code, 0) << child.err;
  // Stopped part way: nothing at the new name, nothing beside it.
  for (const WriteStop stop : {WriteStop::file_size_limit, WriteStop::full_disk}) {
    SCOPED_TRACE(vlk::testing::write_stop_name(stop));
    TempDir other;
    const fs::path folder = other / "user";
    fs::create_directory(folder);
    const auto run = vlk::testing::run_with_write_stop(stop, folder, 16 * 1024, [&] {
      const std::string error = error_of([&] { files::copy_file(source, folder / "velkor.json.bak-1"); });
      check(error.find(vlk::testing::write_stop_reason(stop)) != std::string::npos, "error: " + error);
      check(entries(folder).empty(), "something was left");
    });
    if (!run.supported) continue;
    ASSERT_TRUE(run.child.exited) << run.child.err;
    EXPECT_EQ(run.child.exit_code, 0) << run.child.err;
  }
}

// A copy that must not replace anything leaves what lies under its name, also what appeared there
// after the copy was begun, and nothing beside it.
TEST(FilesCopy, CopyWithoutReplacingLeavesWhatIsThere) {
  TempDir tmp;
  const fs::path source = tmp.write("velkor.json", "mine");
  tmp.write("taken", "theirs");
  EXPECT_EQ(error_of([&] { files::copy_file(source, tmp / "taken", files::Links::refuse, false); }),
            (tmp / "taken").string() + ": cannot create file: File exists");
  EXPECT_EQ(read_text(tmp / "taken"), "theirs");
  files::AtomicFile late(tmp / "late", files::Links::refuse);
  late.write("mine");
  tmp.write("late", "theirs");  // another program takes the name meanwhile
  try {
    late.commit_new();
    ADD_FAILURE() << "the commit replaced the file";
  } catch (const files::FileError& e) {
    EXPECT_EQ(e.code(), EEXIST) << e.what();
  }
  EXPECT_EQ(read_text(tmp / "late"), "theirs");
  files::copy_file(source, tmp / "free", files::Links::refuse, false);
  EXPECT_EQ(read_text(tmp / "free"), "mine");
  EXPECT_EQ(entries(tmp.path()), (std::vector<std::string>{"free", "late", "taken", "velkor.json"}));
}

TEST(FilesStaging, StrandedAsidesAreOldFoldersOfGoneWritersWithoutTheirTarget) {
  TempDir tmp;
  files::ProcessStamp dead = files::this_process();
  dead.pid = gone_pid();
  fs::create_directory(tmp / (".R1.old-" + dead.text() + "-0"));                        // R1 missing: stranded
  fs::create_directory(tmp / (".R2.old-" + dead.text() + "-0"));                        // R2 there: a leftover
  fs::create_directory(tmp / "R2");
  fs::create_directory(tmp / (".R3.old-" + files::this_process().text() + "-0"));       // a running writer's
  tmp.write(".R4.old-" + dead.text() + "-0", "a file, no folder");                      // not a folder
  const std::vector<files::StrandedAside> stranded = files::stranded_asides_in(tmp.path());
  ASSERT_EQ(stranded.size(), 1u);
  EXPECT_EQ(stranded[0].aside, tmp / (".R1.old-" + dead.text() + "-0"));
  EXPECT_EQ(stranded[0].target, tmp / "R1");
  EXPECT_EQ(files::stranded_asides_in(tmp.path(), true).size(), 2u);  // this process's own counted
}

// A writer killed while it stages a folder leaves its staging folder; the next write of the same
// target removes it, and an old folder that a killed writer moved aside while the target is gone
// goes back first (the only whole copy), so its entries are kept. Leftovers of a running writer
// and the folders of the player stay.
TEST(FilesStaging, NextWriteOfATargetSweepsWhatKilledWritersLeft) {
  TempDir tmp;
  const fs::path map = tmp / "MAP01";
  fs::create_directory(map);
  tmp.write("MAP01/AV.DAT", "old");
  std::fflush(nullptr);
  const pid_t writer = ::fork();
  if (writer == 0) {
    files::FolderReplacer replacer(map);
    files::write_file(replacer.staging() / "AV.DAT", "half", files::Links::refuse);
    ::raise(SIGKILL);
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(writer, &status, 0), writer);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_EQ(entries(tmp.path()).size(), 2u) << "the killed writer's staging folder";
  files::ProcessStamp dead = files::this_process();
  dead.pid = gone_pid();
  const std::string running = ".MAP01.new-" + files::this_process().text() + "-7";
  fs::create_directory(tmp / running);
  fs::create_directory(tmp / (".MAP01.old-" + dead.text() + "-0"));
  fs::create_directory(tmp / ".MAP01.new-photos");
  {
    files::FolderReplacer replacer(map);
    files::write_file(replacer.staging() / "AV.DAT", "new", files::Links::refuse);
    replacer.commit();
  }
  EXPECT_EQ(entries(tmp.path()), sorted({".MAP01.new-photos", running, "MAP01"}));
  EXPECT_EQ(read_text(map / "AV.DAT"), "new");

  // The target gone and its old folder aside: it goes back before the write.
  fs::rename(map, tmp / (".MAP01.old-" + dead.text() + "-1"));
  tmp.write(".MAP01.old-" + dead.text() + "-1/NOTES.TXT", "mine");
  {
    files::FolderReplacer replacer(map);
    EXPECT_EQ(read_text(map / "NOTES.TXT"), "mine");
    files::write_file(replacer.staging() / "AV.DAT", "newer", files::Links::refuse);
    replacer.commit();
  }
  EXPECT_EQ(read_text(map / "AV.DAT"), "newer");
  EXPECT_EQ(entries(tmp.path()), sorted({".MAP01.new-photos", running, "MAP01"}));

  // A killed writer's temporary file goes with the next file written beside it.
  const std::string live_temp = ".velkor-" + files::this_process().text() + "-9.tmp";
  tmp.write(".velkor-" + dead.text() + "-4.tmp", "half");
  tmp.write(live_temp, "being written");
  files::write_file(tmp / "velkor.json", "{}");
  EXPECT_EQ(entries(tmp.path()), sorted({".MAP01.new-photos", running, live_temp, "MAP01", "velkor.json"}));

  // So does one beside a folder with the folder's next write, though no file is written beside it.
  tmp.write(".velkor-" + dead.text() + "-5.tmp", "half");
  {
    files::FolderReplacer replacer(map);
    files::write_file(replacer.staging() / "AV.DAT", "newest", files::Links::refuse);
    replacer.commit();
  }
  EXPECT_EQ(entries(tmp.path()), sorted({".MAP01.new-photos", running, live_temp, "MAP01", "velkor.json"}));
}

// A writer that fails takes back the folders it made, and only those: a folder that held
// something before, or that another program put a file into meanwhile, stays.
TEST(FilesFolder, MadeFoldersAreTakenBackWhenEmpty) {
  TempDir tmp;
  tmp.write("there/mine.txt", "kept");
  EXPECT_EQ(files::make_missing_folders(tmp / "there"), fs::path());
  const fs::path made = files::make_missing_folders(tmp / "there" / "a" / "b" / "c");
  EXPECT_EQ(made, tmp / "there" / "a");
  ASSERT_TRUE(fs::is_directory(tmp / "there" / "a" / "b" / "c"));
  files::remove_made_folders(tmp / "there" / "a" / "b" / "c", made);
  EXPECT_EQ(entries(tmp / "there"), std::vector<std::string>{"mine.txt"});
  files::remove_made_folders(tmp / "there", files::make_missing_folders(tmp / "there"));
  EXPECT_TRUE(fs::exists(tmp / "there" / "mine.txt"));

  const fs::path again = files::make_missing_folders(tmp / "x" / "y");
  tmp.write("x/theirs.txt", "another program's");
  files::remove_made_folders(tmp / "x" / "y", again);
  EXPECT_EQ(entries(tmp / "x"), std::vector<std::string>{"theirs.txt"});
}

// A followed link ends at what it names through every further link: nothing (kind missing) when
// that is missing, also below a file; a loop of links is a failure of the look, never a missing
// entry. The check of a reader fails with its reason, from the same look.
TEST(FilesLook, FollowedLinkEndsAtWhatItNamesNothingOrAFailure) {
  TempDir tmp;
  tmp.write("file", "x");
  ASSERT_EQ(::mkfifo((tmp / "pipe").c_str(), 0600), 0);
  fs::create_symlink("missing", tmp / "to-missing");
  fs::create_symlink("to-missing", tmp / "to-link-to-missing");
  fs::create_symlink("file/below", tmp / "below-a-file");
  fs::create_symlink("file", tmp / "to-file");
  fs::create_symlink("pipe", tmp / "to-pipe");
  fs::create_symlink(".", tmp / "to-folder");
  fs::create_symlink("loop", tmp / "loop");
  struct Case {
    const char* name;
    std::string seen;  // kind, '@' for a link, then the reason; or the failure
  };
  const Case cases[] = {
      {"to-missing", "missing@ a symbolic link to nothing"},
      {"to-link-to-missing", "missing@ a symbolic link to nothing"},
      {"below-a-file", "missing@ a symbolic link to nothing"},
      {"to-file", "file@ "},
      {"to-pipe", "fifo@ a symbolic link to a FIFO, not a regular file"},
      {"to-folder", "folder@ a symbolic link to a folder, not a regular file"},
      {"loop", "{tmp}/loop: cannot follow the link: Too many levels of symbolic links"},
      {"file", "file "},
      {"missing", "missing missing"},
      {"file/below", "missing missing"},
  };
  static constexpr const char* kKinds[] = {"missing", "file", "folder", "link", "fifo", "socket", "device", "other"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string expected = c.seen;
    if (expected.starts_with("{tmp}")) expected.replace(0, 5, tmp.path().string());
    const files::Result<files::PathInfo> info = files::try_look_at(tmp / c.name, files::Links::follow);
    const files::Result<void> regular = info ? files::try_check_regular(*info, tmp / c.name) : info.error();
    const std::string seen = info ? std::string(kKinds[static_cast<int>(info->kind)]) + (info->link ? "@ " : " ") +
                                        (regular ? std::string() : regular.error().reason())
                                  : std::string(info.error().what());
    EXPECT_EQ(seen, expected);
    if (info) {
      // The check fails as the layer fails: what is missing (a link to nothing too) is missing.
      EXPECT_EQ(regular.missing(), info->kind == files::Kind::missing);
      EXPECT_EQ(error_of([&] { files::check_regular(*info, tmp / c.name); }),
                regular ? std::string("no error") : (tmp / c.name).string() + ": cannot read it as a file: " + regular.error().reason());
    }
    // The throwing form fails as the try_ form does.
    EXPECT_EQ(error_of([&] { (void)files::look_at(tmp / c.name, files::Links::follow); }),
              info ? std::string("no error") : expected);
  }
}

TEST(FilesFolder, FolderVerbsWalkRemoveMakeAndFindWithoutBeingLedByLinks) {
  // tree/{B.DAT, a.txt, link-file -> a.txt, link-out -> ../outside, sub/{c.txt, deep/d.txt}}
  const auto make_tree = [](const TempDir& tmp) {
    tmp.write("tree/B.DAT", "b");
    tmp.write("tree/a.txt", "a");
    tmp.write("tree/sub/c.txt", "c");
    tmp.write("tree/sub/deep/d.txt", "d");
    tmp.write("outside/keep.txt", "kept");
    fs::create_symlink("a.txt", tmp / "tree/link-file");
    fs::create_symlink("../outside", tmp / "tree/link-out");
  };
  const auto walked = [](const fs::path& root, const files::WalkOptions& options,
                         const std::function<files::Visit(const files::Entry&)>& decide = nullptr) {
    std::string out;
    try {
      files::walk(root, options, [&](const files::Entry& entry) {
        static constexpr const char* kKinds[] = {"missing", "file", "folder", "link", "fifo", "socket", "device", "other"};
        out += entry.path + ":" + kKinds[static_cast<int>(entry.kind)] + (entry.link ? "@" : "") + " ";
        return decide ? decide(entry) : files::Visit::next;
      });
    } catch (const files::FileError& e) {
      out += std::string("error ") + e.what();
    }
    return out;
  };
  const auto private_mode = [](const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? std::to_string(info.st_mode & 07777) : std::string("none");
  };
  struct Case {
    const char* name;
    std::function<std::string(const TempDir&)> run;
    std::string expected;  // "{tmp}" stands for the folder
  };
  const Case cases[] = {
      {"walk, links given as links, every depth",
       [&](const TempDir& tmp) { return walked(tmp / "tree", files::WalkOptions{.max_depth = 9}); },
       "B.DAT:file a.txt:file link-file:link@ link-out:link@ sub:folder sub/c.txt:file sub/deep:folder "
       "sub/deep/d.txt:file "},
      {"walk, links followed but never into a folder, one level",
       [&](const TempDir& tmp) { return walked(tmp / "tree", files::WalkOptions{.links = files::Links::follow}); },
       "B.DAT:file a.txt:file link-file:file@ link-out:folder@ sub:folder "},
      {"walk, a folder skipped and the walk stopped",
       [&](const TempDir& tmp) {
         return walked(tmp / "tree", files::WalkOptions{.max_depth = 9}, [](const files::Entry& e) {
           return e.name == "a.txt" ? files::Visit::skip : e.name == "c.txt" ? files::Visit::stop : files::Visit::next;
         });
       },
       "B.DAT:file a.txt:file link-file:link@ link-out:link@ sub:folder sub/c.txt:file "},
      {"walk past its limit",
       [&](const TempDir& tmp) { return walked(tmp / "tree", files::WalkOptions{.max_depth = 9, .max_entries = 3}); },
       "B.DAT:file a.txt:file link-file:link@ error {tmp}/tree: cannot list: more than 3 files and folders"},
      {"walk of a missing folder",
       [&](const TempDir& tmp) { return walked(tmp / "none", files::WalkOptions{}); },
       "error {tmp}/none: cannot open folder: missing"},
      {"remove_tree of a tree with a link out of it",
       [&](const TempDir& tmp) {
         files::remove_tree(tmp / "tree");
         const bool stays = fs::exists(tmp / "tree");
         return std::to_string(stays) + " " + read_text(tmp / "outside/keep.txt");
       },
       "0 kept"},
      {"remove_tree of a link to a folder",
       [&](const TempDir& tmp) {
         files::remove_tree(tmp / "tree/link-out");
         const bool gone = files::kind_at(tmp / "tree/link-out") == files::Kind::missing;
         return std::to_string(gone) + " " + read_text(tmp / "outside/keep.txt");
       },
       "1 kept"},
      {"remove_tree of nothing", [&](const TempDir& tmp) { return error_of([&] { files::remove_tree(tmp / "none"); }); },
       "no error"},
      {"remove_tree below a file",
       [&](const TempDir& tmp) {
         const files::Result<void> gone = files::try_remove_tree(tmp / "tree/a.txt/x");
         return (gone ? std::string("removed") : std::string(gone.error().what())) + " " +
                error_of([&] { files::remove_tree(tmp / "tree/a.txt/x"); });
       },
       "{tmp}/tree/a.txt/x: cannot remove: Not a directory {tmp}/tree/a.txt/x: cannot remove: Not a directory"},
      {"list_folder where no folder is, and of a loop of links",
       [&](const TempDir& tmp) {
         fs::create_symlink("loop", tmp / "loop");
         const files::Result<std::vector<files::Entry>> listed = files::try_list_folder(tmp / "loop");
         return std::to_string(files::list_folder(tmp / "none").size()) +
                std::to_string(files::list_folder(tmp / "tree/a.txt").size()) + " " +
                (listed ? std::string("listed") : std::string(listed.error().what())) + " " +
                error_of([&] { (void)files::find_ignoring_case(tmp / "loop", "x"); });
       },
       "00 {tmp}/loop: cannot open folder: not a folder {tmp}/loop: cannot open folder: not a folder"},
      {"private folder made with its parents",
       [&](const TempDir& tmp) {
         files::make_private_folder(tmp / "new/private");
         return private_mode(tmp / "new/private");
       },
       std::to_string(0700)},
      {"private folder that was open to others",
       [&](const TempDir& tmp) {
         fs::permissions(tmp / "tree/sub", fs::perms(0755));
         files::make_private_folder(tmp / "tree/sub");
         return private_mode(tmp / "tree/sub");
       },
       std::to_string(0700)},
      {"private folder through a link",
       [&](const TempDir& tmp) {
         const std::string error = error_of([&] { files::make_private_folder(tmp / "tree/link-out"); });
         return error + " " + private_mode(tmp / "outside");
       },
       "{tmp}/tree/link-out: cannot use the folder: a symbolic link " + std::to_string(0755)},
      {"private folder of a file",
       [&](const TempDir& tmp) { return error_of([&] { files::make_private_folder(tmp / "tree/a.txt"); }); },
       "{tmp}/tree/a.txt: cannot use the folder: not a folder"},
      {"new folder claimed once",
       [&](const TempDir& tmp) {
         const bool first = files::make_new_folder(tmp / "claim");
         const bool second = files::make_new_folder(tmp / "claim");
         const bool over_file = files::make_new_folder(tmp / "tree/a.txt");
         return std::to_string(first) + " " + std::to_string(second) + " " + std::to_string(over_file);
       },
       "1 0 0"},
      {"names found without case, the exact one first",
       [&](const TempDir& tmp) {
         tmp.write("tree/b.dat", "b2");
         const auto found = [&](std::string_view name, files::Kind kind, files::Links links) {
           return files::find_ignoring_case(tmp / "tree", name, kind, links).value_or("-");
         };
         std::string out;
         for (const auto& [name, kind, links] : {std::tuple("b.dat", files::Kind::regular, files::Links::follow),
                                                 {"b.DAT", files::Kind::regular, files::Links::follow},
                                                 {"A.TXT", files::Kind::regular, files::Links::follow},
                                                 {"SUB", files::Kind::folder, files::Links::follow},
                                                 {"SUB", files::Kind::regular, files::Links::follow},
                                                 {"LINK-FILE", files::Kind::regular, files::Links::follow},
                                                 {"LINK-FILE", files::Kind::regular, files::Links::refuse},
                                                 {"x", files::Kind::other, files::Links::follow}}) {
           out += (out.empty() ? "" : " ") + found(name, kind, links);
         }
         return out;
       },
       "b.dat B.DAT a.txt sub - link-file - -"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    make_tree(tmp);
    fs::permissions(tmp / "outside", fs::perms(0755));
    std::string expected = c.expected;
    for (std::size_t at = expected.find("{tmp}"); at != std::string::npos; at = expected.find("{tmp}"))
      expected.replace(at, 5, tmp.path().string());
    EXPECT_EQ(c.run(tmp), expected);
  }
}

TEST(FilesFolder, PrivateFolderOfAnotherUserIsRefused) {
  TempDir tmp;
  fs::create_directory(tmp / "theirs");
  if (::chown((tmp / "theirs").c_str(), 1, 1) != 0) GTEST_SKIP() << "only a privileged user can give a folder away";
  EXPECT_EQ(error_of([&] { files::make_private_folder(tmp / "theirs"); }),
            (tmp / "theirs").string() + ": cannot use the folder: it belongs to another user");
}

TEST(FilesFolder, WalkGivesAFolderItMayNotReadWithoutEnteringIt) {
  TempDir tmp;
  tmp.write("tree/closed/secret.txt", "s");
  tmp.write("tree/open/note.txt", "n");
  vlk::testing::give_to_ordinary_user(tmp.path());
  vlk::testing::as_ordinary_user([&] {
    fs::permissions(tmp / "tree/closed", fs::perms::none);
    std::string seen;
    files::walk(tmp / "tree", files::WalkOptions{.max_depth = 9}, [&](const files::Entry& entry) {
      seen += entry.path + (entry.readable ? " " : "(closed) ");
      return files::Visit::next;
    });
    fs::permissions(tmp / "tree/closed", fs::perms::owner_all);
    EXPECT_EQ(seen, "closed(closed) open open/note.txt ");
  });
}

namespace {

// Sets the modification time of `path` (never through a link) to `ns` since the epoch.
void set_mtime(const fs::path& path, std::int64_t ns) {
  const timespec times[2] = {{0, UTIME_OMIT}, {ns / 1'000'000'000, ns % 1'000'000'000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

}  // namespace

TEST(FilesLook, LookAtTellsKindSizeTimeAndIdentityOfTheEntryItself) {
  TempDir tmp;
  const fs::path file = tmp.write("data.bin", "12345");
  set_mtime(file, 1'600'000'000'123'456'789);
  ::chmod(file.c_str(), 0750);
  tmp.write("sub/x", "x");
  fs::create_symlink("data.bin", tmp / "link");
  fs::create_symlink("nothing", tmp / "dangling");
  ASSERT_EQ(::mkfifo((tmp / "fifo").c_str(), 0600), 0);
  struct stat real {};
  ASSERT_EQ(::stat(file.c_str(), &real), 0);

  struct Case {
    const char* name;
    files::Links links;
    files::Kind kind;
    bool link;
    std::uint64_t size;
  };
  const Case cases[] = {
      {"data.bin", files::Links::refuse, files::Kind::regular, false, 5},
      {"link", files::Links::refuse, files::Kind::link, true, 8},  // the link's own size: its text "data.bin"
      {"link", files::Links::follow, files::Kind::regular, true, 5},
      {"dangling", files::Links::refuse, files::Kind::link, true, 7},
      {"dangling", files::Links::follow, files::Kind::missing, true, 0},  // a link to nothing
      {"sub", files::Links::refuse, files::Kind::folder, false, 0},
      {"fifo", files::Links::refuse, files::Kind::fifo, false, 0},  // asked without opening, so without waiting
      {"none", files::Links::follow, files::Kind::missing, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.links == files::Links::follow ? " followed" : ""));
    const files::PathInfo info = files::look_at(tmp / c.name, c.links);
    EXPECT_EQ(info.kind, c.kind);
    EXPECT_EQ(info.link, c.link);
    if (c.kind != files::Kind::folder) {
      EXPECT_EQ(info.size, c.size);
    }
    // A link that is not followed is not what it names: nothing may be done with it.
    if (c.kind == files::Kind::link || c.kind == files::Kind::missing) {
      EXPECT_FALSE(info.may_write);
    }
  }
  // The file, directly and through the followed link: one entry, its time to the nanosecond.
  for (const char* name : {"data.bin", "link"}) {
    SCOPED_TRACE(name);
    const files::PathInfo info = files::look_at(tmp / name, files::Links::follow);
    EXPECT_EQ(info.mtime_ns, 1'600'000'000'123'456'789);
    EXPECT_EQ(info.inode, static_cast<std::uint64_t>(real.st_ino));
    EXPECT_EQ(info.device, static_cast<std::uint64_t>(real.st_dev));
    EXPECT_EQ(info.mode, real.st_mode);
    EXPECT_EQ(info.mode & 07777, 0750u);
    EXPECT_EQ(info.owner, ::geteuid());
    EXPECT_TRUE(info.may_write);
    EXPECT_TRUE(info.may_execute);
  }
  EXPECT_FALSE(files::look_at(tmp / "sub/x").may_execute);
}

TEST(FilesLook, LookAtSaysWhatThisUserMayNotDo) {
  TempDir tmp;
  const fs::path file = tmp.write("read-only.txt", "r");
  tmp.write("closed/inside.txt", "i");
  fs::create_symlink("closed/inside.txt", tmp / "into-closed");
  vlk::testing::give_to_ordinary_user(tmp.path());
  vlk::testing::as_ordinary_user([&] {
    ::chmod(file.c_str(), 0444);
    ::chmod((tmp / "closed").c_str(), 0);
    const files::PathInfo read_only = files::look_at(file);
    const files::Result<files::PathInfo> inside = files::try_look_at(tmp / "closed/inside.txt");
    const files::Result<files::PathInfo> through = files::try_look_at(tmp / "into-closed", files::Links::follow);
    const std::string thrown = error_of([&] { (void)files::kind_at(tmp / "closed/inside.txt"); });
    ::chmod((tmp / "closed").c_str(), 0700);
    EXPECT_EQ(read_only.kind, files::Kind::regular);
    EXPECT_FALSE(read_only.may_write);
    // A folder on the way that may not be searched is no missing entry: the look fails.
    ASSERT_FALSE(inside);
    EXPECT_EQ(inside.error().code(), EACCES);
    EXPECT_EQ(thrown, (tmp / "closed/inside.txt").string() + ": cannot look at it: Permission denied");
    ASSERT_FALSE(through);
    EXPECT_EQ(std::string(through.error().what()),
              (tmp / "into-closed").string() + ": cannot follow the link: Permission denied");
  });
}

TEST(FilesFolder, WalkGivesEachFileItsSizeAndTimeAsALookAtItsPathDoes) {
  TempDir tmp;
  tmp.write("tree/a.txt", "a");
  tmp.write("tree/sub/b.txt", "bbbb");
  set_mtime(tmp / "tree/sub/b.txt", 1'500'000'000'000'000'007);
  fs::create_symlink("sub/b.txt", tmp / "tree/link");
  for (const files::Links links : {files::Links::refuse, files::Links::follow}) {
    SCOPED_TRACE(links == files::Links::follow ? "links followed" : "links refused");
    std::string seen;
    files::walk(tmp / "tree", files::WalkOptions{.links = links, .max_depth = 9}, [&](const files::Entry& entry) {
      const files::PathInfo info = files::look_at(tmp / "tree" / entry.path, links);
      const bool file = info.kind == files::Kind::regular;
      EXPECT_EQ(entry.size, file ? info.size : 0) << entry.path;
      EXPECT_EQ(entry.mtime_ns, file ? info.mtime_ns : 0) << entry.path;
      seen += entry.path + ":" + std::to_string(entry.size) + " ";
      return files::Visit::next;
    });
    EXPECT_EQ(seen, links == files::Links::follow ? "a.txt:1 link:4 sub:0 sub/b.txt:4 " : "a.txt:1 link:0 sub:0 sub/b.txt:4 ");
  }
  const std::vector<files::Entry> listed = files::list_folder(tmp / "tree/sub");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].size, 4u);
  EXPECT_EQ(listed[0].mtime_ns, 1'500'000'000'000'000'007);
}
