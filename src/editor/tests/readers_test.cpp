// The readers of map and save folders (the set reader, the folder check, the DOSBox copy's source)
// over every state a writer can leave a folder in, writable and read-only: each reads the old set
// or the new one whole, or refuses with one line, and none changes anything in the folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <vlk/core/files.hpp>
#include <vlk/core/format.hpp>
#include <vlk/editor/document.hpp>
#include <vlk/editor/export.hpp>
#include <vlk/editor/validate.hpp>
#include <vlk/formats/error.hpp>
#include <vlk/save/folder_write.hpp>
#include <vlk/save/save_set.hpp>
#include <vlk/testing/as_user.hpp>
#include <vlk/testing/support.hpp>

#include "editor_kit.hpp"
#include "files/internal.hpp"

namespace vlk::editor {
namespace {

namespace fs = std::filesystem;
using testkit::game_tables;

constexpr uid_t kOtherUser = 65533;

// Every entry below `root` with its kind, mode, size and bytes (a link's target), so that any
// change a reader made shows.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    struct stat info {};
    if (::lstat(it->path().c_str(), &info) != 0) continue;
    std::string value = fmt::format("{:o} {} {}:", info.st_mode, info.st_size, info.st_uid);
    if (S_ISREG(info.st_mode)) value += testing::read_text(it->path());
    if (S_ISLNK(info.st_mode)) value += fs::read_symlink(it->path()).string();
    out[fs::relative(it->path(), root).string()] = value;
  }
  return out;
}

// The two maps of the cases, told apart by their files' hash.
struct Maps {
  save::SaveSet old_set = Document::create_blank(game_tables(), 1, "OLD")->written_set();
  save::SaveSet new_set = Document::create_blank(game_tables(), 2, "NEW")->written_set();
  std::string old_hash = Document::files_hash(old_set);
  std::string new_hash = Document::files_hash(new_set);
};
const Maps& maps() {
  static const Maps instance;
  return instance;
}

// Runs `body` in a child as `uid` (root's rights given up); true when it exited 0.
bool as_user(uid_t uid, const std::function<void()>& body) {
  const testing::ChildResult child = testing::run_in_child([&] {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0)
      ::_exit(3);
    body();
  });
  return child.exited && child.exit_code == 0;
}

bool write_map(const save::SaveSet& set, const fs::path& folder) {
  save::IoReport report;
  return save::write_into_folder(set, folder, save::WriteKind::map_folder, report);
}

// A write of the new map killed at its `step`-th step; false once the write ran to its end.
bool kill_new_write_at(const fs::path& folder, int step) {
  static int at = 0;
  static int seen = 0;
  at = step;
  const testing::ChildResult child = testing::run_in_child([&] {
    seen = 0;
    files::detail::entries_hook = [](std::string_view) {
      if (seen++ == at) ::kill(::getpid(), SIGKILL);
      return 0;
    };
    (void)write_map(maps().new_set, folder);
  });
  EXPECT_TRUE(child.exited || child.signal == SIGKILL) << child.err;
  return !child.exited;
}

// What a reader made of the folder: the hash of the set it read (or the copy made of it), or its
// refusal.
struct Outcome {
  std::optional<std::string> hash;  // none: whole, but the reader tells no hash (the folder check)
  bool refused = false;
  std::string line;
};

struct Reader {
  const char* name;
  std::function<Outcome(const fs::path& folder, const fs::path& scratch)> read;
};

const std::vector<Reader>& readers() {
  static const std::vector<Reader> all = {
      {"the set reader",
       [](const fs::path& folder, const fs::path&) {
         Outcome out;
         try {
           save::IoReport report;
           out.hash = Document::files_hash(save::SaveSet::read(folder, save::SetKind::map, report));
           if (!report.ok()) {
             out.refused = true;
             out.line = report.summary();
           }
         } catch (const std::exception& e) {
           out.refused = true;
           out.line = e.what();
         }
         return out;
       }},
      {"the folder check",
       [](const fs::path& folder, const fs::path&) {
         Outcome out;
         const std::vector<Finding> findings = validate_folder(folder);
         if (count_severity(findings, Severity::error) > 0) {
           out.refused = true;
           out.line = findings.front().message;
           EXPECT_EQ(findings.size(), 1u) << "a refusal is one finding, not a list of a mix";
         }
         return out;
       }},
      {"the DOSBox copy's source",
       [](const fs::path& folder, const fs::path& scratch) {
         Outcome out;
         fs::create_directories(scratch / "c" / "KALOMBRA" / "T6");
         const ExportResult result = copy_to_dosbox(folder, scratch / "c", 1, true, std::chrono::milliseconds(0));
         if (result.ok) {
           out.hash = result.files_hash;
         } else {
           out.refused = true;
           out.line = result.message;
         }
         return out;
       }},
  };
  return all;
}

// The folder's states other than a kill at a step: what is laid beside the old set.
struct Planted {
  const char* name;
  bool needs_root;
  void (*lay)(const fs::path& folder);
};

