// The game's writers against what stops or blocks a write: a file-size limit (its signal left as
// the program leaves it), a small file system that fills up, and a FIFO, a link or a folder (a
// file, for a folder target) in the target's place. A stopped write leaves the old target byte
// for byte and nothing beside it, and says why; what lies in the target's place is refused
// without waiting on it, or replaced where the writer replaces it, never written through.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include <vlk/app/app_fixtures.hpp>
#include <vlk/app/replay/replay_file.hpp>
#include <vlk/app/user_data.hpp>
#include <vlk/app/user_lock.hpp>
#include <vlk/mods/hash_cache.hpp>
#include <vlk/testing/support.hpp>

#include "game_kit.hpp"

namespace vlk::app {
namespace {

namespace fs = std::filesystem;
using game_kit::GameDriver;
using testing::WriteStop;

// Every entry below `path` (and `path` itself) with its kind and its bytes or link text, never
// following a link: equal texts mean a tree kept byte for byte.
std::string tree(const fs::path& path) {
  std::map<std::string, std::string> lines;
  const auto describe = [&](const fs::path& p, const std::string& rel) {
    const fs::file_status status = fs::symlink_status(p);
    switch (status.type()) {
      case fs::file_type::regular: lines[rel] = "file " + testing::read_text(p); break;
      case fs::file_type::directory: lines[rel] = "folder"; break;
      case fs::file_type::symlink: lines[rel] = "link " + fs::read_symlink(p).string(); break;
      case fs::file_type::not_found: lines[rel] = "missing"; break;
      default: lines[rel] = "special"; break;
    }
  };
  describe(path, ".");
  if (fs::symlink_status(path).type() == fs::file_type::directory) {
    for (const auto& entry : fs::recursive_directory_iterator(path)) {
      describe(entry.path(), fs::relative(entry.path(), path).string());
    }
  }
  std::string out;
  for (const auto& [rel, what] : lines) out += rel + ": " + what + "\n";
  return out;
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::uint64_t largest_file(const fs::path& path) {
  if (fs::is_regular_file(fs::symlink_status(path))) return fs::file_size(path);
  std::uint64_t largest = 0;
  for (const auto& entry : fs::recursive_directory_iterator(path)) {
    if (entry.is_regular_file()) largest = std::max<std::uint64_t>(largest, entry.file_size());
  }
  return largest;
}

// The bytes of whole pages that the files below `path` take.
std::uint64_t pages_of(const fs::path& path) {
  const auto pages = [](std::uint64_t size) { return (size + 4095) / 4096 * 4096; };
  if (fs::is_regular_file(fs::symlink_status(path))) return pages(fs::file_size(path));
  std::uint64_t total = 0;
  for (const auto& entry : fs::recursive_directory_iterator(path)) {
    if (entry.is_regular_file()) total += pages(entry.file_size());
  }
  return total;
}

void check(bool ok, const std::string& what) {
  if (ok) return;
  std::fprintf(stderr, "%s\n", what.c_str());
  throw std::runtime_error(what);
}

// What a writer makes of something in its target's place.
enum class Cell {
  refused,       // it stays as it was and the writer says why
  replaced,      // the new target takes its place; a link's target is not touched
  kept_aside,    // it is kept under a back-up name and the new target takes its place
  through_link,  // a link is followed: the file it names is replaced, the link stays
  passed_over,   // it stays as it was, and the write goes into another place it may take
};

struct Row {
  const char* name;
  fs::path target;
  bool folder;  // the target is a folder (a slot, a replay), not a file
  // Makes the old target (a whole one of the writer's kind).
  std::function<void()> make_old;
  // Runs the writer in the child; the text says what it said (empty when it succeeded).
  std::function<std::string()> write;
  Cell fifo, link, other;
  std::string refusal;                  // the reason a refusal of a folder target gives
  std::uint64_t limit = 0;              // the file-size limit (0: half the old target's largest file)
  bool stops_fail = true;               // the lock holds without its id and is not stopped
};

TEST(GameWriters, StoppedOrBlockedWriteKeepsTheOldTargetAndSaysWhy) {
  GameDriver g;
  ASSERT_TRUE(g.started);
  const UserDirs dirs = g.d.kit().config().dirs;
  const testing::TempDir elsewhere;
  Settings big;
  for (int i = 0; i < 2000; ++i) big.key_overrides.emplace(fmt::format("action.{:06}", i), "Ctrl+K");
  const auto cache_of = [](int entries) {
    mods::PackageHashCache cache;
    for (int i = 0; i < entries; ++i) {
      cache.put(fmt::format("zip:{:064}", i), fmt::format("texts/{:04}.txt", i), mods::FileStamp{10, 1}, 10,
                std::string(64, 'a'));
    }
    return cache;
  };
  // The last log lines of the write, which name the reason where the writer's own text does not.
  const auto said = [](const std::string& text, const testing::LogCapture& log) {
    std::string out = text;
    for (const std::string& line : log.lines()) out += "\n" + line;
    return out;
  };
  const fs::path replay = dirs.replays_folder() / "GAME";
  const std::vector<Row> rows = {
      {"slot save", dirs.slot_folder(1), true, [&] { ASSERT_TRUE(game_kit::landed(g.app(), g.app().save_slot(1, "ALT"))); },
       [&] {
         const testing::LogCapture log;
         return game_kit::landed(g.app(), g.app().save_slot(1, "NEU")) ? std::string() : said("save failed", log);
       },
       Cell::replaced, Cell::replaced, Cell::replaced, ""},
      {"autosave", dirs.autosave_folder(1), true,
       [&] {
         for (int i = 0; i < 3; ++i) ASSERT_TRUE(game_kit::landed(g.app(), g.app().autosave()));
       },
       [&] {
         const testing::LogCapture log;
         return game_kit::landed(g.app(), g.app().autosave()) ? std::string() : said("autosave failed", log);
       },
       Cell::passed_over, Cell::passed_over, Cell::passed_over, ""},
      {"replay", replay, true, [&] { write_replay(capture_replay(g.session()), replay); },
       [&] {
         try {
           write_replay(capture_replay(g.session()), replay);
         } catch (const ReplayError& e) {
           return std::string(e.what());
         }
         return std::string();
       },
       Cell::refused, Cell::refused, Cell::refused, "it is not a folder"},
      {"settings", dirs.config_file(), false, [&] { ASSERT_TRUE(save_settings(dirs.config_file(), Settings{})); },
       [&] {
         const testing::LogCapture log;
         std::string error;
         return save_settings(dirs.config_file(), big, &error) ? std::string() : said(error, log);
       },
       Cell::kept_aside, Cell::through_link, Cell::kept_aside, ""},
      {"mod package hashes", dirs.mod_hash_cache(), false, [&] { ASSERT_FALSE(cache_of(1).save(dirs.mod_hash_cache())); },
       [&] { return cache_of(400).save(dirs.mod_hash_cache()).value_or(""); }, Cell::refused, Cell::refused,
       Cell::refused, ""},
      {"lock", dirs.root / kUserLockFile, false, [&] { testing::write_file(dirs.root / kUserLockFile, {'1', '\n'}); },
       [&] {
         const testing::LogCapture log;
         const UserFolderLocking locking = UserFolderLocking::take(dirs.root);
         check(locking.outcome != UserFolderLocking::Outcome::no_lock, "ran unlocked: " + locking.reason);
         if (!locking.lock.held()) return locking.reason;
         // Held: only a process id that could not be written is said.
         std::string out;
         for (const std::string& line : log.lines()) {
           if (line.find("the process id cannot be written") != std::string::npos) out += line;
         }
         return out;
       },
       Cell::replaced, Cell::replaced, Cell::refused, "", 2, false},
  };
  // Where a small file system can be mounted, every row's fixture must fit into its own.
  const testing::TempDir probe;
  const bool can_mount = testing::run_with_write_stop(WriteStop::full_disk, probe.path(), 1 << 20, [] {}).supported;
  const auto wipe = [&] {
    for (const auto& entry : fs::directory_iterator(dirs.root)) fs::remove_all(entry.path());
    fs::create_directories(dirs.saves);
    fs::create_directories(dirs.replays_folder());
  };

  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path folder = row.target.parent_path();
    for (const WriteStop stop : {WriteStop::file_size_limit, WriteStop::full_disk}) {
      SCOPED_TRACE(testing::write_stop_name(stop));
      wipe();
      row.make_old();
      g.d.frames(3);  // the game moves on, so that a new save or recording differs
      const std::string before = tree(row.target);
      const std::vector<std::string> beside = names_in(folder);
      const std::uint64_t limit = row.limit != 0 ? row.limit : std::max<std::uint64_t>(largest_file(row.target) / 2, 1);
      const std::uint64_t bytes =
          stop == WriteStop::file_size_limit ? limit : pages_of(folder) + std::max<std::uint64_t>(limit, 4096);
      const auto run = testing::run_with_write_stop(stop, folder, bytes, [&] {
        const std::string message = row.write();
        if (row.stops_fail) {
          check(!message.empty(), "the write did not fail");
          check(message.find(testing::write_stop_reason(stop)) != std::string::npos, "no reason in: " + message);
          check(tree(row.target) == before, "the old target changed:\n" + tree(row.target));
        } else {
          check(message.empty() || message.find(testing::write_stop_reason(stop)) != std::string::npos,
                "said: " + message);
        }
        check(names_in(folder) == beside, "something was left beside it");
      });
      if (!run.supported) {
        EXPECT_FALSE(can_mount) << "the old target does not fit into " << bytes << " bytes";
        continue;
      }
      ASSERT_FALSE(run.child.timed_out);
      EXPECT_TRUE(run.child.exited && run.child.exit_code == 0) << run.child.err;
    }

    struct InPlace {
      const char* name;
      Cell cell;
      std::function<void(const fs::path& target, const fs::path& outside)> make;
      const char* reason;  // for a file target
    };
    const std::vector<InPlace> in_place = {
        {"fifo", row.fifo, [](const fs::path& t, const fs::path&) { ASSERT_EQ(::mkfifo(t.c_str(), 0600), 0); },
         "a FIFO, not a regular file"},
        {"link", row.link, [](const fs::path& t, const fs::path& outside) { fs::create_symlink(outside, t); },
         "a symbolic link"},
        {row.folder ? "file" : "folder", row.other,
         [&row](const fs::path& t, const fs::path&) {
           if (row.folder) {
             testing::write_file(t, {'x'});
           } else {
             fs::create_directories(t / "mine");
           }
         },
         "a folder, not a regular file"},
    };
    for (const InPlace& c : in_place) {
      SCOPED_TRACE(c.name);
      wipe();
      row.make_old();
      fs::remove_all(row.target);
      const fs::path outside = elsewhere / fmt::format("{}-{}", row.name, c.name);
      fs::remove_all(outside);
      if (row.folder) {
        fs::create_directories(outside);
        testing::write_file(outside / "AV.DAT", {'o'});
      } else {
        testing::write_file(outside, {'{', '}', '\n'});  // a settings file kept elsewhere, say
      }
      const std::string outside_before = tree(outside);
      c.make(row.target, outside);
      const std::string before = tree(row.target);
      const std::vector<std::string> beside = names_in(row.target.parent_path());
      // A hang guard: a writer that opened the FIFO waiting would never end.
      const auto child = testing::run_in_child(
          [&] {
            const std::string message = row.write();
            const fs::file_type type = fs::symlink_status(row.target).type();
            const fs::file_type wanted = row.folder ? fs::file_type::directory : fs::file_type::regular;
            switch (c.cell) {
              case Cell::refused: {
                const std::string reason = row.folder ? row.refusal : std::string(c.reason);
                check(message.find(reason) != std::string::npos, "no reason '" + reason + "' in: " + message);
                check(tree(row.target) == before, "what lay there changed");
                check(names_in(row.target.parent_path()) == beside, "something was left beside it");
                break;
              }
              case Cell::replaced:
                check(message.empty() && type == wanted, "not replaced: " + message);
                check(names_in(row.target.parent_path()) == beside, "something was left beside it");
                break;
              case Cell::kept_aside: {
                check(type == wanted, "not written: " + message);
                const std::vector<fs::path> backups =
                    testing::files_in(row.target.parent_path(), row.target.filename().string() + ".bak-", "");
                check(backups.size() == 1 && tree(backups[0]).substr(tree(backups[0]).find(':')) ==
                                                 before.substr(before.find(':')),
                      "not kept aside whole");
                break;
              }
              case Cell::passed_over:
                check(message.empty(), "not written elsewhere: " + message);
                check(tree(row.target) == before, "what lay there changed");
                check(names_in(row.target.parent_path()) == beside, "something was left beside it");
                break;
              case Cell::through_link:
                check(message.empty() && type == fs::file_type::symlink, "the link did not stay: " + message);
                check(tree(outside) != outside_before, "the file the link names was not written");
                break;
            }
            if (c.cell != Cell::through_link) check(tree(outside) == outside_before, "written through the link");
          },
          20);
      ASSERT_FALSE(child.timed_out);
      EXPECT_EQ(child.exit_code, 0) << child.err;
    }
  }
}

}  // namespace
}  // namespace vlk::app
