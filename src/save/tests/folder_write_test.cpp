// The one rule of which names in a folder a set's writer owns, and the set written into a folder
// of the user's among what else it holds.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <vlk/formats/error.hpp>
#include <vlk/save/folder_write.hpp>
#include <vlk/save/save_set.hpp>
#include <vlk/testing/as_user.hpp>
#include <vlk/testing/support.hpp>

#include "files/internal.hpp"

namespace vlk::save {
namespace {

namespace fs = std::filesystem;

TEST(EntryRole, SaysWhatAWriterOfEachKindDoesWithEveryName) {
  const SetNames map{WriteKind::map_folder, false, false};
  const SetNames map_with{WriteKind::map_folder, true, true};
  const SetNames save{WriteKind::save_folder, true, false};
  const SetNames save_with{WriteKind::save_folder, true, true};
  using enum EntryRole;
  struct Row {
    const char* name;
    EntryRole map, map_with, save, save_with;
  };
  const Row rows[] = {
      {"AV.DAT", written, written, written, written},
      {"av.dat", kept, kept, kept, kept},  // a case variant is the player's
      {"MB.DAT", written, written, written, written},
      {"CI.DAT", removed, removed, written, written},
      {"ci.dat", removed, removed, kept, kept},
      {"Cj.Dat", removed, removed, kept, kept},
      {"SAV", removed, removed, written, written},
      {"sav", removed, removed, kept, kept},
      {"MAP", kept, written, removed, removed},
      {"map", kept, kept, removed, removed},
      {"VELKOR.JSON", removed, written, removed, written},
      {"velkor.json", removed, kept, removed, kept},
      {"notes.txt", kept, kept, kept, kept},
      {"AV.DAT.bak", kept, kept, kept, kept},
      {"mod.json", kept, kept, kept, kept},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(entry_role(row.name, map), row.map);
    EXPECT_EQ(entry_role(row.name, map_with), row.map_with);
    EXPECT_EQ(entry_role(row.name, save), row.save);
    EXPECT_EQ(entry_role(row.name, save_with), row.save_with);
  }
  for (const char* name : {"MB.DAT", "cj.dat", "Sav", "map", "Velkor.Json"}) EXPECT_TRUE(set_name(name)) << name;
  for (const char* name : {"notes.txt", "MB.DAT.OLD", "mod.json", "MAPS"}) EXPECT_FALSE(set_name(name)) << name;
}

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(WriteIntoFolder, MapOverASaveRemovesTheSavesFilesAndKeepsEverythingElse) {
  testing::TempDir tmp;
  const fs::path folder = tmp / "out";
  SaveSet save(SetKind::save);
  save.sidecar();
  IoReport report;
  ASSERT_TRUE(write_into_folder(save, folder, WriteKind::save_folder, report)) << report.summary();
  tmp.write("out/notes.txt", "mine");
  tmp.write("out/av.dat", "my case variant");
  tmp.write("out/ci.dat", "a save's event file in lower case");
  fs::remove(folder / "CE.DAT");
  tmp.write("out/CE.DAT/inside.txt", "a folder of mine named like a save's file");
  fs::create_symlink("/etc/hostname", folder / "CJ.DAT.link");
  struct stat before {};
  ASSERT_EQ(::stat(folder.c_str(), &before), 0);

  SaveSet map(SetKind::map);
  map.set_marker("MAP", {});
  ASSERT_TRUE(write_into_folder(map, folder, WriteKind::map_folder, report)) << report.summary();
  const std::map<std::string, std::string> after = testing::tree(folder);
  for (const char* gone : {"CI.DAT", "ci.dat", "CJ.DAT", "SAV", "VELKOR.JSON"})
    EXPECT_FALSE(after.contains(gone)) << gone;
  for (std::size_t i = 0; i < kMapFileCount; ++i) EXPECT_TRUE(after.contains(std::string(kSpecs[i].name)));
  EXPECT_TRUE(after.contains("MAP"));
  EXPECT_EQ(after.at("notes.txt"), "mine");
  EXPECT_EQ(after.at("av.dat"), "my case variant");
  EXPECT_EQ(after.at("CE.DAT/inside.txt"), "a folder of mine named like a save's file");
  EXPECT_EQ(after.at("CJ.DAT.link"), "-> /etc/hostname");
  struct stat now {};
  ASSERT_EQ(::stat(folder.c_str(), &now), 0);
  EXPECT_EQ(now.st_ino, before.st_ino) << "the folder was replaced";

  // A save written back would need the folder's name for a file: refused with nothing changed,
  // and written once the player has moved the folder, dropping the marker MAP.
  const std::map<std::string, std::string> laid = testing::tree(folder);
  EXPECT_FALSE(write_into_folder(save, folder, WriteKind::save_folder, report));
  EXPECT_EQ(report.issues.at(0).file, "CE.DAT");
  EXPECT_EQ(testing::tree(folder), laid);
  fs::rename(folder / "CE.DAT", tmp / "moved");
  ASSERT_TRUE(write_into_folder(save, folder, WriteKind::save_folder, report)) << report.summary();
  EXPECT_FALSE(fs::exists(folder / "MAP"));
  EXPECT_EQ(testing::read_text(folder / "notes.txt"), "mine");
}

TEST(WriteIntoFolder, FailureBeforeTheFilesTakeTheirNamesSaysWhichFileAndWhyOnce) {
  testing::TempDir tmp;
  const fs::path folder = tmp / "out";
  SaveSet map(SetKind::map);
  IoReport report;
  ASSERT_TRUE(write_into_folder(map, folder, WriteKind::map_folder, report));
  fs::remove(folder / "MH.DAT");
  fs::create_directory(folder / "MH.DAT");
  tmp.write("out/CI.DAT", "stays with the refusal");
  const std::map<std::string, std::string> laid = testing::tree(folder);
  EXPECT_FALSE(write_into_folder(map, folder, WriteKind::map_folder, report));
  ASSERT_EQ(report.issues.size(), 1u);
  EXPECT_EQ(report.issues[0].file, "MH.DAT");
  EXPECT_EQ(report.summary(), "MH.DAT: cannot replace it: a folder, not a regular file; nothing was changed");
  EXPECT_TRUE(report.original_failed);
  EXPECT_EQ(testing::tree(folder), laid);

  // A buffer of the wrong size refuses the write before anything is written.
  fs::remove(folder / "MH.DAT");
  SaveSet cut(SetKind::map);
  cut.file(SaveFile::dc).resize(10);
  const std::map<std::string, std::string> before = testing::tree(folder);
  EXPECT_FALSE(write_into_folder(cut, folder, WriteKind::map_folder, report));
  ASSERT_EQ(report.issues.size(), 1u);
  EXPECT_EQ(report.issues[0].file, "DC.DAT");
  EXPECT_EQ(testing::tree(folder), before);
  EXPECT_EQ(bytes(testing::read_text(folder / "CI.DAT")), bytes("stays with the refusal"));
}

// Two writers of different kinds at once, the first held between its first file and its renames:
// the second waits for it and acts on what it left, so the folder holds one whole set of the
// second's kind and nothing of the first's other kind beside it.
TEST(WriteIntoFolder, WritersOfTwoKindsAtOnceLeaveOneWholeSet) {
  for (const bool map_first : {true, false}) {
    SCOPED_TRACE(map_first ? "a map, then a save" : "a save, then a map");
    testing::TempDir tmp;
    const fs::path folder = tmp / "out";
    tmp.write("out/notes.txt", "mine");
    SaveSet map(SetKind::map);
    map.set_marker("MAP", {});
    SaveSet save(SetKind::save);
    const auto write = [&](bool as_map) {
      IoReport report;
      return as_map ? write_into_folder(map, folder, WriteKind::map_folder, report)
                    : write_into_folder(save, folder, WriteKind::save_folder, report);
    };
    std::fflush(nullptr);
    const pid_t first = ::fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
      files::detail::entries_hook = files::detail::stop_before_first_place;
      ::_exit(write(map_first) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(first, &status, WUNTRACED), first);
    ASSERT_TRUE(WIFSTOPPED(status));
    const pid_t second = ::fork();
    ASSERT_GE(second, 0);
    if (second == 0) ::_exit(write(!map_first) ? 0 : 1);
    ::kill(first, SIGCONT);
    for (const pid_t pid : {first, second}) {
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::map<std::string, std::string> after = testing::tree(folder);
    const bool saved = map_first;  // the second writer's kind
    for (std::size_t i = 0; i < kSaveFileCount; ++i)
      EXPECT_EQ(after.contains(std::string(kSpecs[i].name)), saved || i < kMapFileCount) << kSpecs[i].name;
    EXPECT_EQ(after.contains("SAV"), saved);
    EXPECT_EQ(after.contains("MAP"), !saved);
    EXPECT_EQ(after.at("notes.txt"), "mine");
    for (const auto& [path, text] : after) EXPECT_FALSE(path.starts_with(".velkor-")) << path;
    IoReport report;
    EXPECT_EQ(SaveSet::read(folder, SetKind::detect, report).is_save(), saved);
  }
}

// A reader of a folder that it may not write, after a write was stopped while its files took
// their names, reads the new set whole and changes nothing; the next write finishes it.
TEST(SaveSetRead, StoppedWriteInAFolderItMayNotWriteIsReadAsFinished) {
  testing::TempDir tmp;
  const fs::path folder = tmp / "out";
  SaveSet map(SetKind::map);
  IoReport report;
  ASSERT_TRUE(write_into_folder(map, folder, WriteKind::map_folder, report));
  const testing::ChildResult child = testing::run_in_child([&] {
    files::detail::entries_hook = [](std::string_view step) {
      static int placed = 0;
      if (step == "place" && ++placed == 3) ::kill(::getpid(), SIGKILL);
      return 0;
    };
    SaveSet save(SetKind::save);
    IoReport written;
    (void)write_into_folder(save, folder, WriteKind::save_folder, written);
  });
  ASSERT_EQ(child.signal, SIGKILL) << child.err;
  testing::give_to_ordinary_user(tmp.path());
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  const std::map<std::string, std::string> stopped = testing::tree(folder);
  testing::as_ordinary_user([&] {
    IoReport read_report;
    const SaveSet read = SaveSet::read(folder, SetKind::detect, read_report);
    EXPECT_TRUE(read.is_save());
    EXPECT_TRUE(read_report.ok()) << read_report.summary();
  });
  EXPECT_EQ(testing::tree(folder), stopped) << "the reader changed the folder";
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  // A reader that may write changes nothing either; the next write finishes the stopped one.
  IoReport read_report;
  EXPECT_TRUE(SaveSet::read(folder, SetKind::detect, read_report).is_save());
  EXPECT_EQ(testing::tree(folder), stopped);
  // The plan is the folder owner's: that user's next write finishes it.
  testing::as_ordinary_user([&] {
    IoReport written;
    EXPECT_TRUE(write_into_folder(SaveSet(SetKind::save), folder, WriteKind::save_folder, written))
        << written.summary();
  });
  for (const auto& [path, text] : testing::tree(folder)) EXPECT_FALSE(path.starts_with(".velkor-")) << path;
}

// A refusal says whether another program held the folder, which a caller may try again later, or
// the writer's own look refused it; a report used again says only what its last write did.
TEST(WriteIntoFolder, RefusalSaysWhetherAnotherProgramHeldTheFolder) {
  testing::TempDir tmp;
  const fs::path folder = tmp / "out";
  tmp.write("out/notes.txt", "mine");
  const std::map<std::string, std::string> laid = testing::tree(folder);
  const SaveSet map(SetKind::map);
  IoReport report;
  WriteOptions at_once;
  at_once.wait = std::chrono::milliseconds(0);
  {
    // Another open of the folder holds its lock, as another program's would.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_FALSE(write_into_folder(map, folder, WriteKind::map_folder, report, {}, at_once));
    ::close(fd);
  }
  EXPECT_EQ(report.refused, IoReport::Refusal::busy);
  ASSERT_EQ(report.issues.size(), 1u);
  EXPECT_EQ(report.issues[0].message, "another program is writing into it; nothing was written");
  EXPECT_EQ(testing::tree(folder), laid);

  WriteOptions judged = at_once;
  judged.guard = [](const files::EntriesLook&) { return std::optional<std::string>("not into this folder"); };
  EXPECT_FALSE(write_into_folder(map, folder, WriteKind::map_folder, report, {}, judged));
  EXPECT_EQ(report.refused, IoReport::Refusal::guard);
  ASSERT_EQ(report.issues.size(), 1u);
  EXPECT_EQ(report.issues[0].message, "not into this folder");
  EXPECT_EQ(testing::tree(folder), laid);

  EXPECT_TRUE(write_into_folder(map, folder, WriteKind::map_folder, report, {}, at_once)) << report.summary();
  EXPECT_EQ(report.refused, IoReport::Refusal::none);
}

// A failed write says whether files of the new set took their names, so that a caller says "as
// it was" only when none did.
TEST(WriteIntoFolder, FailedWriteSaysWhetherTheFolderChanged) {
  struct Row {
    const char* step;
    int nth;
    bool changed;
  };
  for (const Row& row : {Row{"create", 1, false}, Row{"place", 1, false}, Row{"place", 3, true}}) {
    SCOPED_TRACE(std::string(row.step) + " " + std::to_string(row.nth));
    testing::TempDir tmp;
    const fs::path folder = tmp / "out";
    SaveSet map(SetKind::map);
    IoReport report;
    ASSERT_TRUE(write_into_folder(map, folder, WriteKind::map_folder, report));
    static Row now;
    static int seen = 0;
    now = row;
    seen = 0;
    files::detail::entries_hook = [](std::string_view step) { return step == now.step && ++seen == now.nth ? EIO : 0; };
    const bool written = write_into_folder(SaveSet(SetKind::save), folder, WriteKind::save_folder, report);
    files::detail::entries_hook = nullptr;
    EXPECT_FALSE(written);
    EXPECT_EQ(report.changed, row.changed) << report.summary();
    EXPECT_EQ(report.refused, IoReport::Refusal::none);
  }
}

}  // namespace
}  // namespace vlk::save
