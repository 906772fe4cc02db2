/*
 * Checks copy_to_dosbox, which puts a map folder into one of the ten MAPnn slots below a DOSBox
 * drive C. The tests build a drive and a source folder in a TempDir, copy, and then look at the
 * result's message, notes and written path as well as at the slot on disk. One group covers
 * refusals: bad slots, incomplete or remake-only sources, symbolic links and slots whose map the
 * editor did not write. The other covers what a copy leaves behind, down to the old bytes after a
 * failure part way. What marks a map as the editor's is the sidecar VELKOR.JSON, so several tests
 * turn on whether it is there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <vlk/core/log.hpp>
#include <vlk/editor/export.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

#include "editor_kit.hpp"

namespace vlk::editor {
namespace {

namespace fs = std::filesystem;
using testkit::game_tables;

// A drive C with the game's installation folder.
fs::path drive(const fs::path& root) {
  fs::create_directories(root / "KALOMBRA" / "T6");
  return root;
}

// A map folder written by the editor's map export (with MAP and the editor's sidecar).
fs::path editor_folder(const fs::path& folder, unsigned profile) {
  const std::unique_ptr<Document> doc = Document::create_blank(game_tables(), profile, "DOSBOX");
  const ExportResult result = export_map(*doc, folder, ExportOptions{});
  // EXPECT and not ASSERT, because ASSERT returns without a value and so does not compile in a
  // function that returns a path.
  EXPECT_TRUE(result.ok) << result.message;
  return folder;
}

// Lists files and folders alike, without descending. The sort is needed because directory_iterator
// gives no fixed order, and the callers compare whole lists.
std::vector<std::string> names(const fs::path& folder) {
  std::vector<std::string> out;
  for (const fs::directory_entry& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(CopyToDosbox, SlotsAndDrive) {
  testing::TempDir dir;
  const fs::path source = editor_folder(dir / "src", 1);
  const fs::path c = drive(dir / "c");
  // The two numbers directly outside 1..10; both must be refused by the slot check although source
  // and drive are fine.
  for (const unsigned slot : {0u, 11u}) {
    const ExportResult result = copy_to_dosbox(source, c, slot, false);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "copy to DOSBox refused: slot " + std::to_string(slot) +
                                  " outside 1..10 (the original lists MAP01..MAP10)");
  }
  // The slot number is padded to two digits, so 3 becomes MAP03 while 10 stays MAP10.
  EXPECT_EQ(dosbox_slot_folder(c, 10), c / "KALOMBRA" / "T6" / "MAP10");
  EXPECT_EQ(dosbox_slot_folder(c, 3), c / "KALOMBRA" / "T6" / "MAP03");

  // The installation folder is looked up in its exact spelling, unlike the slot folder below it,
  // which is matched without regard to case.
  fs::create_directories(dir / "lower" / "kalombra" / "t6");
  const ExportResult lower = copy_to_dosbox(source, dir / "lower", 1, false);
  EXPECT_EQ(lower.message, "copy to DOSBox refused: " + log::path_str(dir / "lower") +
                               " is not a DOSBox drive C with the installed game (KALOMBRA\\T6 is missing)");
  // A refused drive must not be completed by creating the missing folders.
  EXPECT_FALSE(fs::exists(dir / "lower" / "KALOMBRA"));

  const ExportResult ten = copy_to_dosbox(source, c, 10, false);
  ASSERT_TRUE(ten.ok) << ten.message;
  EXPECT_EQ(ten.written, c / "KALOMBRA" / "T6" / "MAP10");
  // The map was made with profile 1 and goes into slot 10. That mismatch is only a note, and the
  // copy still succeeds.
  EXPECT_EQ(ten.notes, std::vector<std::string>{"the original starts MAP10 with scenario profile 10, the map's profile is 1"});
}

TEST(CopyToDosbox, SourceRefusals) {
  testing::TempDir dir;
  const fs::path c = drive(dir / "c");
  // The unlimited catalogue is refused before the folder rules look at the (incomplete) folder.
  std::vector<unsigned> rows;
  // Collects 511 rows whose low byte is outside 0x96..0xA7. 2..255 gives 236 of them, 256..511
  // gives 238, and the last 37 are 512..548. So rows.back() is 548 and the message must speak of
  // 549 DB rows, more than the 512 of the original.
  for (unsigned r = 2; rows.size() < 511; ++r)
    if ((r & 0xFF) < 0x96 || (r & 0xFF) > 0xA7) rows.push_back(r);
  testkit::write_extended_folder(dir / "wide", rows);
  fs::remove(dir / "wide" / "DC.DAT");
  const ExportResult wide = copy_to_dosbox(dir / "wide", c, 1, false);
  EXPECT_EQ(wide.message, "copy to DOSBox refused: " + log::path_str(dir / "wide") +
                              " uses the remake-only unlimited cell catalogue (" + std::to_string(rows.back() + 1) +
                              " DB rows; the original holds 512): the original would list it as an empty slot");
  // This refusal is about the catalogue, so no folder findings come with it, unlike the incomplete
  // folder below.
  EXPECT_TRUE(wide.blocking.empty());

  const fs::path source = editor_folder(dir / "src", 1);
  fs::remove(source / "DC.DAT");
  // Asks validate_folder directly, so that the expected text follows its findings: the refusal
  // quotes the first one and carries as many as were found.
  const std::vector<Finding> findings = validate_folder(source);
  ASSERT_FALSE(findings.empty());
  const ExportResult incomplete = copy_to_dosbox(source, c, 1, false);
  EXPECT_FALSE(incomplete.ok);
  EXPECT_EQ(incomplete.message, "copy to DOSBox refused: " + log::path_str(source) +
                                    " is not a complete map folder: " + findings.front().message);
  EXPECT_EQ(incomplete.blocking.size(), findings.size());
  // The check comes before any writing, so not even an empty slot folder may appear.
  EXPECT_TRUE(fs::is_empty(c / "KALOMBRA" / "T6"));
}

TEST(CopyToDosbox, OriginalMapsInASlotAreNeverReplaced) {
  testing::TempDir dir;
  const fs::path c = drive(dir / "c");
  const fs::path source = editor_folder(dir / "src", 3);
  // The game's own map: AV.DAT without the editor's sidecar.
  testkit::write_set(testkit::blank_map_set(3, "ORIGINAL"), dosbox_slot_folder(c, 3));
  // Without its sidecar the same map counts as one the editor did not write, which is all that
  // sets this slot apart from an editor copy.
  fs::remove(dosbox_slot_folder(c, 3) / "VELKOR.JSON");
  const std::vector<std::uint8_t> kept = testing::read_file(dosbox_slot_folder(c, 3) / "AV.DAT");
  // Overwriting is permission to replace the editor's own copies; for a foreign map both values
  // must give the same refusal.
  for (const bool overwrite : {false, true}) {
    const ExportResult result = copy_to_dosbox(source, c, 3, overwrite);
    EXPECT_EQ(result.message, "copy to DOSBox refused: " + log::path_str(dosbox_slot_folder(c, 3)) +
                                  " holds a map the editor did not write (an original map?); it is never overwritten: "
                                  "choose another folder");
  }
  EXPECT_EQ(testing::read_file(dosbox_slot_folder(c, 3) / "AV.DAT"), kept);

  // An editor-written copy in the slot is replaced only with overwrite.
  const ExportResult first = copy_to_dosbox(source, c, 4, false);
  ASSERT_TRUE(first.ok) << first.message;
  // The same call as before now meets a filled slot. As the slot has the editor's sidecar, the
  // refusal is the milder one that can be confirmed.
  const ExportResult again = copy_to_dosbox(source, c, 4, false);
  EXPECT_EQ(again.message, "copy to DOSBox refused: " + log::path_str(dosbox_slot_folder(c, 4)) +
                               " exists and is not empty; confirm overwriting (CLI: --force)");
  EXPECT_TRUE(copy_to_dosbox(source, c, 4, true).ok);
}

// DOSBox reads names without case: a slot folder spelt "map03" is the slot MAP03, refused or
// replaced as that one is, and no MAP03 appears beside it; two spellings are refused.
TEST(CopyToDosbox, SlotFolderInAnotherCaseIsTheSlot) {
  testing::TempDir dir;
  const fs::path c = drive(dir / "c");
  const fs::path source = editor_folder(dir / "src", 3);
  const fs::path t6 = c / "KALOMBRA" / "T6";
  // The folder holds a note but no map, so the copy asks for confirmation instead of refusing for
  // good as it does over a foreign map.
  dir.write("c/KALOMBRA/T6/map03/notes.txt", "kept");
  const ExportResult asked = copy_to_dosbox(source, c, 3, false);
  EXPECT_EQ(asked.message, "copy to DOSBox refused: " + log::path_str(t6 / "map03") +
                               " exists and is not empty; confirm overwriting (CLI: --force)");
  const ExportResult replaced = copy_to_dosbox(source, c, 3, true);
  ASSERT_TRUE(replaced.ok) << replaced.message;
  // The result names the folder as it is spelled on disk, not the MAP03 that the slot number alone
  // would give.
  EXPECT_EQ(replaced.written, t6 / "map03");
  EXPECT_EQ(names(t6), std::vector<std::string>{"map03"});
  EXPECT_EQ(testing::read_text(t6 / "map03" / "notes.txt"), "kept");
  EXPECT_TRUE(fs::exists(t6 / "map03" / "AV.DAT"));

  // The game's own map in another spelling is never replaced.
  testkit::write_set(testkit::blank_map_set(5, "ORIGINAL"), t6 / "Map05");
  fs::remove(t6 / "Map05" / "VELKOR.JSON");
  // Overwrite is on, so only the rule about foreign maps can stop this copy, and it must find the
  // map under the mixed-case name.
  const ExportResult original = copy_to_dosbox(source, c, 5, true);
  EXPECT_FALSE(original.ok);
  EXPECT_TRUE(original.message.find(log::path_str(t6 / "Map05") + " holds a map the editor did not write") !=
              std::string::npos)
      << original.message;

  // Needs a file system that tells the two names apart. Both folders are empty, so the refusal
  // comes from the double name alone and not from any content.
  fs::create_directories(t6 / "MAP07");
  fs::create_directories(t6 / "map07");
  const ExportResult both = copy_to_dosbox(source, c, 7, true);
  EXPECT_EQ(both.message, "copy to DOSBox refused: " + log::path_str(t6) +
                              " holds MAP07 and map07, which DOSBox does not tell apart (names without case): keep one "
                              "of them");
  EXPECT_TRUE(fs::is_empty(t6 / "MAP07"));
  EXPECT_TRUE(fs::is_empty(t6 / "map07"));
}

TEST(CopyToDosbox, CopiesTheListedFilesByteForByte) {
  testing::require_tools({"cmp"});
  testing::TempDir dir;
  const fs::path c = drive(dir / "c");
  // The game's own form: the 13 map files alone.
  save::SaveSet set = testkit::blank_map_set(5, "PLAIN");
  testkit::write_set(set, dir / "plain");
  fs::remove(dir / "plain" / "MAP");
  fs::remove(dir / "plain" / "VELKOR.JSON");
  // A file that does not belong to a map: it must be missing from the slot and from the count of
  // 13.
  dir.write("plain/NOTES.TXT", "not copied");
  const ExportResult plain = copy_to_dosbox(dir / "plain", c, 3, false);
  ASSERT_TRUE(plain.ok) << plain.message;
  EXPECT_EQ(plain.message, "copied " + log::path_str(dir / "plain") + " into the DOSBox slot " +
                               log::path_str(dosbox_slot_folder(c, 3)) + " (13 files)");
  // Slot 3 against the map's profile 5 gives the note; the copy into slot 2 further down has
  // matching profiles and must give none.
  EXPECT_EQ(plain.notes, std::vector<std::string>{"the original starts MAP03 with scenario profile 3, the map's profile is 5"});
  EXPECT_EQ(names(dosbox_slot_folder(c, 3)).size(), 13u);
  save::IoReport report;
  // The reported hash is that of the source's map files, worked out here separately by reading the
  // source folder as a map.
  EXPECT_EQ(plain.files_hash, Document::files_hash(save::SaveSet::read(dir / "plain", save::SetKind::map, report)));

  const fs::path source = editor_folder(dir / "src", 2);
  fs::create_directories(dosbox_slot_folder(c, 2));
  // Makes the slot non-empty without putting a map there, which is why the next copy passes
  // overwrite.
  dir.write("c/KALOMBRA/T6/MAP02/EXTRA.TXT", "stays");
  const ExportResult full = copy_to_dosbox(source, c, 2, true);
  ASSERT_TRUE(full.ok) << full.message;
  EXPECT_TRUE(full.notes.empty());
  // The 13 map files plus MAP and VELKOR.JSON.
  EXPECT_TRUE(full.message.ends_with("(15 files)")) << full.message;
  const std::vector<std::string> copied = names(source);
  ASSERT_EQ(copied.size(), 15u);
  for (const std::string& name : copied) {
    testing::sh("cmp " + testing::shell_quote((source / name).string()) + " " +
                testing::shell_quote((dosbox_slot_folder(c, 2) / name).string()));
  }
  EXPECT_EQ(testing::read_text(dosbox_slot_folder(c, 2) / "EXTRA.TXT"), "stays");
  // The foreign EXTRA.TXT left in the slot does not count as a finding, so a slot with the
  // player's files is still a valid map folder.
  EXPECT_TRUE(validate_folder(dosbox_slot_folder(c, 2)).empty());
}

// A copy of a map without the editor's sidecar over an editor copy leaves no sidecar in the slot,
// in any letter case, nor a save's files: the slot then holds the copied map alone, which counts
// as one the editor did not write. The player's files and a folder of a sidecar's name stay.
TEST(CopyToDosbox, MapWithoutSidecarOverAnEditorCopyLeavesNoSidecar) {
  testing::TempDir dir;
  const fs::path c = drive(dir / "c");
  const fs::path slot = dosbox_slot_folder(c, 2);
  const fs::path editor = editor_folder(dir / "editor", 2);
  ASSERT_TRUE(copy_to_dosbox(editor, c, 2, false).ok);
  // The lower-case velkor.json lies beside the VELKOR.JSON of the first copy, so two spellings of
  // the sidecar must go. The other three are names that belong to a save.
  for (const char* stale : {"velkor.json", "CI.DAT", "cj.dat", "SAV"})
    dir.write(fs::path("c/KALOMBRA/T6/MAP02") / stale, "x");
  dir.write("c/KALOMBRA/T6/MAP02/NOTES.TXT", "stays");
  // A folder under the sidecar's name, with a file in it, so that a removal by name alone, without
  // looking at the type, would show.
  dir.write("c/KALOMBRA/T6/MAP02/Velkor.Json/inside.txt", "stays too");
  testkit::write_set(testkit::blank_map_set(2, "PLAIN"), dir / "plain");
  fs::remove(dir / "plain" / "MAP");
  fs::remove(dir / "plain" / "VELKOR.JSON");

  const ExportResult plain = copy_to_dosbox(dir / "plain", c, 2, true);
  ASSERT_TRUE(plain.ok) << plain.message;
  EXPECT_TRUE(plain.message.ends_with("(13 files)")) << plain.message;
  // MAP is no file of a save and no sidecar: beside a map it is the player's and stays.
  std::vector<std::string> expected = {"MAP", "NOTES.TXT", "Velkor.Json"};
  // 13 map files and the three entries above make 16 names, and the comparison is exact: a
  // leftover fails it just as a missing file does.
  for (std::size_t i = 0; i < save::kMapFileCount; ++i) expected.emplace_back(save::kSpecs[i].name);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names(slot), expected);
  EXPECT_EQ(testing::read_text(slot / "NOTES.TXT"), "stays");
  EXPECT_EQ(testing::read_text(slot / "Velkor.Json" / "inside.txt"), "stays too");
  EXPECT_EQ(testing::read_file(slot / "AV.DAT"), testing::read_file(dir / "plain" / "AV.DAT"));
  // With the sidecar gone the editor no longer recognises the slot as its own, so even a copy with
  // overwrite is refused from now on.
  const ExportResult again = copy_to_dosbox(editor, c, 2, true);
  EXPECT_EQ(again.message, "copy to DOSBox refused: " + log::path_str(slot) +
                               " holds a map the editor did not write (an original map?); it is never overwritten: "
                               "choose another folder");
}

// The source's files are found as the reader finds them, in any letter case: a source whose
// files and sidecar are spelled in lower case is copied whole, under the files' own names, and
// the slot stays the editor's for the next copy.
TEST(CopyToDosbox, SourceSpelledInLowerCaseIsCopiedWithItsSidecar) {
  testing::TempDir dir;
  const fs::path source = editor_folder(dir / "src", 2);
  // names() returns a finished list, so the renaming does not disturb a directory walk that is
  // still running.
  for (const std::string& name : names(source)) fs::rename(source / name, source / detail::lower(name));
  const fs::path c = drive(dir / "c");
  // The second round is the real proof: had the first copy left the sidecar behind, the slot would
  // count as foreign and the copy over it would be refused despite overwrite.
  for (int copy = 0; copy < 2; ++copy) {
    SCOPED_TRACE(copy == 0 ? "into an empty slot" : "over the first copy");
    const ExportResult result = copy_to_dosbox(source, c, 2, true);
    ASSERT_TRUE(result.ok) << result.message;
    const fs::path slot = dosbox_slot_folder(c, 2);
    EXPECT_TRUE(fs::exists(slot / "VELKOR.JSON"));
    EXPECT_TRUE(fs::exists(slot / "MAP"));
    EXPECT_EQ(testing::read_file(slot / "VELKOR.JSON"), testing::read_file(source / "velkor.json"));
    EXPECT_EQ(testing::read_file(slot / "AV.DAT"), testing::read_file(source / "av.dat"));
  }
}

TEST(CopyToDosbox, FailurePartWayLeavesTheSlotByteForByte) {
  testing::TempDir dir;
  const fs::path c = drive(dir / "c");
  // The old map has profile 5 and the new one profile 2, so the two differ and a mixture of them
  // in the slot could be seen.
  ASSERT_TRUE(copy_to_dosbox(editor_folder(dir / "old", 5), c, 2, false).ok);
  dir.write("c/KALOMBRA/T6/MAP02/EXTRA.TXT", "stays");
  // The slot's MB.DAT differs from the new one, which comes first and is copied before the failure.
  dir.write("c/KALOMBRA/T6/MAP02/MB.DAT", std::vector<std::uint8_t>(16384, 0x42));
  const fs::path source = editor_folder(dir / "src", 2);
  // A guard for the test itself: with equal MB.DAT files, a new one left in place after the
  // failure would look like the old one.
  ASSERT_NE(testing::read_file(source / "MB.DAT"), testing::read_file(dosbox_slot_folder(c, 2) / "MB.DAT"));
  // Taken after all preparations and over the whole drive, so that a temporary file left next to
  // the slot is noticed as well as a change inside it.
  const auto before = testkit::tree_bytes(c);
  // MB.DAT (16384 bytes) fits below the limit, MR.DAT (32768 bytes) does not.
  testkit::with_file_size_limit(20000, [&] {
    const ExportResult result = copy_to_dosbox(source, c, 2, true);
    // The text returned is the verdict: empty when the copy failed in the expected way, otherwise
    // what went wrong.
    if (result.ok) return std::string("the copy did not fail");
    if (!result.message.starts_with("copying MR.DAT to " + log::path_str(dosbox_slot_folder(c, 2)) + " failed: "))
      return "unexpected message: " + result.message;
    return std::string();
  });
  EXPECT_EQ(testkit::tree_bytes(c), before) << "the old slot stays as it was, nothing half-written beside it";
}

TEST(CopyToDosbox, LinksBelowDriveCAreRefusedNamingTheLink) {
  testing::TempDir dir;
  const fs::path source = editor_folder(dir / "src", 1);
  // A complete target for the links: were a link followed, the copy would find its folders and
  // could write into this MAP01.
  fs::create_directories(dir / "outside" / "T6" / "MAP01");
  const std::vector<std::pair<std::string, fs::path>> cases = {
      {"KALOMBRA", dir / "outside"},
      {"KALOMBRA/T6", dir / "outside" / "T6"},
      {"KALOMBRA/T6/MAP01", dir / "outside" / "T6" / "MAP01"},
  };
  for (const auto& [link, to] : cases) {
    SCOPED_TRACE(link);
    // The link lengths 8, 11 and 17 give c_8, c_11 and c_17, so the cases do not share a drive.
    const fs::path c = dir / ("c_" + std::to_string(link.size()));
    // Creates the levels above the link as real folders, so in each case the link is the only one
    // on the way and the message must name it.
    fs::create_directories((c / link).parent_path());
    fs::create_directory_symlink(to, c / link);
    for (const bool overwrite : {false, true}) {
      const ExportResult result = copy_to_dosbox(source, c, 1, overwrite);
      EXPECT_FALSE(result.ok);
      EXPECT_EQ(result.message, "copy to DOSBox refused: " + log::path_str(c / link) +
                                    " is a symbolic link; nothing is written through a link below drive C");
    }
    // The refusal has to come before the first write; the link's target must still hold nothing
    // but the empty MAP01.
    EXPECT_TRUE(fs::is_empty(dir / "outside" / "T6" / "MAP01"));
    EXPECT_EQ(names(dir / "outside" / "T6"), std::vector<std::string>{"MAP01"});
  }
}

}  // namespace
}  // namespace vlk::editor