const Planted kPlanted[] = {
    {"clean", false, [](const fs::path&) {}},
    {"an unreadable plan (larger than a plan may be)", false,
     [](const fs::path& folder) {
       testing::write_file(folder / ".velkor-0123456789abcdef.plan", std::vector<std::uint8_t>((1u << 20) + 1, 'x'));
     }},
    {"another user's plan", true,
     [](const fs::path& folder) {
       ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
       ASSERT_TRUE(as_user(kOtherUser, [&] {
         const std::string part = ".velkor-0123456789abcdef.part";
         testing::write_file(folder / part, std::vector<std::uint8_t>(7168, 1));
         const std::string plan = "velkor files 1\nput\t" + part + "\tAV.DAT\n";
         testing::write_file(folder / ".velkor-fedcba9876543210.plan", {plan.begin(), plan.end()});
       }));
       ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
     }},
    {"an empty file at a plan's name", false,
     [](const fs::path& folder) { testing::write_file(folder / ".velkor-fedcba9876543210.plan", {}); }},
};

// Checks every reader over the folder as it is, as this user and (as root) as the folder's owner
// on a read-only folder; `may_refuse` tells whether a one-line refusal is a right answer.
void check_readers(const fs::path& root, const fs::path& folder, const std::string& state, bool may_refuse,
                   bool read_only) {
  for (const Reader& reader : readers()) {
    SCOPED_TRACE(std::string(reader.name) + " over " + state + (read_only ? ", read-only" : ", writable"));
    const std::map<std::string, std::string> before = snapshot(folder);
    const auto run = [&] {
      const fs::path scratch = root / "scratch";
      const Outcome out = reader.read(folder, scratch);
      if (out.refused) {
        EXPECT_TRUE(may_refuse) << out.line;
        EXPECT_EQ(out.line.find('\n'), std::string::npos) << out.line;
        EXPECT_EQ(out.line.find(folder.string()), out.line.rfind(folder.string())) << "the folder named twice";
      } else if (out.hash) {
        EXPECT_TRUE(*out.hash == maps().old_hash || *out.hash == maps().new_hash) << "a mix was read";
      }
      std::error_code ec;
      fs::remove_all(scratch, ec);
    };
    if (read_only) {
      ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
      testing::as_ordinary_user(run);
      ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    } else {
      run();
    }
    EXPECT_EQ(snapshot(folder), before) << "the reader changed the folder";
  }
}

TEST(Readers, EveryStateOfAFolderReadsAsOneWholeSetOrOneLineAndStaysAsItWas) {
  for (const bool read_only : {false, true}) {
    for (const Planted& planted : kPlanted) {
      if (planted.needs_root && !testing::running_as_root()) continue;
      testing::TempDir tmp;
      const fs::path folder = tmp / "MAP01";
      ASSERT_TRUE(write_map(maps().old_set, folder));
      if (read_only) testing::give_to_ordinary_user(tmp.path());
      planted.lay(folder);
      const bool clean = std::string_view(planted.name) == "clean";
      check_readers(tmp.path(), folder, planted.name, !clean, read_only);
    }
    // A write killed at each of its steps, before its plan and after it.
    int killed = 0;
    for (int step = 0;; ++step) {
      testing::TempDir tmp;
      const fs::path folder = tmp / "MAP01";
      ASSERT_TRUE(write_map(maps().old_set, folder));
      if (!kill_new_write_at(folder, step)) break;
      ++killed;
      if (read_only) testing::give_to_ordinary_user(tmp.path());
      check_readers(tmp.path(), folder, "a write killed at step " + std::to_string(step), false, read_only);
    }
    EXPECT_GT(killed, 10) << "the write has fewer steps than it should";
  }
}

// A writer stopped while it holds the folder (before its first file takes its name): the set
// reader waits for it to its bound and then refuses with the one line, changing nothing.
TEST(Readers, LiveWriterKeepsTheSetReaderWaitingAndRefusedWithOneLine) {
  testing::TempDir tmp;
  const fs::path folder = tmp / "MAP01";
  ASSERT_TRUE(write_map(maps().old_set, folder));
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    files::detail::entries_hook = files::detail::stop_before_first_place;
    ::_exit(write_map(maps().new_set, folder) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFSTOPPED(status));
  const std::map<std::string, std::string> before = snapshot(folder);
  save::IoReport report;
  try {
    (void)save::SaveSet::read(folder, save::SetKind::map, report);
    ADD_FAILURE() << "read past a live writer";
  } catch (const formats::FormatError& e) {
    EXPECT_EQ(std::string(e.what()), folder.string() + ": another program is writing into it; nothing was read");
  }
  EXPECT_EQ(snapshot(folder), before);
  ::kill(child, SIGCONT);
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(Document::files_hash(save::SaveSet::read(folder, save::SetKind::map, report)), maps().new_hash);
}

