// The program's own files written into a folder of the user's: the folder and everything else in
// it stay as they were, a failure before the files take their names leaves the old set, and a
// write killed or failed later is finished by the next write.
#include <gtest/gtest.h>

#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <vlk/core/files.hpp>
#include <vlk/testing/as_user.hpp>
#include <vlk/testing/support.hpp>

#include "files/internal.hpp"

namespace {

namespace fs = std::filesystem;
namespace files = vlk::files;
using vlk::testing::TempDir;
using vlk::testing::tree;

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// A set of three files, one of them in a folder of its own, in one of two versions.
struct Version {
  std::vector<std::vector<std::uint8_t>> contents;
  std::vector<files::NewFile> files;

  explicit Version(std::string_view word) {
    for (const char* name : {"AV.DAT", "MB.DAT", "maps/f/map.json"})
      contents.push_back(bytes_of(std::string(word) + " " + name));
    const char* names[] = {"AV.DAT", "MB.DAT", "maps/f/map.json"};
    for (std::size_t i = 0; i < contents.size(); ++i) files.push_back({names[i], contents[i]});
  }
  // Whether a reader of the folder reads exactly this version of the set.
  bool read_in(const files::FolderRead& read) const {
    for (std::size_t i = 0; i < files.size(); ++i) {
      const files::Result<std::vector<std::uint8_t>> bytes = read.try_read(files[i].path, 1 << 20);
      if (!bytes || *bytes != contents[i]) return false;
    }
    return true;
  }
  // Whether the folder holds exactly this version of the set.
  bool in(const fs::path& folder) const {
    for (std::size_t i = 0; i < files.size(); ++i) {
      std::error_code ec;
      if (!fs::is_regular_file(folder / files[i].path, ec)) return false;
      if (vlk::testing::read_file(folder / files[i].path) != contents[i]) return false;
    }
    return true;
  }
};

// The player's entries, at the top and deep, with the set's first version written over them.
std::map<std::string, std::string> lay_players_folder(const TempDir& tmp, const fs::path& folder) {
  tmp.write(folder / "notes.txt", "my notes");
  tmp.write(folder / "deep/a/b/letter.txt", "deep");
  tmp.write(folder / "av.dat", "a case variant of mine");
  tmp.write(folder / "CI.DAT", "a save's event file");
  fs::create_directories(folder / "SAV");
  tmp.write(folder / "SAV/inside.txt", "a folder of mine named like a marker");
  fs::create_symlink("/etc/hostname", folder / "link");
  EXPECT_FALSE(files::write_entries(folder, Version("old").files));
  std::map<std::string, std::string> laid = tree(folder);
  return laid;
}

// What the folder holds but for the set's own files, the removals and the writer's hidden files.
std::map<std::string, std::string> players_part(const fs::path& folder) {
  std::map<std::string, std::string> entries = tree(folder);
  for (const char* own : {"AV.DAT", "MB.DAT", "maps", "maps/f", "maps/f/map.json", "CI.DAT"}) entries.erase(own);
  std::erase_if(entries, [](const auto& entry) { return entry.first.starts_with(".velkor-"); });
  return entries;
}

std::vector<std::string> leftovers(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& [path, content] : tree(folder)) {
    if (path.find(".velkor-") != std::string::npos) out.push_back(path);
  }
  return out;
}

const std::vector<std::string> kRemovals = {"CI.DAT", "SAV"};

// A write whose look at the folder removes `names`.
files::EntriesOptions removing(std::vector<std::string> names) {
  files::EntriesOptions options;
  options.judge = [names](const files::EntriesLook&) { return files::EntriesDecision{std::nullopt, names}; };
  return options;
}

struct StatOf {
  ino_t inode = 0;
  uid_t owner = 0;
  mode_t mode = 0;
};
StatOf stat_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return {info.st_ino, info.st_uid, info.st_mode};
}

TEST(WriteEntries, WritesItsFilesIntoTheSameFolderAndLeavesEverythingElseAsItWas) {
  TempDir tmp;
  const fs::path folder = tmp / "out";
  const std::map<std::string, std::string> laid = lay_players_folder(tmp, folder);
  const StatOf before = stat_of(folder);
  const Version next("new");
  ASSERT_FALSE(files::write_entries(folder, next.files, removing(kRemovals)));
  EXPECT_TRUE(next.in(folder));
  EXPECT_EQ(stat_of(folder).inode, before.inode) << "the folder was replaced";
  EXPECT_FALSE(fs::exists(folder / "CI.DAT")) << "a regular file to remove stayed";
  std::map<std::string, std::string> kept = laid;
  for (const char* own : {"AV.DAT", "MB.DAT", "maps", "maps/f", "maps/f/map.json", "CI.DAT"}) kept.erase(own);
  EXPECT_EQ(players_part(folder), kept) << "the SAV folder, the case variant, the link and the notes stay";
  EXPECT_TRUE(leftovers(folder).empty());
}

TEST(WriteEntries, RefusesWhatWouldKeepAFileFromItsNameWithTheFolderAsItWas) {
  struct Row {
    const char* name;
    void (*lay)(const TempDir& tmp, const fs::path& folder);
    const char* path;    // the entry the failure names, below the folder
    const char* reason;  // its reason
  };
  const Row rows[] = {
      {"a folder under a file's name", [](const TempDir& tmp, const fs::path& f) { tmp.write(f / "MB.DAT/x", "x"); },
       "MB.DAT", "a folder, not a regular file"},
      {"a file under a folder's name", [](const TempDir& tmp, const fs::path& f) { tmp.write(f / "maps", "x"); },
       "maps", "a file, not a folder"},
      {"a link under a folder's name",
       [](const TempDir&, const fs::path& f) { fs::create_symlink("/tmp", f / "maps"); }, "maps",
       "a symbolic link, not a folder"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir tmp;
    const fs::path folder = tmp / "out";
    lay_players_folder(tmp, folder);
    fs::remove_all(folder / (std::string(row.path) == "maps" ? "maps" : row.path));
    row.lay(tmp, folder);
    const std::map<std::string, std::string> laid = tree(folder);
    const std::optional<files::EntriesFailure> failed =
        files::write_entries(folder, Version("new").files, removing(kRemovals));
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->placed, 0u);
    EXPECT_EQ(failed->error.path(), folder / row.path);
    EXPECT_EQ(failed->error.reason(), row.reason);
    EXPECT_EQ(tree(folder), laid);
    EXPECT_TRUE(failed->text(folder).ends_with("; nothing was changed")) << failed->text(folder);
  }
}

