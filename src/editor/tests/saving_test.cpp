/*
 * Tests how a Document reaches the disk and what it reports about itself. The saving tests cover
 * when a save writes at all, what it repairs on the way, when the document counts as clean
 * afterwards, and what stays in the folder if writing stops half way. Other tests tie the state
 * hash to the bytes of the written files and fix the lines given for a crash report. Several
 * depend on order: a document is changed first, then saved, and log lines are counted in a capture
 * opened just before that save.
 */
#include <gtest/gtest.h>

#include "editor_kit.hpp"

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <vlk/editor/document.hpp>
#include <vlk/testing/support.hpp>

namespace vlk::editor {
namespace {

namespace fs = std::filesystem;
using testkit::game_tables;
using testkit::open_synthetic;

// Maps each file name in the folder to its last write time. Comparing two such maps shows
// rewritten files as well as added and removed ones.
std::map<std::string, fs::file_time_type> mtimes(const fs::path& folder) {
  std::map<std::string, fs::file_time_type> times;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    times[entry.path().filename().string()] = entry.last_write_time();
  return times;
}

// A check inside a child process: says why on standard error and ends the child with a failure.
void require(bool ok, const std::string& what) {
  if (ok) return;
  // The parent test sees only the child's exit code and its error output, so the reason is printed
  // before the exception ends the check.
  std::fprintf(stderr, "%s\n", what.c_str());
  throw std::runtime_error(what);
}

// Looks only at whether each file in the save table exists; contents and additional files play no
// part.
bool has_all_map_files(const fs::path& folder) {
  for (std::size_t slot = 0; slot < save::kMapFileCount; ++slot) {
    if (!fs::exists(folder / std::string(save::kSpecs[slot].name))) return false;
  }
  return true;
}

TEST(DocumentSave, UnchangedMapIsNotRewrittenIntoItsOwnFolder) {
  testing::TempDir dir;
  const std::unique_ptr<Document> doc = open_synthetic(dir.path(), "MAP01");
  const fs::path own = dir / "cd" / "MAP01";
  const auto before = mtimes(own);
  {
    testing::LogCapture log;
    // Skipping the write counts as success, so the report is ok although no file was touched.
    const save::IoReport report = doc->save(own);
    EXPECT_TRUE(report.ok());
    EXPECT_EQ(log.count(fmt::format("'ZWEI STAEDTE' is unchanged: {} is not rewritten", log::path_str(own))), 1u);
  }
  EXPECT_EQ(mtimes(own), before);

  // Into another folder everything is written, and the document stays clean.
  const save::IoReport copy = doc->save(dir / "other");
  ASSERT_TRUE(copy.ok()) << copy.summary();
  EXPECT_TRUE(has_all_map_files(dir / "other"));
  EXPECT_FALSE(doc->dirty());

  // A changed map info alone is written into the own folder.
  save::Json info = save::Json::object();
  info.set("author", save::Json::string("someone"));
  // Map info is not changed through execute, yet it has to mark the document dirty, or the next
  // save into the own folder would be skipped as unchanged.
  doc->set_map_info(info);
  EXPECT_TRUE(doc->dirty());
  ASSERT_TRUE(doc->save(own).ok());
  EXPECT_TRUE(fs::exists(own / "VELKOR.JSON"));
  EXPECT_FALSE(doc->dirty());
  save::IoReport report;
  // Opened from disk again, so the value comes from the written file and not from memory.
  EXPECT_EQ(Document::open(own, game_tables(), report)->map_info().find("author")->as_string(), "someone");
}

TEST(DocumentSave, BlankMapAlwaysWritesWithItsLandClassRecomputed) {
  testing::TempDir dir;
  const std::unique_ptr<Document> doc = Document::create_blank(game_tables(), 2, "BLANK");
  // Changes the ground of one cell so that the land class has something to be recomputed from; an
  // untouched blank map would prove little.
  ASSERT_TRUE(doc->execute(SetCellStack{20, 20, stack_to_hex(testkit::ground_stack(0xB3))}).ok());
  const save::IoReport report = doc->save(dir / "blank");
  ASSERT_TRUE(report.ok()) << report.summary();
  EXPECT_TRUE(has_all_map_files(dir / "blank"));
  EXPECT_FALSE(doc->dirty());
  save::IoReport read;
  const std::unique_ptr<Document> back = Document::open(dir / "blank", game_tables(), read);
  // The hashes can agree only if the recomputed land class went into the document as well as into
  // the files.
  EXPECT_EQ(back->state_hash(), doc->state_hash());
  EXPECT_TRUE(back->map() == doc->map());
  // The saved land class is what a recount of the saved map gives.
  EXPECT_TRUE(back->save(dir / "again").ok());
  // Saving the reopened map recounts the land class from the saved layers. The same bytes a second
  // time mean the first save had already stored the final result.
  EXPECT_EQ(testing::read_file(dir / "again" / "MR.DAT"), testing::read_file(dir / "blank" / "MR.DAT"));
}

TEST(DocumentSave, WrongCatalogueCounterIsRepairedOnce) {
  testing::TempDir dir;
  const std::unique_ptr<Document> doc = Document::create_blank(game_tables(), 1, "COUNTS");
  // No command can be relied on to produce a wrong counter, so the test writes it straight into
  // the network's layers and refreshes the document afterwards.
  sim::transport::MapLayers& map = DocumentAccess::network(*doc).map;
  const std::uint16_t right = map.dc[1];
  // The log text below prints right - 3 as a plain integer while this value is cut to 16 bits. The
  // two agree as long as the blank map's counter is at least 3.
  map.dc[1] = static_cast<std::uint16_t>(right - 3);
  DocumentAccess::refresh(*doc);
  {
    testing::LogCapture log;
    ASSERT_TRUE(doc->save(dir / "first").ok());
    // One line for the counter itself and one with the total, each of them checked in full below.
    EXPECT_EQ(log.count("repaired"), 2u);
    EXPECT_EQ(log.count(fmt::format("DC[1] was {}, the recount gives {}: repaired on save", right - 3, right)), 1u);
    EXPECT_EQ(log.count(fmt::format("1 catalogue counters repaired: hash {}", doc->state_hash())), 1u);
  }
  // Each record holds the index, the wrong value and the recounted one.
  EXPECT_EQ(doc->dc_repairs(), (std::vector<DcRepair>{{1, static_cast<std::uint16_t>(right - 3), right}}));
  EXPECT_EQ(doc->map().dc[1], right);
  // A new capture, so that the repair lines of the first save do not count against the second.
  testing::LogCapture log;
  ASSERT_TRUE(doc->save(dir / "second").ok());
  EXPECT_EQ(log.count("repaired"), 0u);
  // The list describes the latest save only: a save that finds nothing to repair empties it.
  EXPECT_TRUE(doc->dc_repairs().empty());
}

TEST(DocumentSave, FailedWriteLeavesTheDocumentDirty) {
  testing::TempDir dir;
  const std::unique_ptr<Document> doc = open_synthetic(dir.path(), "MAP02");
  // Makes the document dirty before the failing save; otherwise the dirty check after it could not
  // tell a kept flag from a newly set one.
  ASSERT_TRUE(doc->execute(SetHeight{5, 5, 20}).ok());
  // A file where the folder's parent should be: no user, root included, can write below it.
  testing::write_file(dir / "blocker", std::vector<std::uint8_t>{1});
  testing::LogCapture log;
  const save::IoReport failed = doc->save(dir / "blocker" / "map");
  EXPECT_FALSE(failed.ok());
  EXPECT_TRUE(doc->dirty());
  EXPECT_EQ(log.count("writing 'MAP02' to "), 1u);
  // The failed attempt must not spoil the document: the same object can be saved elsewhere, and
  // only that success clears the dirty flag.
  const save::IoReport saved = doc->save(dir / "map");
  ASSERT_TRUE(saved.ok()) << saved.summary();
  EXPECT_FALSE(doc->dirty());
}

// A Save stopped part way (a file-size limit, a full disk) leaves the map folder byte for byte as
// it was, with no temporary file left in it, and its report names the file and the system's
// reason, which the editor's message shows. The folder's own files that the map does not write
// stay.
TEST(DocumentSave, StoppedSaveLeavesTheOldFolderWhole) {
  for (const testing::WriteStop stop : {testing::WriteStop::file_size_limit, testing::WriteStop::full_disk}) {
    SCOPED_TRACE(testing::write_stop_name(stop));
    testing::TempDir dir;
    const fs::path root = dir / "maps";
    const fs::path folder = root / "MAP01";
    const std::unique_ptr<Document> doc = Document::create_blank(game_tables(), 1, "FIRST");
    ASSERT_TRUE(doc->save(folder).ok());
    testing::write_file(folder / "NOTES.TXT", std::vector<std::uint8_t>{'m', 'i', 'n', 'e'});
    // Covers the whole temporary directory and not just the map folder, so a leftover beside the
    // folder is noticed too.
    const auto before = testkit::tree_bytes(dir.path());
    std::uint64_t used = 0;
    // Rounds each file up to whole 4096-byte blocks, as it takes up space on a disk: the 4 bytes
    // of NOTES.TXT count as 4096, while 16384 stays 16384.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) used += (entry.file_size() + 4095) / 4096 * 4096;
    // The new name gives the second save something to write and makes the later dirty check
    // meaningful.
    ASSERT_TRUE(doc->execute(SetMapName{"SECOND"}).ok());
    // MB.DAT (16384 bytes) fits, MR.DAT (32768 bytes) does not.
    const std::uint64_t room = 24 * 1024;
    // The two limits count differently. A file-size limit applies to each file, so room alone is
    // enough, and 24576 lies between 16384 and 32768. A full disk also has to hold the files of
    // the first save, so their blocks are added.
    const auto run = testing::run_with_write_stop(
        stop, root, stop == testing::WriteStop::full_disk ? used + room : room, [&] {
          const save::IoReport report = doc->save(folder);
          const std::string reason = testing::write_stop_reason(stop);
          require(!report.ok() && !report.issues.empty(), "the save did not fail");
          const save::FileIssue& first = report.issues.front();
          require(first.reason == reason, "reason: " + first.reason + " (" + report.summary() + ")");
          // Told once, naming the folder as unchanged and never a temporary file of the write.
          require(report.issues.size() == 1, "issues: " + report.summary());
          require(report.summary().ends_with("; nothing was changed"), "not said to be unchanged: " + report.summary());
          require(report.summary().find(".velkor-") == std::string::npos, "temporary file named: " + report.summary());
          require(doc->dirty(), "the document is not dirty");
          require(testkit::tree_bytes(dir.path()) == before, "the folder changed or something is left");
        });
    // Where the system cannot set up this kind of stop there is no child result to judge, and the
    // loop goes on to the next kind.
    if (!run.supported) continue;
    EXPECT_FALSE(run.child.timed_out);
    EXPECT_EQ(run.child.exit_code, 0) << run.child.err;
  }
}

TEST(DocumentSave, FilesHashOfTheWrittenFolderIsTheStateHash) {
  testing::TempDir dir;
  const std::unique_ptr<Document> doc = open_synthetic(dir.path(), "MAP03");
  ASSERT_TRUE(doc->execute(SetMapName{"HASHED"}).ok());
  // Done before save(), while the document still has an unsaved change, so that the dirty flag can
  // show the difference between a copy and a save.
  ASSERT_TRUE(doc->write_copy(dir / "autosave").ok());
  EXPECT_TRUE(doc->dirty()) << "a copy does not make the document clean";
  EXPECT_TRUE(has_all_map_files(dir / "autosave"));
  // Saving repairs the document itself, so that its files and its state agree.
  ASSERT_TRUE(doc->save(dir / "copy").ok());
  save::IoReport report;
  const save::SaveSet set = save::SaveSet::read(dir / "copy", save::SetKind::detect, report);
  // The hash is reached in two ways, from the files read back and from the set the document says
  // it wrote. Both must equal the hash of the state in memory.
  EXPECT_EQ(Document::files_hash(set), doc->state_hash());
  EXPECT_EQ(Document::files_hash(doc->written_set()), doc->state_hash());
  std::string files;
  // The order of the slots matters: the hash runs over the files joined together, so another order
  // gives another value.
  for (std::size_t slot = 0; slot < save::kMapFileCount; ++slot)
    files += " " + testing::shell_quote((dir / "copy" / std::string(save::kSpecs[slot].name)).string());
  const testing::CommandResult sum = testing::run("cat" + files + " | sha256sum");
  ASSERT_EQ(sum.exit_code, 0);
  // sha256sum prints 64 hexadecimal digits and then the file name, which is cut off here. This
  // checks the hash with a tool that shares no code with the editor.
  EXPECT_EQ(sum.out.substr(0, 64), doc->state_hash());

  // The set for starting a game holds the image's files.
  const save::SaveSet game = doc->to_save_set();
  for (std::size_t slot = 0; slot < save::kMapFileCount; ++slot)
    EXPECT_EQ(game.file(static_cast<save::SaveFile>(slot)), doc->files()[slot]) << slot;
}

TEST(DocumentCrashInfo, KeysInOrderWithTheNewestJournalLineLast) {
  const std::unique_ptr<Document> doc = Document::create_blank(game_tables(), 1, "CRASH");
  ASSERT_TRUE(doc->execute(SetHeight{1, 1, 13}).ok());
  // The refused command has to fail, because the expected lines show that the journal keeps it
  // while the history gains no step from it.
  ASSERT_FALSE(doc->execute(SetEconomyIndex{1}).ok());
  ASSERT_TRUE(doc->undo());
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // Journal lines are numbered back from the newest, which is -1. After one accepted command and
  // one undo the history reads 0 of 1: the step still exists but is not applied.
  const Pairs expected = {
      {"editor.map", "CRASH"},
      {"editor.provenance", "blank  "},
      {"editor.hash", doc->state_hash()},
      {"editor.transaction", "-"},
      {"editor.history", "0 of 1 steps applied"},
      {"editor.journal[-3]", "set_height x=1 y=1 height=13"},
      {"editor.journal[-2]", "set_economy_index value=1"},
      {"editor.journal[-1]", "undo"},
  };
  EXPECT_EQ(doc->crash_info(), expected);
  doc->begin("stroke");
  // Index 3 is the transaction line, whose "-" gives way to the label while a transaction is open.
  EXPECT_EQ(doc->crash_info()[3], (std::pair<std::string, std::string>{"editor.transaction", "stroke"}));
}

}  // namespace
}  // namespace vlk::editor