// A reader slowed between its files while another process writes the two maps by turns: the
// reader holds the folder for all of its read, so it never reads a mix.
TEST(Readers, SlowedReaderBesideAWriterNeverReadsAMix) {
  testing::TempDir tmp;
  const fs::path folder = tmp / "MAP01";
  ASSERT_TRUE(write_map(maps().old_set, folder));
  // By turns: the reader takes the folder and tells the writer to go, which then writes while the
  // reader holds it (and so waits for it) and tells when it is done; each word is waited for
  // within the hang guard.
  int go[2] = {-1, -1};
  int done[2] = {-1, -1};
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(done), 0);
  std::fflush(nullptr);
  const pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    char word = 0;
    for (int round = 0; ::read(go[0], &word, 1) == 1; ++round) {
      (void)write_map(round % 2 == 0 ? maps().new_set : maps().old_set, folder);
      if (::write(done[1], "w", 1) != 1) break;
    }
    ::_exit(0);
  }
  ::close(go[0]);
  ::close(done[1]);
  // The writer ends with the test, also when a check ends it early.
  struct EndWriter {
    pid_t pid;
    int go;
    int done;
    ~EndWriter() {
      ::close(go);
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      ::close(done);
    }
  } const end_writer{writer, go[1], done[0]};
  int mixed = 0;
  std::map<std::string, int> seen;
  for (int round = 0; round < 40; ++round) {
    std::optional<files::FolderRead> read(files::FolderRead::open(folder));
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    // The first file now, the rest once the writer has had time to reach the lock.
    const files::Result<std::vector<std::uint8_t>> first = read->try_read("MB.DAT", 1 << 20);
    ASSERT_TRUE(first);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    save::IoReport report;
    const std::string hash = Document::files_hash(save::SaveSet::read(*read, save::SetKind::map, report));
    const files::Result<std::vector<std::uint8_t>> again = read->try_read("MB.DAT", 1 << 20);
    if ((hash != maps().old_hash && hash != maps().new_hash) || !again || *again != *first) ++mixed;
    ++seen[hash];
    read.reset();
    pollfd wait_for{done[0], POLLIN, 0};
    ASSERT_EQ(::poll(&wait_for, 1, 20000), 1) << "the writer wrote nothing within the hang guard";
    char word = 0;
    ASSERT_EQ(::read(done[0], &word, 1), 1);
  }
  EXPECT_EQ(mixed, 0);
  EXPECT_EQ(seen.size(), 2u) << "the writer never wrote between the reads";
}

// A user's plan that puts files into a sub-folder that user may not write: root's reader reads
// it without following it anywhere, root's writer refuses it, and nothing there changes.
TEST(Readers, RootOverAUsersPlanIntoAFolderThatUserMayNotWriteChangesNothingThere) {
  if (!testing::running_as_root()) GTEST_SKIP() << "needs root";
  testing::TempDir tmp;
  const fs::path folder = tmp / "MAP01";
  ASSERT_TRUE(write_map(maps().old_set, folder));
  tmp.write("MAP01/sub/AV.DAT", "root's own");
  ASSERT_EQ(::chmod((folder / "sub").c_str(), 0755), 0);
  ASSERT_EQ(::chown(folder.c_str(), testing::kOrdinaryUser, testing::kOrdinaryGroup), 0);
  ASSERT_TRUE(as_user(testing::kOrdinaryUser, [&] {
    const std::string part = ".velkor-0123456789abcdef.part";
    testing::write_file(folder / part, std::vector<std::uint8_t>(7168, 1));
    const std::string plan = "velkor files 1\nput\t" + part + "\tsub/AV.DAT\nremove\tsub/AV.DAT\n";
    testing::write_file(folder / ".velkor-fedcba9876543210.plan", {plan.begin(), plan.end()});
  }));
  const std::map<std::string, std::string> sub = snapshot(folder / "sub");
  save::IoReport report;
  try {
    (void)save::SaveSet::read(folder, save::SetKind::map, report);
  } catch (const formats::FormatError& e) {
    EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
  }
  (void)validate_folder(folder);
  (void)write_map(maps().new_set, folder);
  EXPECT_EQ(snapshot(folder / "sub"), sub);
}

// The export's check after its write looks at the folder the write went into: with the target
// moved away and the player's save put at its name during the write, it checks what it wrote,
// and the save stays as it was.
TEST(Readers, ExportChecksWhatItWroteWhenTheTargetIsMovedDuringTheWrite) {
  static fs::path root;
  testing::TempDir tmp;
  root = tmp.path();
  tmp.write("players/SAV", "the player's save");
  const std::map<std::string, std::string> players = snapshot(tmp / "players");
  const std::unique_ptr<Document> doc = Document::create_blank(game_tables(), 1, "MOVED");
  files::detail::entries_hook = [](std::string_view step) {
    static bool moved = false;
    if (step == "place" && !moved) {
      moved = true;
      fs::rename(root / "MAP01", root / "moved");
      fs::rename(root / "players", root / "MAP01");
    }
    return 0;
  };
  const ExportResult result = export_map(*doc, tmp / "MAP01", ExportOptions{});
  files::detail::entries_hook = nullptr;
  EXPECT_TRUE(result.ok) << result.message;
  EXPECT_EQ(count_severity(validate_folder(tmp / "moved"), Severity::error), 0u);
  EXPECT_EQ(snapshot(tmp / "MAP01"), players) << "the player's save was written or removed";
}

}  // namespace
}  // namespace vlk::editor