TEST(WriteEntries, OrdinaryUsersReadOnlyFolderIsRefusedBeforeAnythingIsWritten) {
  TempDir tmp;
  const fs::path folder = tmp / "out";
  lay_players_folder(tmp, folder);
  vlk::testing::give_to_ordinary_user(tmp.path());
  vlk::testing::as_ordinary_user([&] {
    ASSERT_EQ(::chmod((folder / "maps/f").c_str(), 0555), 0);
    // Their other read-only folder is no matter of the write's.
    ASSERT_EQ(::chmod((folder / "deep").c_str(), 0555), 0);
    const std::map<std::string, std::string> laid = tree(folder);
    const std::optional<files::EntriesFailure> failed =
        files::write_entries(folder, Version("new").files, removing(kRemovals));
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->placed, 0u);
    EXPECT_EQ(failed->error.path(), folder / "maps/f");
    EXPECT_EQ(failed->error.reason(), "Permission denied");
    EXPECT_EQ(tree(folder), laid);
    ASSERT_EQ(::chmod((folder / "maps/f").c_str(), 0755), 0);
    EXPECT_FALSE(files::write_entries(folder, Version("new").files, removing(kRemovals)));
    EXPECT_TRUE(Version("new").in(folder));
  });
}

TEST(WriteEntries, RootKeepsTheUsersOwnersAndGivesWhatItMakesTheFoldersOwner) {
  if (!vlk::testing::running_as_root()) GTEST_SKIP() << "needs root";
  TempDir tmp;
  const fs::path folder = tmp / "out";
  tmp.write(folder / "AV.DAT", "the user's earlier export");
  vlk::testing::give_to_ordinary_user(folder);
  ASSERT_EQ(::chmod((folder / "AV.DAT").c_str(), 0600), 0);
  ASSERT_FALSE(files::write_entries(folder, Version("new").files));
  for (const char* path : {"", "AV.DAT", "MB.DAT", "maps", "maps/f", "maps/f/map.json"})
    EXPECT_EQ(stat_of(folder / path).owner, vlk::testing::kOrdinaryUser) << path;
  EXPECT_EQ(stat_of(folder / "AV.DAT").mode & 0777, 0600u);
  // So the user's next write goes through.
  vlk::testing::as_ordinary_user([&] { EXPECT_FALSE(files::write_entries(folder, Version("old").files)); });
  EXPECT_TRUE(Version("old").in(folder));
}

// Counts the steps of a write and acts at the n-th: the step hook and the sync hook together.
struct StepCounter {
  static inline int count = 0;
  static inline int at = -1;
  static inline int (*act)(std::string_view step) = nullptr;
  static inline std::vector<std::string> seen;

  static int on_step(std::string_view step) {
    seen.emplace_back(step);
    return count++ == at ? act(step) : 0;
  }
  static int on_sync(int fd) {
    seen.emplace_back("sync");
    if (count++ == at) return act("sync");
    return ::fsync(fd) == 0 ? 0 : errno;
  }
  StepCounter(int n, int (*action)(std::string_view)) {
    count = 0;
    at = n;
    act = action;
    seen.clear();
    files::detail::entries_hook = on_step;
    files::detail::sync_hook = on_sync;
  }
  ~StepCounter() {
    files::detail::entries_hook = nullptr;
    files::detail::sync_hook = nullptr;
  }
  StepCounter(const StepCounter&) = delete;
  StepCounter& operator=(const StepCounter&) = delete;
};

TEST(WriteEntries, FailureAtEveryStepLeavesTheOldSetOrSaysWhatIsOnDiskAndTheNextWriteMendsIt) {
  const Version old_set("old");
  const Version new_set("new");
  bool reached_the_end = false;
  for (const int code : {EIO, ENOSPC}) {
    for (int n = 0; !reached_the_end || n == 0; ++n) {
      TempDir tmp;
      const fs::path folder = tmp / "out";
      lay_players_folder(tmp, folder);
      const std::map<std::string, std::string> laid = tree(folder);
      const std::map<std::string, std::string> players = players_part(folder);
      std::optional<files::EntriesFailure> failed;
      std::string step;
      {
        static int fail_with = 0;
        fail_with = code;
        const StepCounter counter(n, [](std::string_view) { return fail_with; });
        failed = files::write_entries(folder, new_set.files, removing(kRemovals));
        if (StepCounter::count <= n) reached_the_end = true;
        if (n < static_cast<int>(StepCounter::seen.size())) step = StepCounter::seen[static_cast<std::size_t>(n)];
      }
      SCOPED_TRACE("failure " + std::to_string(code) + " at step " + std::to_string(n) + " (" + step + ")");
      if (reached_the_end) {
        EXPECT_FALSE(failed);
        break;
      }
      if (!failed) {
        // Only the sync after the finished write's plan went may fail unseen: every file was
        // in place and synced before it.
        EXPECT_EQ(n, StepCounter::count - 1) << "a failure that the write did not report";
        EXPECT_TRUE(new_set.in(folder));
        EXPECT_TRUE(leftovers(folder).empty());
        continue;
      }
      EXPECT_EQ(failed->error.code(), code);
      const std::string told = failed->text(folder);
      // A failed plan is told as the plan's, not as one of the set's files.
      if (step == "plan") {
        EXPECT_TRUE(failed->error.path().filename().string().ends_with(".plan")) << told;
      }
      if (failed->placed == 0) {
        EXPECT_EQ(tree(folder), laid) << told;
        EXPECT_TRUE(told.ends_with("; nothing was changed")) << told;
      } else {
        // What is on disk is said: some files of the new set, or all of them.
        EXPECT_EQ(players_part(folder), players) << told;
        const std::string on_disk = failed->placed == failed->files ? "; every file of the new set is in place"
                                                                    : "; " + std::to_string(failed->placed) +
                                                                          " of 3 files of the new set took their names";
        EXPECT_NE(told.find(on_disk), std::string::npos) << told;
        // And a reader reads the new set whole.
        const files::Result<files::FolderRead> read = files::FolderRead::try_open(folder);
        ASSERT_TRUE(read) << read.error().what();
        EXPECT_TRUE(new_set.read_in(*read)) << told;
        if (failed->placed == failed->files) {
          EXPECT_TRUE(new_set.in(folder)) << told;
        }
      }
      // The next write into the folder leaves the newer set whole and nothing behind.
      const Version next("next");
      ASSERT_FALSE(files::write_entries(folder, next.files, removing(kRemovals)));
      EXPECT_TRUE(next.in(folder));
      EXPECT_EQ(players_part(folder), players);
      EXPECT_TRUE(leftovers(folder).empty());
    }
    reached_the_end = false;
  }
}

TEST(WriteEntries, KillAtEveryStepLosesNothingReadersReadOneWholeSetAndTheNextWriteFinishesIt) {
  const Version old_set("old");
  const Version new_set("new");
  int finished_by_settling = 0;
  for (int n = 0;; ++n) {
    TempDir tmp;
    const fs::path folder = tmp / "out";
    lay_players_folder(tmp, folder);
    const std::map<std::string, std::string> players = players_part(folder);
    const vlk::testing::ChildResult child = vlk::testing::run_in_child([&] {
      const StepCounter counter(n, [](std::string_view) -> int {
        ::kill(::getpid(), SIGKILL);
        return 0;
      });
      (void)files::write_entries(folder, new_set.files, removing(kRemovals));
    });
    SCOPED_TRACE("kill at step " + std::to_string(n));
    if (child.exited) {
      EXPECT_TRUE(new_set.in(folder));
      EXPECT_GT(n, 5) << "the write has fewer steps than it should";
      break;
    }
    ASSERT_EQ(child.signal, SIGKILL) << child.err;
    EXPECT_EQ(players_part(folder), players);
    EXPECT_TRUE(old_set.in(folder) || new_set.in(folder) || !leftovers(folder).empty())
        << "a mixed set with nothing to finish it";
    // A reader reads one whole set and changes nothing.
    const std::map<std::string, std::string> stopped = tree(folder);
    {
      const files::Result<files::FolderRead> read = files::FolderRead::try_open(folder);
      ASSERT_TRUE(read) << read.error().what();
      const bool read_new = new_set.read_in(*read);
      EXPECT_TRUE(old_set.read_in(*read) || read_new) << "a reader read a mix";
      if (read_new && !new_set.in(folder)) ++finished_by_settling;
    }
    EXPECT_EQ(tree(folder), stopped) << "the reader changed the folder";
    // The next write finishes what is left and leaves nothing of the stopped one.
    ASSERT_FALSE(files::write_entries(folder, Version("next").files, removing(kRemovals)));
    EXPECT_TRUE(Version("next").in(folder));
    EXPECT_EQ(players_part(folder), players);
    EXPECT_TRUE(leftovers(folder).empty()) << ::testing::PrintToString(leftovers(folder));
  }
  EXPECT_GT(finished_by_settling, 0) << "no kill came after the plan was in place";
}

TEST(WriteEntries, AnotherProgramsFilesWrittenAtEveryStepStay) {
  static fs::path folder;
  static int made = 0;
  TempDir tmp;
  folder = tmp / "out";
  lay_players_folder(tmp, folder);
  made = 0;
  {
    const StepCounter counter(-1, nullptr);
    files::detail::entries_hook = [](std::string_view step) {
      vlk::testing::write_file(folder / ("other-" + std::to_string(made++) + "-" + std::string(step) + ".txt"),
                               bytes_of("written by another program"));
      vlk::testing::write_file(folder / "notes.txt", bytes_of("saved anew " + std::to_string(made)));
      return 0;
    };
    ASSERT_FALSE(files::write_entries(folder, Version("new").files, removing(kRemovals)));
  }
  EXPECT_TRUE(Version("new").in(folder));
  ASSERT_GT(made, 5);
  for (int i = 0; i < made; ++i) {
    EXPECT_EQ(vlk::testing::files_in(folder, "other-" + std::to_string(i) + "-", ".txt").size(), 1u) << i;
  }
  EXPECT_EQ(vlk::testing::read_text(folder / "notes.txt"), "saved anew " + std::to_string(made));
}

TEST(WriteEntries, TwoProgramsWritingAtOnceEachPlaceAWholeSet) {
  TempDir tmp;
  const fs::path folder = tmp / "out";
  lay_players_folder(tmp, folder);
  const Version a("first");
  const Version b("second");
  std::vector<pid_t> children;
  for (const Version* version : {&a, &b}) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int i = 0; i < 30; ++i) {
        if (files::write_entries(folder, version->files)) ::_exit(1);
      }
      ::_exit(0);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_TRUE(a.in(folder) || b.in(folder));
  EXPECT_TRUE(leftovers(folder).empty());
  EXPECT_EQ(vlk::testing::read_text(folder / "notes.txt"), "my notes");
}

// Two threads of one process take the folder's lock as two programs do: each write opens the
// folder anew.
TEST(WriteEntries, TwoThreadsWritingAtOnceEachPlaceAWholeSet) {
  TempDir tmp;
  const fs::path folder = tmp / "out";
  lay_players_folder(tmp, folder);
  const Version a("first");
  const Version b("second");
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  for (const Version* version : {&a, &b}) {
    threads.emplace_back([&, version] {
      for (int i = 0; i < 30; ++i) {
        if (files::write_entries(folder, version->files)) ++failed;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failed.load(), 0);
  EXPECT_TRUE(a.in(folder) || b.in(folder));
  EXPECT_TRUE(leftovers(folder).empty());
  EXPECT_EQ(vlk::testing::read_text(folder / "notes.txt"), "my notes");
}

TEST(WriteEntries, FullDiskAndFileSizeLimitLeaveTheOldSetByteForByte) {
  for (const vlk::testing::WriteStop stop :
       {vlk::testing::WriteStop::full_disk, vlk::testing::WriteStop::file_size_limit}) {
    SCOPED_TRACE(vlk::testing::write_stop_name(stop));
    TempDir tmp;
    const fs::path folder = tmp / "out";
    lay_players_folder(tmp, folder);
    const std::vector<std::uint8_t> big(256 * 1024, 7);
    const Version next("new");
    std::vector<files::NewFile> set = next.files;
    set.push_back({"BIG.DAT", big});
    const vlk::testing::StoppedWrite run = vlk::testing::run_with_write_stop(stop, folder, 64 * 1024, [&] {
      const std::map<std::string, std::string> laid = tree(folder);
      const std::optional<files::EntriesFailure> failed = files::write_entries(folder, set, removing(kRemovals));
      if (!failed || failed->placed != 0 || failed->error.reason() != vlk::testing::write_stop_reason(stop) ||
          failed->error.path() != folder / "BIG.DAT" || tree(folder) != laid) {
        std::fprintf(stderr, "%s\n", failed ? failed->text(folder).c_str() : "no failure");
        throw std::runtime_error("the stopped write did not leave the folder as it was");
      }
    });
    if (!run.supported) GTEST_SKIP() << "no private file system here";
    EXPECT_TRUE(run.child.exited && run.child.exit_code == 0) << run.child.err;
  }
}

}  // namespace

namespace {

// A plan found in the folder is outside input: one that another program wrote, or one copied from
// elsewhere, never leads a settling out of the folder, through a link, or to files below its top.
TEST(SettleEntries, LyingPlanStaysInsideTheFolderAndRemovesOnlyAtItsTop) {
  TempDir tmp;
  const fs::path folder = tmp / "out";
  tmp.write("outside.txt", "outside");
  tmp.write("out/deep/keep.txt", "deep");
  tmp.write("out/notes.txt", "mine");
  fs::create_symlink(tmp.path(), folder / "up");
  // The stamp of a writer that is gone: a child that has ended.
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  files::ProcessStamp dead = files::this_process();
  dead.pid = pid;
  const std::string part = ".velkor-" + dead.text() + "-1.part";
  tmp.write("out/" + part, "planted");
  // A temporary name with a slash leads out of the folder through a folder of that prefix.
  tmp.write("away.part", "away");
  fs::create_directories(folder / ".velkor-");
  const std::string away = ".velkor-/../../away.part";
  tmp.write("out/.velkor-" + dead.text() + "-2.plan", "velkor files 1\nput\t" + part + "\t../outside.txt\nput\t" +
                                                          part +
                                                          "\tup/outside.txt\nput\tnotes.txt\tAV.DAT\n"
                                                          "remove\tdeep/keep.txt\nremove\t../outside.txt\nput\t" +
                                                          part + "\tup/../outside.txt\nput\t" + away + "\ttaken.txt\n");
  const std::map<std::string, std::string> planted = tree(folder);
  {
    // A reader reads the folder's own files, never one outside it, and changes nothing.
    const files::Result<files::FolderRead> read = files::FolderRead::try_open(folder);
    ASSERT_TRUE(read) << read.error().what();
    EXPECT_EQ(vlk::testing::read_text(tmp / "outside.txt"), "outside");
    const files::Result<std::vector<std::uint8_t>> notes = read->try_read("notes.txt", 100);
    ASSERT_TRUE(notes);
    EXPECT_EQ(std::string(notes->begin(), notes->end()), "mine");
    EXPECT_FALSE(read->try_read("AV.DAT", 100)) << "a file that is no temporary file of a plan took a name";
    EXPECT_FALSE(read->try_read("taken.txt", 100)) << "a file outside the folder was read into it";
    const files::Result<std::vector<std::uint8_t>> deep = read->try_read("deep/keep.txt", 100);
    ASSERT_TRUE(deep) << "a removal below the folder's top was followed";
  }
  EXPECT_EQ(tree(folder), planted);
  EXPECT_EQ(vlk::testing::read_text(tmp / "outside.txt"), "outside");
  EXPECT_EQ(vlk::testing::read_text(folder / "deep/keep.txt"), "deep");
  EXPECT_EQ(vlk::testing::read_text(folder / "notes.txt"), "mine");
  EXPECT_FALSE(fs::exists(folder / "AV.DAT")) << "a file that is no temporary file of a plan took a name";
  EXPECT_FALSE(fs::exists(folder / "taken.txt")) << "a file outside the folder was taken into it";
  EXPECT_TRUE(fs::is_symlink(folder / "up"));
  // Nor does it keep the next write from the folder, after which it is gone.
  const Version next("new");
  ASSERT_FALSE(files::write_entries(folder, next.files));
  EXPECT_TRUE(next.in(folder));
  // The folder of that prefix is an entry of the folder's like any other, and stays.
  EXPECT_EQ(leftovers(folder), std::vector<std::string>{".velkor-"});
  EXPECT_EQ(vlk::testing::read_text(tmp / "outside.txt"), "outside");
  EXPECT_EQ(vlk::testing::read_text(tmp / "away.part"), "away") << "dropping the plan removed a file outside";
  EXPECT_EQ(vlk::testing::read_text(folder / "notes.txt"), "mine");
}

}  // namespace

namespace {

// Runs `body` in a child as the user `uid` (root's rights given up); true when it exited 0.
bool as_user(uid_t uid, const std::function<void()>& body) {
  const vlk::testing::ChildResult child = vlk::testing::run_in_child([&] {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0)
      ::_exit(3);
    body();
  });
  return child.exited && child.exit_code == 0;
}

constexpr uid_t kOtherUser = 65533;

// Another program's and another user's moves at each step of a write: nothing outside the folder
// the write opened is read or changed, and nothing of another user is removed, replaced or given
// away.
TEST(WriteEntries, MovesOfOtherProgramsAndUsersAtEveryStepTouchNothingOutsideTheOpenFolder) {
  struct Move {
    const char* name;
    void (*act)(const fs::path& root, const fs::path& folder);
  };
  const Move moves[] = {
      {"the target renamed and a link put at its name",
       [](const fs::path& root, const fs::path& folder) {
         if (fs::is_symlink(folder)) return;
         fs::rename(folder, root / "moved");
         fs::create_symlink(root / "elsewhere", folder);
       }},
      {"a sub-folder swapped for a link",
       [](const fs::path& root, const fs::path& folder) {
         if (fs::is_symlink(folder / "maps") || !fs::is_directory(folder / "maps")) return;
         fs::rename(folder / "maps", root / "maps-moved");
         fs::create_symlink(root / "elsewhere", folder / "maps");
       }},
  };
  for (const Move& move : moves) {
    for (int n = 0;; ++n) {
      SCOPED_TRACE(std::string(move.name) + " at step " + std::to_string(n));
      TempDir tmp;
      static fs::path root;
      static fs::path folder;
      static const Move* now = nullptr;
      root = tmp.path();
      folder = tmp / "out";
      now = &move;
      lay_players_folder(tmp, folder);
      // The folder a link would lead to: a save of the player's.
      tmp.write("elsewhere/SAV", "the player's save");
      tmp.write("elsewhere/CI.DAT", "its events");
      tmp.write("elsewhere/f/map.json", "its own");
      const std::map<std::string, std::string> elsewhere = tree(tmp / "elsewhere");
      bool reached = false;
      {
        const StepCounter counter(n, [](std::string_view) {
          now->act(root, folder);
          return 0;
        });
        (void)files::write_entries(folder, Version("new").files, removing({"CI.DAT", "SAV"}));
        reached = StepCounter::count > n;
      }
      // Readers and the next write go through the path as it is now; none of them reaches out.
      (void)files::FolderRead::try_open(folder);
      (void)files::FolderRead::try_open(tmp / "moved");
      (void)files::write_entries(tmp / "moved", Version("next").files, removing({"CI.DAT", "SAV"}));
      EXPECT_EQ(tree(tmp / "elsewhere"), elsewhere);
      if (!reached) break;
    }
  }
}

TEST(WriteEntries, AnotherUsersPlanInASharedFolderIsNeverFollowedAndRefusesWithOneLine) {
  if (!vlk::testing::running_as_root()) GTEST_SKIP() << "needs root";
  TempDir tmp;
  const fs::path folder = tmp / "shared";
  fs::create_directories(folder);
  ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);
  ASSERT_TRUE(as_user(vlk::testing::kOrdinaryUser, [&] {
    vlk::testing::write_file(folder / "vic.txt", bytes_of("the owner's"));
    vlk::testing::write_file(folder / "vic2.txt", bytes_of("the owner's too"));
  }));
  // The planter may not remove the owner's files: it plants the plan of a gone writer instead.
  const std::string plan = ".velkor-fedcba9876543210.plan";
  ASSERT_TRUE(as_user(kOtherUser, [&] {
    vlk::testing::write_file(folder / ".velkor-0123456789abcdef.part", bytes_of("the planter's"));
    vlk::testing::write_file(folder / plan, bytes_of("velkor files 1\nput\t.velkor-0123456789abcdef.part\tvic2.txt\n"
                                                     "remove\tvic.txt\n"));
    // And FIFOs at names a writer might use.
    for (int i = 0; i < 20; ++i)
      ::mkfifo((folder / (".velkor-" + std::to_string(i) + ".part")).c_str(), 0666);
  }));
  const std::map<std::string, std::string> planted = tree(folder);
  // The one line, which names the plan and what clears it.
  const auto one_line = [&](const std::string& text) {
    return text.find(plan) != std::string::npos && text.find("that user's next write") != std::string::npos &&
           text.find('\n') == std::string::npos &&
           text.find(folder.string()) == text.rfind(folder.string());
  };
  ASSERT_TRUE(as_user(vlk::testing::kOrdinaryUser, [&] {
    const std::optional<files::EntriesFailure> failed = files::write_entries(folder, Version("new").files);
    if (!failed || failed->refused != files::EntriesFailure::Refused::judged || !one_line(failed->text(folder)))
      ::_exit(4);
    const files::Result<files::FolderRead> read = files::FolderRead::try_open(folder);
    if (read || !one_line(read.error().what())) ::_exit(5);
  }));
  EXPECT_EQ(tree(folder), planted) << "another user's plan was followed or removed";
  // Root keeps to the same: the plan is neither root's nor the folder owner's.
  const std::optional<files::EntriesFailure> failed = files::write_entries(folder, Version("new").files);
  ASSERT_TRUE(failed);
  EXPECT_TRUE(one_line(failed->text(folder))) << failed->text(folder);
  EXPECT_FALSE(files::FolderRead::try_open(folder));
  EXPECT_EQ(tree(folder), planted);
  EXPECT_EQ(stat_of(folder / "vic2.txt").owner, vlk::testing::kOrdinaryUser);
}

TEST(WriteEntries, HardLinkAtAFolderItWouldMakeIsRefusedAndGivesNothingAway) {
  if (!vlk::testing::running_as_root()) GTEST_SKIP() << "needs root";
  TempDir tmp;
  const fs::path folder = tmp / "out";
  tmp.write("secret", "root's");
  ASSERT_EQ(::chmod((tmp / "secret").c_str(), 0600), 0);
  fs::create_directories(folder);
  vlk::testing::give_to_ordinary_user(folder);
  fs::create_hard_link(tmp / "secret", folder / "maps");
  const std::optional<files::EntriesFailure> failed = files::write_entries(folder, Version("new").files);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->placed, 0u);
  EXPECT_EQ(stat_of(tmp / "secret").owner, 0u);
  EXPECT_EQ(stat_of(tmp / "secret").mode & 0777, 0600u);
}

// A second writer finds the folder held by one stopped between its first file and its renames:
// it says so, waits at most its bound and is refused; once the first goes on, the second's next
// write acts on what the first left.
TEST(WriteEntries, StoppedWriterKeepsTheSecondWaitingOnlyToItsBound) {
  TempDir tmp;
  const fs::path folder = tmp / "out";
  lay_players_folder(tmp, folder);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    files::detail::entries_hook = files::detail::stop_before_first_place;
    ::_exit(files::write_entries(folder, Version("first").files) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFSTOPPED(status));
  files::EntriesOptions options;
  options.wait = std::chrono::milliseconds(300);
  const std::optional<files::EntriesFailure> failed = files::write_entries(folder, Version("second").files, options);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->refused, files::EntriesFailure::Refused::busy);
  EXPECT_EQ(failed->text(folder), "another program is writing into it; nothing was written");
  // A reader waits as long, is told the same and changes nothing.
  files::ReadOptions read_options;
  read_options.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  const files::Result<files::FolderRead> read = files::FolderRead::try_open(folder, read_options);
  ASSERT_FALSE(read);
  EXPECT_EQ(std::string(read.error().what()), folder.string() + ": another program is writing into it; nothing was read");
  EXPECT_EQ(read.error().code(), EWOULDBLOCK);
  ::kill(child, SIGCONT);
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(Version("first").in(folder));
  EXPECT_FALSE(files::write_entries(folder, Version("second").files));
  EXPECT_TRUE(Version("second").in(folder));
  EXPECT_TRUE(leftovers(folder).empty());
}

// A kill at every step, then a reader of a folder it may not write: it reads a whole set or
// refuses with one line, never a mix without a word; then the next write succeeds.
TEST(FolderRead, ReaderOfAReadOnlyFolderAfterAKillReadsAWholeSetAndChangesNothing) {
  const Version old_set("old");
  const Version new_set("new");
  int mixed = 0;
  for (int n = 0;; ++n) {
    TempDir tmp;
    const fs::path folder = tmp / "out";
    lay_players_folder(tmp, folder);
    vlk::testing::give_to_ordinary_user(tmp.path());
    const vlk::testing::ChildResult child = vlk::testing::run_in_child([&] {
      const StepCounter counter(n, [](std::string_view) -> int {
        ::kill(::getpid(), SIGKILL);
        return 0;
      });
      (void)files::write_entries(folder, new_set.files, removing(kRemovals));
    });
    SCOPED_TRACE("kill at step " + std::to_string(n));
    if (child.exited) break;
    const bool whole = old_set.in(folder) || new_set.in(folder);
    if (!whole) ++mixed;
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    const std::map<std::string, std::string> stopped = tree(folder);
    vlk::testing::as_ordinary_user([&] {
      const files::Result<files::FolderRead> read = files::FolderRead::try_open(folder);
      ASSERT_TRUE(read) << read.error().what();
      EXPECT_TRUE(old_set.read_in(*read) || new_set.read_in(*read)) << "a reader read a mix";
    });
    EXPECT_EQ(tree(folder), stopped);
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    ASSERT_FALSE(files::write_entries(folder, Version("next").files, removing(kRemovals)));
    EXPECT_TRUE(Version("next").in(folder));
    EXPECT_TRUE(leftovers(folder).empty());
  }
  EXPECT_GT(mixed, 0) << "no kill left a mixed set for the reader";
}

TEST(WriteEntries, AppendOnlyFolderIsRefusedBeforeAnythingIsWritten) {
  TempDir tmp;
  const fs::path folder = tmp / "out";
  lay_players_folder(tmp, folder);
  const std::string chattr = "chattr +a " + folder.string() + " 2>/dev/null";
  if (std::system(chattr.c_str()) != 0) GTEST_SKIP() << "no chattr on this file system";
  const std::map<std::string, std::string> laid = tree(folder);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::optional<files::EntriesFailure> failed = files::write_entries(folder, Version("new").files);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->text(folder),
              "cannot write into it: an immutable or append-only folder; no write can change it until that mark is "
              "taken away (chattr -i -a); nothing was changed");
    EXPECT_EQ(tree(folder), laid) << "hidden files were left";
  }
  EXPECT_EQ(std::system(("chattr -a " + folder.string()).c_str()), 0);
}

// Every entry below the folder with its kind, permission bits, owner and bytes: what a reader
// must leave as it found it.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> out = tree(folder);
  for (auto& [path, what] : out) {
    struct stat info {};
    if (::lstat((folder / path).c_str(), &info) == 0)
      what = std::to_string(info.st_mode) + " " + std::to_string(info.st_uid) + " " + what;
  }
  out["."] = std::to_string(stat_of(folder).mode) + " " + std::to_string(stat_of(folder).owner);
  return out;
}

// A reader of each state a folder can be left in, on a folder it may write and on one it may not:
// it reads the old set whole, or refuses with one line that names the plan, and changes nothing.
TEST(FolderRead, EachStateIsReadWholeOrRefusedWithOneLineAndNothingChanges) {
  struct Case {
    const char* name;
    void (*leave)(const TempDir& tmp, const fs::path& folder);
    bool refused;
    const char* line;  // what the refusal says
  };
  const Case cases[] = {
      {"clean", [](const TempDir&, const fs::path&) {}, false, ""},
      {"stopped before its plan",
       [](const TempDir& tmp, const fs::path& folder) {
         tmp.write(folder / ".velkor-00000000000000aa.part", "new AV.DAT");
         tmp.write(folder / ".velkor-00000000000000bb.part", "new MB.DAT");
       },
       false, ""},
      {"an empty file at a plan's name",
       [](const TempDir& tmp, const fs::path& folder) { tmp.write(folder / ".velkor-00000000000000cc.plan", ""); },
       false, ""},
      {"a plan over its size",
       [](const TempDir& tmp, const fs::path& folder) {
         tmp.write(folder / ".velkor-00000000000000aa.part", "new AV.DAT");
         tmp.write(folder / ".velkor-00000000000000dd.plan",
                   "velkor files 1\nput\t.velkor-00000000000000aa.part\tAV.DAT\n" + std::string(1 << 20, '#') + "\n");
       },
       true, "the plan .velkor-00000000000000dd.plan of a write that was stopped"},
      {"another user's plan",
       [](const TempDir& tmp, const fs::path& folder) {
         tmp.write(folder / ".velkor-00000000000000aa.part", "planted");
         tmp.write(folder / ".velkor-00000000000000ee.plan",
                   "velkor files 1\nput\t.velkor-00000000000000aa.part\tAV.DAT\n");
         ASSERT_EQ(::lchown((folder / ".velkor-00000000000000aa.part").c_str(), kOtherUser, kOtherUser), 0);
         ASSERT_EQ(::lchown((folder / ".velkor-00000000000000ee.plan").c_str(), kOtherUser, kOtherUser), 0);
       },
       true, ".velkor-00000000000000ee.plan is the plan of a write by another user (uid 65533)"},
  };
  if (!vlk::testing::running_as_root()) GTEST_SKIP() << "needs root to read as another user";
  const Version old_set("old");
  for (const Case& c : cases) {
    for (const bool read_only : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (read_only ? ", read-only" : ", writable"));
      TempDir tmp;
      const fs::path folder = tmp / "out";
      lay_players_folder(tmp, folder);
      if (read_only) {
        vlk::testing::give_to_ordinary_user(tmp.path());
        // The folder stays root's, so that the ordinary user may read but not write it.
        for (const auto& [path, what] : tree(folder)) ASSERT_EQ(::lchown((folder / path).c_str(), 0, 0), 0);
        ASSERT_EQ(::lchown(folder.c_str(), 0, 0), 0);
      }
      c.leave(tmp, folder);
      if (read_only) {
        ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
      }
      const std::map<std::string, std::string> before = snapshot(folder);
      const auto read = [&] {
        const files::Result<files::FolderRead> opened = files::FolderRead::try_open(folder);
        if (c.refused) {
          ASSERT_FALSE(opened);
          const std::string text = opened.error().what();
          EXPECT_EQ(text.find(folder.string() + ": "), 0u) << text;
          EXPECT_NE(text.find(c.line), std::string::npos) << text;
          EXPECT_EQ(text.find('\n'), std::string::npos) << text;
          EXPECT_NE(text.find("next write into the folder"), std::string::npos) << "no word of what clears it: " << text;
          return;
        }
        ASSERT_TRUE(opened) << opened.error().what();
        EXPECT_TRUE(old_set.read_in(*opened));
        for (const files::Entry& entry : opened->entries())
          EXPECT_FALSE(files::is_entries_leftover(entry.name)) << entry.name;
      };
      if (read_only) {
        vlk::testing::as_ordinary_user(read);
      } else {
        read();
      }
      EXPECT_EQ(snapshot(folder), before) << "the reader changed the folder";
    }
  }
}

// A reader slowed between its files while another program writes the other version again and
// again: it holds the folder for all of its read, so it never reads half of each.
TEST(FolderRead, ReaderSlowedBetweenItsFilesBesideAWriterNeverReadsAMix) {
  TempDir tmp;
  const fs::path folder = tmp / "out";
  const Version a("a");
  const Version b("b");
  ASSERT_FALSE(files::write_entries(folder, a.files));
  std::atomic<bool> done{false};
  std::atomic<int> writes{0};
  std::thread writer([&] {
    while (!done) {
      (void)files::write_entries(folder, (writes % 2 == 0 ? b : a).files);
      ++writes;
    }
  });
  int mixed = 0;
  for (int round = 0; round < 40; ++round) {
    const files::FolderRead read = files::FolderRead::open(folder);
    std::vector<std::vector<std::uint8_t>> got;
    for (const files::NewFile& file : a.files) {
      got.push_back(*read.try_read(file.path, 1024));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (got != a.contents && got != b.contents) ++mixed;
  }
  done = true;
  writer.join();
  EXPECT_EQ(mixed, 0);
  EXPECT_GT(writes.load(), 0) << "the writer never wrote between the reads";
}

// A file that another program, which takes no lock, puts under one of the write's free names
// after the write looked stays, and the write says so; the readers read that file.
TEST(WriteEntries, FileAnotherProgramPutsUnderAFreeNameAfterTheLookStays) {
  for (const int at : {0, 1}) {
    SCOPED_TRACE("before place " + std::to_string(at));
    TempDir tmp;
    const fs::path folder = tmp / "out";
    fs::create_directories(folder);
    static fs::path target;
    static int place_at = 0;
    static int places = 0;
    target = folder / (at == 0 ? "AV.DAT" : "MB.DAT");
    place_at = at;
    places = 0;
    std::optional<files::EntriesFailure> failed;
    {
      const StepCounter counter(-1, nullptr);
      files::detail::entries_hook = [](std::string_view step) {
        if (step == "place" && places++ == place_at) vlk::testing::write_file(target, bytes_of("another program's"));
        return 0;
      };
      failed = files::write_entries(folder, Version("new").files);
    }
    ASSERT_TRUE(failed);
    EXPECT_NE(failed->text(folder).find("another program put a file under this name during the write; it stays"),
              std::string::npos)
        << failed->text(folder);
    EXPECT_EQ(vlk::testing::read_text(target), "another program's");
    EXPECT_EQ(failed->placed, static_cast<std::size_t>(at));
    const files::FolderRead read = files::FolderRead::open(folder);
    const files::Result<std::vector<std::uint8_t>> there = read.try_read(target.filename().string(), 100);
    ASSERT_TRUE(there);
    EXPECT_EQ(std::string(there->begin(), there->end()), "another program's");
  }
}

// A write of one file that also removes names: at every kill the readers read either the old
// names with the old file or the new file without them, never the new file beside them.
TEST(WriteEntries, OneFileWriteKilledAtEveryStepMakesItsRemovalsWithItsFile) {
  for (int n = 0;; ++n) {
    SCOPED_TRACE("kill at step " + std::to_string(n));
    TempDir tmp;
    const fs::path folder = tmp / "out";
    tmp.write(folder / "AV.DAT", "old");
    tmp.write(folder / "CI.DAT", "events");
    const std::vector<std::uint8_t> bytes = bytes_of("new");
    const std::vector<files::NewFile> one = {{"AV.DAT", bytes}};
    const vlk::testing::ChildResult child = vlk::testing::run_in_child([&] {
      const StepCounter counter(n, [](std::string_view) -> int {
        ::kill(::getpid(), SIGKILL);
        return 0;
      });
      (void)files::write_entries(folder, one, removing({"CI.DAT"}));
    });
    const files::FolderRead read = files::FolderRead::open(folder);
    const files::Result<std::vector<std::uint8_t>> av = read.try_read("AV.DAT", 100);
    ASSERT_TRUE(av);
    const bool events = static_cast<bool>(read.try_look("CI.DAT")) && read.try_look("CI.DAT")->kind == files::Kind::regular;
    EXPECT_EQ(std::string(av->begin(), av->end()) == "new", !events) << "the new file beside the old names";
    if (child.exited) break;
  }
}

// A target that is missing, beside an old folder that an earlier release's writer moved aside
// before it was killed: this user's goes back and takes the write; another user's is left alone.
TEST(WriteEntries, MissingTargetTakesBackOnlyThisUsersFolderMovedAside) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  for (const bool mine : {true, false}) {
    if (!mine && !vlk::testing::running_as_root()) continue;
    SCOPED_TRACE(mine ? "this user's" : "another user's");
    TempDir tmp;
    const fs::path aside = tmp / (".out.old-" + std::to_string(pid) + "-0");
    tmp.write(aside / "notes.txt", "the only whole copy");
    if (!mine) {
      ASSERT_EQ(::lchown(aside.c_str(), kOtherUser, kOtherUser), 0);
    }
    ASSERT_FALSE(files::write_entries(tmp / "out", Version("new").files));
    EXPECT_TRUE(Version("new").in(tmp / "out"));
    EXPECT_EQ(fs::exists(tmp / "out/notes.txt"), mine);
    EXPECT_EQ(fs::exists(aside), !mine);
  }
}

// The check after a write reads the folder the write went into, through its open folder, even
// when its path names another folder by then.
TEST(WriteEntries, CheckReadsTheFolderItWroteWhenItsPathWasMovedMeanwhile) {
  TempDir tmp;
  static fs::path root;
  root = tmp.path();
  const fs::path folder = tmp / "out";
  fs::create_directories(folder);
  tmp.write("save/SAV", "the player's save");
  files::EntriesOptions options;
  bool read_the_write = false;
  bool read_the_save = false;
  options.check = [&](const files::Result<files::FolderRead>& read) {
    ASSERT_TRUE(read) << read.error().what();
    read_the_write = Version("new").read_in(*read);
    read_the_save = static_cast<bool>(read->try_read("SAV", 100));
  };
  {
    const StepCounter counter(-1, nullptr);
    static int places = 0;
    places = 0;
    files::detail::entries_hook = [](std::string_view step) {
      if (step == "place" && ++places == 3) {
        fs::rename(root / "out", root / "moved");
        fs::rename(root / "save", root / "out");
      }
      return 0;
    };
    ASSERT_FALSE(files::write_entries(folder, Version("new").files, options));
  }
  EXPECT_TRUE(read_the_write);
  EXPECT_FALSE(read_the_save);
  EXPECT_TRUE(Version("new").in(tmp / "moved"));
}

// Root, reading and writing a user's folder in which that user planted a plan that would put its
// bytes over files in sub-folders it may not write (one of root's, one of another user's): the
// reader changes nothing, and the writer, whose plan it is not, refuses.
TEST(WriteEntries, RootNeverFollowsAUsersPlanIntoFoldersThatUserMayNotWrite) {
  if (!vlk::testing::running_as_root()) GTEST_SKIP() << "needs root";
  TempDir tmp;
  const fs::path folder = tmp / "out";
  tmp.write(folder / "roots/kept.txt", "root's");
  tmp.write(folder / "others/kept.txt", "another user's");
  ASSERT_EQ(::lchown(folder.c_str(), vlk::testing::kOrdinaryUser, vlk::testing::kOrdinaryGroup), 0);
  ASSERT_EQ(::lchown((folder / "others").c_str(), kOtherUser, kOtherUser), 0);
  ASSERT_EQ(::lchown((folder / "others/kept.txt").c_str(), kOtherUser, kOtherUser), 0);
  ASSERT_TRUE(as_user(vlk::testing::kOrdinaryUser, [&] {
    vlk::testing::write_file(folder / ".velkor-00000000000000aa.part", bytes_of("the planter's"));
    vlk::testing::write_file(folder / ".velkor-00000000000000bb.part", bytes_of("the planter's"));
    vlk::testing::write_file(folder / ".velkor-00000000000000cc.plan",
                             bytes_of("velkor files 1\nput\t.velkor-00000000000000aa.part\troots/kept.txt\n"
                                      "put\t.velkor-00000000000000bb.part\tothers/kept.txt\n"));
  }));
  const std::map<std::string, std::string> planted = snapshot(folder);
  { const files::Result<files::FolderRead> read = files::FolderRead::try_open(folder); }
  EXPECT_EQ(snapshot(folder), planted);
  const std::optional<files::EntriesFailure> failed = files::write_entries(folder, Version("new").files);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->refused, files::EntriesFailure::Refused::judged);
  EXPECT_EQ(snapshot(folder), planted);
  EXPECT_EQ(vlk::testing::read_text(folder / "roots/kept.txt"), "root's");
  EXPECT_EQ(vlk::testing::read_text(folder / "others/kept.txt"), "another user's");
}

}  // namespace
