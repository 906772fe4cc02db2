/*
 * Runs the editor's two exports, and the copy to DOSBox, against real folders in a temporary
 * directory. A test builds a document, from a folder on disk or from the blank template, exports
 * it, and then looks at what is on disk: names and sizes, the set read back, the folder rules, and
 * the sidecar through jq. Refusals are compared by their whole message, and where a target already
 * exists a snapshot taken before the call must equal one taken after it. The tests share no state,
 * but within a test the order matters, since later exports meet the folder that earlier ones left
 * behind.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <vlk/core/log.hpp>
#include <vlk/editor/export.hpp>
#include <vlk/editor/validate.hpp>
#include <vlk/save/json.hpp>
#include <vlk/save/sidecar_sections.hpp>
#include <vlk/sim/rule_options.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

#include "editor_kit.hpp"
#include "folder_holder.hpp"

namespace vlk::editor {
namespace {

namespace fs = std::filesystem;
using save::Json;
using save::SaveFile;
using testkit::blank_map_set;
using testkit::game_tables;
using testkit::write_set;

// The read report is dropped, so callers see a problem with the folder only through the document
// they get back.
std::unique_ptr<Document> open_folder(const fs::path& folder) {
  save::IoReport report;
  return Document::open(folder, game_tables(), report);
}

// The names of the entries of a folder, sorted.
std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> out;
  for (const fs::directory_entry& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  // directory_iterator promises no order, so the names are sorted before anything compares them
  // with a fixed list.
  std::sort(out.begin(), out.end());
  return out;
}

// Builds the list that `entries` should return: the first `count` names of save::kSpecs plus
// `more`, sorted the same way so that the two vectors compare with ==. The order of kSpecs
// matters: the first 13 are the files of a map, the first 16 add the event files of a save.
std::vector<std::string> with_files(std::size_t count, std::vector<std::string> more) {
  for (std::size_t i = 0; i < count; ++i) more.emplace_back(save::kSpecs[i].name);
  std::sort(more.begin(), more.end());
  return more;
}

// Every entry below `root` (links not followed) with its modification time.
std::map<std::string, fs::file_time_type> tree_times(const fs::path& root) {
  std::map<std::string, fs::file_time_type> out;
  // last_write_time follows a link and throws when its target is gone, so a link is entered with a
  // default time and only its presence is compared. Folders are entries too, so a change to the
  // list of a folder's files can show in that folder's own time.
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
    out[it->path().string()] = fs::symlink_status(it->path()).type() == fs::file_type::symlink
                                   ? fs::file_time_type{}
                                   : fs::last_write_time(it->path());
  return out;
}

// Returns what jq prints, including its final newline, so expected texts end in \n. If jq fails,
// the result is a text such as "exit 2", which then appears in the failed comparison instead of an
// empty string. A key that is absent prints as null.
std::string jq(const std::string& filter, const fs::path& file) {
  const testing::CommandResult r = testing::run("jq -c " + testing::shell_quote(filter) + " " +
                                                testing::shell_quote(file.string()));
  return r.exit_code == 0 ? r.out : "exit " + std::to_string(r.exit_code);
}

// A map folder of the blank template whose AV.DAT has the scenario word `profile` (0 included).
fs::path blank_folder(const fs::path& folder, unsigned profile, std::string_view name = "BLANK") {
  // The template takes a profile from 1 to 10 only, so any other value borrows template 1 and is
  // put in place by the two bytes below.
  save::SaveSet set = blank_map_set(profile >= 1 && profile <= 10 ? profile : 1, name);
  // The word is stored low byte first: 300 (0x012C) becomes 0x2C, 0x01. Writing the bytes directly
  // is what lets a test have a number the validator rejects, such as 0.
  set.file(SaveFile::av)[0] = static_cast<std::uint8_t>(profile);
  set.file(SaveFile::av)[1] = static_cast<std::uint8_t>(profile >> 8);
  write_set(set, folder);
  return folder;
}

// The blank map with a bus in the extra slot 52, kept in the sidecar as the editor keeps it.
fs::path extra_bus_folder(const fs::path& folder) {
  // `net` is a copy, so it stays valid after the temporary document is gone at the end of this
  // statement. Slots 52..61 are buses 21..30, which makes slot 52 the first of the extra ones.
  sim::transport::Network net = Document::create_blank(game_tables(), 1, "BUSES")->network();
  sim::transport::Vehicle& bus = net.vehicles[52];
  bus.model = 43;
  bus.cars_n = 1;
  bus.cars[0] = {1, 1, 0};
  bus.state = sim::transport::VehicleState::running;
  save::SaveSet set = blank_map_set(1, "BUSES");
  // Only the sidecar learns of the bus. The set itself is that of the blank map, so the bus
  // reaches a document only if opening the folder reads this key.
  set.sidecar().unknown.set(std::string(save::kExtraBusesKey), save::extra_buses_to_json(net));
  write_set(set, folder);
  return folder;
}

// Default options refuse a target that exists and is not empty, so a test that exports over an
// earlier result passes these instead.
ExportOptions overwrite() {
  ExportOptions options;
  options.overwrite = true;
  return options;
}

TEST(ExportMap, ValidatorErrorsRefuseBeforeTheTarget) {
  testing::TempDir dir;
  const std::unique_ptr<Document> doc = open_folder(blank_folder(dir / "in", 0, "ZERO"));
  // This path is one the target guard refuses as well, because it lies below original/cd. Getting
  // the validator's message here therefore shows that the document is checked before the target is
  // looked at.
  const fs::path media = dir / "original" / "cd" / "MAP01";
  testing::LogCapture log;
  const ExportResult map = export_map(*doc, media, overwrite());
  EXPECT_FALSE(map.ok);
  EXPECT_EQ(map.message,
            "MAPnn export of 'ZERO' refused: the validator reports 1 error(s); fix them first (first: [F-AV-SCENARIO] "
            "scenario number 0 (1..10))");
  ASSERT_EQ(map.blocking.size(), 1u);
  EXPECT_EQ(map.blocking[0].rule, "F-AV-SCENARIO");
  // A refusal fills only the message and the blocking findings. The path, the hash and the notes
  // stay empty, so a caller cannot take them for the result of a write.
  EXPECT_TRUE(map.written.empty() && map.files_hash.empty() && map.notes.empty());
  const ExportResult save = export_scenario_save(*doc, media, overwrite(), sim::RuleOptions{});
  EXPECT_EQ(save.message,
            "scenario-as-save export of 'ZERO' refused: the validator reports 1 error(s); fix them first (first: "
            "[F-AV-SCENARIO] scenario number 0 (1..10))");
  // One log line for each of the two exports.
  EXPECT_EQ(log.count("refused: the validator reports 1 error(s)"), 2u);
  // Not even the parent folders of the target may be created by a refused export.
  EXPECT_FALSE(fs::exists(dir / "original"));
}

TEST(ExportMap, SaveFolderBecomesAMapFolder) {
  testing::require_tools({"jq", "stat"});
  testing::TempDir dir;
  // Profile 3 matches the slot MAP03 used below. With any other number the export would add a note
  // and the check for empty notes would fail.
  write_set(blank_map_set(3, "FROM SAVE"), dir / "SAV03", save::WriteKind::save_folder);
  const std::unique_ptr<Document> doc = open_folder(dir / "SAV03");
  ASSERT_TRUE(doc->is_save());
  const std::string hash = doc->state_hash();
  const fs::path out = dir / "MAP03";
  const ExportResult result = export_map(*doc, out, ExportOptions{});
  ASSERT_TRUE(result.ok) << result.message;
  // The marker SAV and the three event files of the save are not carried over; the marker MAP
  // takes their place.
  EXPECT_EQ(entries(out), with_files(13, {"MAP", "VELKOR.JSON"}));
  for (std::size_t i = 0; i < save::kMapFileCount; ++i) {
    const std::string file = (out / std::string(save::kSpecs[i].name)).string();
    EXPECT_EQ(testing::run("stat -c %s " + testing::shell_quote(file)).out, std::to_string(save::kSpecs[i].size) + "\n")
        << file;
  }
  EXPECT_EQ(fs::file_size(out / "MAP"), 0u);
  // With -e, jq exits non-zero when the value is null or false, so exit code 0 means the sidecar
  // has a provenance entry. The output itself is thrown away.
  EXPECT_EQ(testing::run("jq -e .map.provenance " + testing::shell_quote((out / "VELKOR.JSON").string()) +
                         " > /dev/null")
                .exit_code,
            0);
  // The call to front() is harmless on an empty list: gtest evaluates the streamed part only when
  // the expectation fails, and then there is at least one note.
  EXPECT_TRUE(result.notes.empty()) << result.notes.front();
  EXPECT_TRUE(result.blocking.empty());
  EXPECT_EQ(result.written, out);
  EXPECT_EQ(result.message, "'FROM SAVE' written as map folder " + log::path_str(out) + " (hash " + result.files_hash + ")");
  save::IoReport report;
  // The hash is worked out again from the files on disk, so it vouches for the bytes written and
  // not only for those the export held in memory.
  EXPECT_EQ(result.files_hash, Document::files_hash(save::SaveSet::read(out, save::SetKind::detect, report)));
  EXPECT_EQ(result.files_hash, hash) << "an unedited map keeps its state hash";
  EXPECT_TRUE(validate_folder(out).empty());
  // The document does not change and still is a save.
  EXPECT_EQ(doc->state_hash(), hash);
  EXPECT_TRUE(doc->is_save());
  EXPECT_TRUE(open_folder(out)->provenance().derived_from_original());
}

// A folder name decides which note an export gives, and the note never stops the export. A name
// that is a slot gives a note only when its number differs from the profile; any other name gives
// the advice to copy the folder into a slot.
TEST(ExportMap, SlotNotes) {
  struct Case {
    const char* folder;
    unsigned profile;
    std::optional<std::string> note;
  };
  const auto first = [](unsigned profile) {
    return "the original finds maps only as MAP01..MAP10; copy the folder into such a slot (the slot number is the "
           "scenario profile, now " +
           std::to_string(profile) + ")";
  };
  // The rows cover both edges of the slot range: MAP10 is a slot, MAP00 and MAP11 are not. The
  // lower-case map07 counts as slot 7, and the note repeats the name as it was given. SAV01 has a
  // number but is no map slot.
  const std::vector<Case> cases = {
      {"MAP03", 3, std::nullopt},
      {"MAP03", 5, "the original starts MAP03 with scenario profile 3 (the slot number), the map's profile is 5"},
      {"map07", 7, std::nullopt},
      {"map07", 2, "the original starts map07 with scenario profile 7 (the slot number), the map's profile is 2"},
      {"MAP10", 10, std::nullopt},
      {"MAP00", 3, first(3)},
      {"MAP11", 3, first(3)},
      {"MyMap", 4, first(4)},
      {"SAV01", 1, first(1)},
  };
  testing::TempDir dir;
  for (const Case& c : cases) {
    const std::unique_ptr<Document> doc = Document::create_blank(game_tables(), c.profile, "SLOTS");
    // The profile is part of the path so that equal folder names do not meet: MAP03 is written
    // once as 3/MAP03 and once as 5/MAP03. In one shared folder the second export would be
    // refused, as the target would no longer be empty.
    const fs::path out = dir / std::to_string(c.profile) / c.folder;
    const ExportResult result = export_map(*doc, out, ExportOptions{});
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.notes, c.note ? std::vector<std::string>{*c.note} : std::vector<std::string>{})
        << c.folder << " " << c.profile;
  }
}

TEST(ExportMap, UnlimitedCatalogueIsRefusedByBothExports) {
  testing::TempDir dir;
  // 511 stacks besides the blank ground's row: one more than the original holds. The fixture
  // writes each row number into the stack, so rows whose low byte is a tower sprite are skipped.
  std::vector<unsigned> rows;
  // Skips 18 of every 256 rows, those with low byte 0x96..0xA7. Rows 2..255 give 236 numbers, rows
  // 256..511 give 238, and the remaining 37 are rows 512..548, so the last row is 548.
  for (unsigned r = 2; rows.size() < 511; ++r)
    if ((r & 0xFF) < 0x96 || (r & 0xFF) > 0xA7) rows.push_back(r);
  testkit::write_extended_folder(dir / "WIDE", rows);
  const std::unique_ptr<Document> doc = open_folder(dir / "WIDE");
  ASSERT_EQ(doc->map().used_cell_types(), 512u);
  // The message counts rows up to the highest one, skipped rows included: 548 + 1 = 549. That is
  // more than the 512 stacks in use, so the two numbers must not be mixed up.
  const std::string db_rows = std::to_string(rows.back() + 1);
  const auto text = [&](const char* what) {
    return std::string(what) + " refused: the map uses the unlimited cell catalogue (" + db_rows +
           " DB rows; the original holds 512 incl. the void row), so it is remake-only and the original would list it "
           "as an empty slot. Remove stacks until at most 511 are in use, or keep it as a remake map (Save)";
  };
  testing::LogCapture log;
  const ExportResult map = export_map(*doc, dir / "MAP01", ExportOptions{});
  EXPECT_FALSE(map.ok);
  EXPECT_EQ(map.message, text("MAPnn export"));
  const ExportResult save = export_scenario_save(*doc, dir / "SAV01", ExportOptions{}, sim::RuleOptions{});
  EXPECT_EQ(save.message, text("scenario-as-save export"));
  // The log has its own shorter wording, so it is counted separately from the message shown to the
  // user.
  EXPECT_EQ(log.count("refused: catalogue extension with " + db_rows + " DB rows"), 2u);
  EXPECT_FALSE(fs::exists(dir / "MAP01"));
  EXPECT_FALSE(fs::exists(dir / "SAV01"));
}

TEST(ExportMap, GuardRefusalsChangeNothing) {
  testing::TempDir dir;
  const std::unique_ptr<Document> doc = open_folder(blank_folder(dir / "in", 1));
  // This map is put there by write_set and not by an export, which is what makes the guard treat
  // it as somebody else's.
  blank_folder(dir / "out" / "original_map", 1);
  dir.write("out/full/notes.txt", "x");
  // Taken after the setup and before the first export. Comparing times as well as names also
  // catches a file that was rewritten with the same content.
  const auto before = tree_times(dir / "out");
  struct Case {
    fs::path target;
    bool overwrite;
    std::string text;
  };
  // Three of the four rows ask for overwriting and are refused all the same; only the non-empty
  // folder is a matter of confirmation. Original/Floppy shows that the check for the media folders
  // ignores case, and that it works on a path that does not exist yet.
  const std::vector<Case> cases = {
      {dir / "out" / "original_map", true,
       " holds a map the editor did not write (an original map?); it is never overwritten: choose another folder"},
      {dir / "out" / "full", false, " exists and is not empty; confirm overwriting (CLI: --force)"},
      {dir / "out" / "full" / "notes.txt", true, " exists and is not a folder"},
      {dir / "out" / "Original" / "Floppy", true,
       " is below original/cd or original/floppy: the game media are never written"},
  };
  for (const Case& c : cases) {
    ExportOptions options;
    options.overwrite = c.overwrite;
    const ExportResult map = export_map(*doc, c.target, options);
    // Both exports give the same reason for the same target; only the words in front of "refused"
    // differ.
    EXPECT_EQ(map.message, "MAPnn export refused: " + log::path_str(c.target) + c.text);
    const ExportResult save = export_scenario_save(*doc, c.target, options, sim::RuleOptions{});
    EXPECT_EQ(save.message, "scenario-as-save export refused: " + log::path_str(c.target) + c.text);
    EXPECT_FALSE(map.ok || save.ok);
  }
  EXPECT_EQ(tree_times(dir / "out"), before);
}

// Links in the target are never followed: a link under one of the export's own names is replaced
// itself, a link of the player's stays as it is, and what either names is never touched.
TEST(ExportMap, LinksInTheTargetAreNeverFollowed) {
  testing::TempDir dir;
  const std::unique_ptr<Document> doc = Document::create_blank(game_tables(), 1, "LINKS");
  const fs::path out = dir / "MAP01";
  // This first export makes the folder one that the editor wrote. Without it the guard would
  // refuse the later overwriting, whatever the options say.
  ASSERT_TRUE(export_map(*doc, out, ExportOptions{}).ok);
  const fs::path outside = dir.write("outside.bin", "keep");
  const fs::path elsewhere = dir.write("elsewhere/kept.txt", "keep too").parent_path();
  // One of the map's own files is swapped for a link to a file outside, so an export that opened
  // MB.DAT for writing in place would change outside.bin.
  fs::remove(out / "MB.DAT");
  fs::create_symlink(outside, out / "MB.DAT");
  fs::create_directory_symlink(elsewhere, out / "saves");
  fs::create_symlink(dir / "nowhere", out / "dangling");

  const auto before = testkit::tree_bytes(dir.path());
  EXPECT_EQ(
      export_map(*doc, out, ExportOptions{}).message,
      "MAPnn export refused: " + log::path_str(out) + " exists and is not empty; confirm overwriting (CLI: --force)");
  EXPECT_EQ(testkit::tree_bytes(dir.path()), before);

  const ExportResult written = export_map(*doc, out, overwrite());
  ASSERT_TRUE(written.ok) << written.message;
  // symlink_status looks at the entry itself. A plain status would follow a link and report a
  // regular file even if the link were still there.
  EXPECT_EQ(fs::symlink_status(out / "MB.DAT").type(), fs::file_type::regular);
  EXPECT_EQ(fs::file_size(out / "MB.DAT"), 16384u);
  std::map<std::string, std::string> expected = before;
  const auto after = testkit::tree_bytes(dir.path());
  // The new contents of the map's .DAT files are accepted as they are, which leaves the comparison
  // strict for the rest: the marker, the sidecar, the links and the files outside must equal the
  // first snapshot.
  for (const auto& [path, content] : after)
    if (path.starts_with("MAP01/") && path.ends_with(".DAT")) expected[path] = content;
  expected["MAP01/MB.DAT"] = after.at("MAP01/MB.DAT");
  EXPECT_EQ(after, expected) << "only the map's own files changed; the links and what they name stay";
  EXPECT_EQ(fs::read_symlink(out / "saves"), elsewhere);
  EXPECT_EQ(fs::read_symlink(out / "dangling"), dir / "nowhere");
  EXPECT_TRUE(validate_folder(out).empty());

  // A link named CI.DAT is no regular file and stays: the folder then reads as a save, which the
  // check of the written folder reports; what the link names is untouched.
  const fs::path event = dir.write("event.bin", "keep it");
  fs::create_symlink(event, out / "CI.DAT");
  // The link adds a CI.DAT that reads as "keep it", 7 bytes long, which is the size named in the
  // message below.
  const ExportResult as_save = export_map(*doc, out, overwrite());
  EXPECT_FALSE(as_save.ok);
  EXPECT_EQ(as_save.message,
            log::path_str(out) + " was written but does not pass the folder rules: CI.DAT has 7 bytes, expected 149");
  // The path is set although `ok` is false, because at this point the folder has been written. A
  // caller must not read a failure as "nothing happened".
  EXPECT_EQ(as_save.written, out);
  EXPECT_EQ(fs::read_symlink(out / "CI.DAT"), event);
  EXPECT_EQ(testing::read_text(event), "keep it");
  EXPECT_EQ(testing::read_text(outside), "keep");

  // A target that is itself a link is refused by the guard.
  fs::create_directory_symlink(out, dir / "linked");
  const ExportResult linked = export_map(*doc, dir / "linked", overwrite());
  EXPECT_EQ(linked.message, "MAPnn export refused: " + log::path_str(dir / "linked") +
                                " is a symbolic link; an export never writes through a link: name the folder or file "
                                "itself");
}

TEST(ExportMap, FailurePartWayLeavesTheTargetByteForByte) {
  testing::TempDir dir;
  const fs::path out = dir / "MAP01";
  // The target starts as a complete scenario save, so it has files that a map export would remove
  // as well as files it would replace. A failure half way could therefore show as a missing file
  // or as a changed one.
  ASSERT_TRUE(export_scenario_save(*Document::create_blank(game_tables(), 1, "FIRST"), out, ExportOptions{},
                                   sim::RuleOptions{}).ok);
  dir.write("MAP01/NOTES.TXT", "mine");
  const auto before = testkit::tree_bytes(dir.path());
  const std::unique_ptr<Document> doc = Document::create_blank(game_tables(), 2, "SECOND");
  // MB.DAT (16384 bytes) fits below the limit, MR.DAT (32768 bytes) does not.
  testkit::with_file_size_limit(20000, [&] {
    const std::string failed = "writing " + log::path_str(out) + " failed: ";
    const ExportResult map = export_map(*doc, out, overwrite());
    if (map.ok || !map.message.starts_with(failed)) return "map export: " + map.message;
    const ExportResult save = export_scenario_save(*doc, out, overwrite(), sim::RuleOptions{});
    if (save.ok || !save.message.starts_with(failed)) return "scenario save: " + save.message;
    return std::string();
  });
  EXPECT_EQ(testkit::tree_bytes(dir.path()), before) << "the old folder stays as it was, nothing left beside it";

  // Without the limit the map takes the place of the earlier save, whose own files go (CI.DAT,
  // CE.DAT, CJ.DAT, SAV), and the player's file stays.
  ASSERT_TRUE(export_map(*doc, out, overwrite()).ok);
  EXPECT_EQ(entries(out), with_files(13, {"MAP", "NOTES.TXT", "VELKOR.JSON"}));
  EXPECT_EQ(testing::read_text(out / "NOTES.TXT"), "mine");
  // Lists the parent folder: a working folder or backup left beside MAP01 would show up here.
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"MAP01"});
}

TEST(ExportScenarioSave, WritesTheStartOfANewGame) {
  testing::require_tools({"jq"});
  testing::TempDir dir;
  const std::unique_ptr<Document> doc = Document::create_blank(game_tables(), 2, "START");
  // Both start values are given, so the save takes its start from the map and the export has no
  // note to add.
  doc->set_map_info(Json::parse(
      R"({"author":"me","remake_only":{"start_cash":250000,"start_date":{"year":12,"month":3,"day":7},"dosbox_ignores":true}})"));
  // Taken after the map info is set, so the comparison at the end is about the export alone.
  const std::string hash = doc->state_hash();
  const fs::path out = dir / "SAV01";
  const ExportResult result = export_scenario_save(*doc, out, ExportOptions{}, sim::RuleOptions{});
  ASSERT_TRUE(result.ok) << result.message;
  // 16 files and not 13: a save has CI.DAT, CE.DAT and CJ.DAT besides the files of a map, and the
  // marker SAV in place of MAP.
  EXPECT_EQ(entries(out), with_files(16, {"SAV", "VELKOR.JSON"}));
  EXPECT_TRUE(result.message.starts_with("'START' written as scenario save " + log::path_str(out) + ": profile 2, cash "))
      << result.message;
  EXPECT_TRUE(result.message.ends_with(", date 12-03-07")) << result.message;
  EXPECT_TRUE(result.notes.empty()) << result.notes.front();
  EXPECT_EQ(result.written, out);
  save::IoReport report;
  const save::SaveSet back = save::SaveSet::read(out, save::SetKind::detect, report);
  ASSERT_TRUE(back.is_save());
  EXPECT_EQ(result.files_hash, Document::files_hash(back));
  const save::AvImage av = back.av();
  EXPECT_EQ(av.scenario(), 2u);
  EXPECT_EQ(av.state.year, 12u);
  EXPECT_EQ(av.state.month, 3u);
  EXPECT_EQ(av.state.day, 7u);
  // The amount is taken from the file read back, so this ties the message to what the save really
  // holds, without fixing the number itself.
  EXPECT_NE(result.message.find("cash " + std::to_string(av.state.cash) + ","), std::string::npos) << result.message;
  EXPECT_TRUE(validate_folder(out).empty());
  // No extra bus is in use, so the sidecar must not list anything that goes beyond the original
  // game.
  EXPECT_EQ(jq(".remake_extras", out / "VELKOR.JSON"), "null\n");
  EXPECT_EQ(jq(".map.author", out / "VELKOR.JSON"), "\"me\"\n");
  EXPECT_EQ(doc->state_hash(), hash);
  EXPECT_EQ(open_folder(out)->is_save(), true);
}

// A bad start cash and a bad start date are treated differently: the cash is ignored with a note
// and the export goes on, the date refuses it. Each call has a folder of its own, because default
// options do not write over the one before.
TEST(ExportScenarioSave, OptionNotesAndRefusals) {
  testing::TempDir dir;
  const std::unique_ptr<Document> doc = Document::create_blank(game_tables(), 1, "NOTES");
  constexpr const char* kNoStart =
      "the map has no remake-only start cash or date: the save starts with the original's values";
  ExportResult result = export_scenario_save(*doc, dir / "a", ExportOptions{}, sim::RuleOptions{});
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(result.notes, std::vector<std::string>{kNoStart});

  // The cash is a string and not a number. It is dropped, which leaves the map without any start
  // value, so the general note follows the one about the cash.
  doc->set_map_info(Json::parse(R"({"remake_only":{"start_cash":"500"}})"));
  result = export_scenario_save(*doc, dir / "b", ExportOptions{}, sim::RuleOptions{});
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(result.notes, (std::vector<std::string>{
                              "remake_only.start_cash is not a number in 0..2000000000; ignored", kNoStart}));

  // Month 13 is out of range as well, but the message names only the year.
  doc->set_map_info(Json::parse(R"({"remake_only":{"start_date":{"year":1990,"month":13,"day":1}}})"));
  result = export_scenario_save(*doc, dir / "c", ExportOptions{}, sim::RuleOptions{});
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.message,
            "scenario-as-save export refused: remake-only options: start date 1990-13-1: year 1990 outside 1..999");
  EXPECT_FALSE(fs::exists(dir / "c"));
}

TEST(ExportScenarioSave, ExtraBusesStoreTheirTweak) {
  testing::require_tools({"jq"});
  testing::TempDir dir;
  const std::unique_ptr<Document> doc = open_folder(extra_bus_folder(dir / "in"));
  // Guards the rest of the test: if the sidecar's bus were lost on opening, the exports below
  // would have nothing extra to store or drop.
  ASSERT_TRUE(doc->network().extra_buses_used());
  testing::LogCapture log;
  const ExportResult save = export_scenario_save(*doc, dir / "SAV01", ExportOptions{}, sim::RuleOptions{});
  ASSERT_TRUE(save.ok) << save.message;
  const fs::path sidecar = dir / "SAV01" / "VELKOR.JSON";
  // The key contains a dot, so it needs the bracket form; .options.tweak.more_buses would look for
  // an object named tweak. The rule options passed in are the defaults, and the value true comes
  // from the bus in use.
  EXPECT_EQ(jq(".options[\"tweak.more_buses\"]", sidecar), "true\n");
  EXPECT_EQ(jq(".remake_extras", sidecar), "[\"more_buses\"]\n");
  EXPECT_EQ(jq(".vanilla", sidecar), "false\n");
  EXPECT_EQ(jq(".remake_only", sidecar), "true\n");
  EXPECT_EQ(log.count("scenario save: buses 21..30 in use, tweak.more_buses stored in the save"), 1u);

  // The same document as a map: the format has no place for these buses, so they are dropped, but
  // the export succeeds and says so in a note and in the log.
  const ExportResult map = export_map(*doc, dir / "MAP01", ExportOptions{});
  ASSERT_TRUE(map.ok) << map.message;
  EXPECT_EQ(map.notes,
            std::vector<std::string>{"buses 21..30 (slots 52..61) are not part of the original map format and were dropped"});
  EXPECT_EQ(log.count("were dropped"), 1u);
}

TEST(ExportMap, OverAnEarlierScenarioSaveLeavesAMap) {
  testing::TempDir dir;
  const std::unique_ptr<Document> doc = Document::create_blank(game_tables(), 1, "BOTH");
  const fs::path out = dir / "MAP01";
  ASSERT_TRUE(export_scenario_save(*doc, out, ExportOptions{}, sim::RuleOptions{}).ok);
  EXPECT_EQ(entries(out), with_files(16, {"SAV", "VELKOR.JSON"}));
  ExportResult result = export_map(*doc, out, ExportOptions{});
  EXPECT_EQ(result.message, "MAPnn export refused: " + log::path_str(out) +
                                " exists and is not empty; confirm overwriting (CLI: --force)");
  result = export_map(*doc, out, overwrite());
  ASSERT_TRUE(result.ok) << result.message;
  // The three event files and SAV have to go, not just be joined by the map's files. With them
  // left in place the folder would still read as a save.
  EXPECT_EQ(entries(out), with_files(13, {"MAP", "VELKOR.JSON"}));
  EXPECT_TRUE(validate_folder(out).empty());
  save::IoReport report;
  EXPECT_FALSE(save::SaveSet::read(out, save::SetKind::detect, report).is_save());
  // And back: a save over the map drops the marker MAP.
  ASSERT_TRUE(export_scenario_save(*doc, out, overwrite(), sim::RuleOptions{}).ok);
  EXPECT_EQ(entries(out), with_files(16, {"SAV", "VELKOR.JSON"}));
}

// The folder on disk, with whatever else it holds, is judged by the folder rules once the export
// has written its files. A player's folder named CI.DAT is no file of a map and stays, so the
// folder reads as a save that lacks its event files: the export says it wrote the folder, names
// the first finding and keeps all of them.
TEST(ExportMap, FolderRulesJudgeTheWrittenFolder) {
  testing::TempDir dir;
  const std::unique_ptr<Document> doc = Document::create_blank(game_tables(), 1, "RULES");
  // A reference for the comparisons at the end: the same document exported into a folder with
  // nothing else in it.
  const ExportResult clean = export_map(*doc, dir / "clean", ExportOptions{});
  ASSERT_TRUE(clean.ok) << clean.message;
  EXPECT_TRUE(clean.blocking.empty());

  const fs::path out = dir / "MAP01";
  // Creates MAP01 with a folder in it that has a file's name. The target is then not empty, so the
  // export below needs overwriting confirmed, but it holds no map that the guard would protect.
  dir.write("MAP01/CI.DAT/mine.txt", "mine");
  testing::LogCapture log;
  const ExportResult result = export_map(*doc, out, overwrite());
  const std::string message = log::path_str(out) + " was written but does not pass the folder rules: CI.DAT is missing";
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.message, message);
  std::vector<std::string> findings;
  for (const Finding& f : result.blocking) findings.push_back(f.message);
  // The message stops at the first finding, while `blocking` has all three, in the order of the
  // rules.
  EXPECT_EQ(findings, (std::vector<std::string>{"CI.DAT is missing", "CE.DAT is missing", "CJ.DAT is missing"}));
  EXPECT_EQ(result.written, out);
  // The hash equals that of the clean export: the player's folder is no part of the set, so the
  // map itself is judged complete even though its folder fails.
  EXPECT_EQ(result.files_hash, clean.files_hash);
  EXPECT_TRUE(result.notes.empty());
  EXPECT_EQ(log.count(message), 1u);
  // The map's files are there beside the player's folder, which is kept with what it holds.
  EXPECT_EQ(entries(out), with_files(13, {"CI.DAT", "MAP", "VELKOR.JSON"}));
  EXPECT_EQ(testing::read_text(out / "CI.DAT" / "mine.txt"), "mine");
  for (std::size_t i = 0; i < save::kMapFileCount; ++i) {
    const std::string file(save::kSpecs[i].name);
    EXPECT_EQ(testing::read_file(out / file), testing::read_file(dir / "clean" / file)) << file;
  }
}

// Every export into a folder that another program is writing into says so and writes nothing:
// after its wait (the command line's), or at once for a wait of none (the editor's window).
TEST(ExportTargets, FolderThatAnotherProgramWritesIntoIsRefusedSayingSo) {
  testing::TempDir dir;
  const std::unique_ptr<Document> doc = Document::create_blank(game_tables(), 3, "HELD");
  ASSERT_TRUE(export_map(*doc, dir / "MAP03", ExportOptions{}).ok);
  fs::create_directories(dir / "c" / "KALOMBRA" / "T6" / "MAP03");
  ExportOptions options;
  options.overwrite = true;
  // With no wait an export that meets a held folder gives up at once, which also keeps the test
  // quick.
  options.wait = std::chrono::milliseconds(0);
  struct Row {
    const char* what;
    fs::path target;
    std::function<ExportResult()> run;
  };
  // `target` is the folder that gets locked and the one the message names. For the copy that is
  // MAP03 below the game's folder, not the source map, which stays free to be read.
  const std::vector<Row> rows = {
      {"MAPnn export", dir / "MAP03", [&] { return export_map(*doc, dir / "MAP03", options); }},
      {"scenario-as-save export", dir / "SAVE",
       [&] { return export_scenario_save(*doc, dir / "SAVE", options, sim::RuleOptions{}); }},
      {"copy to DOSBox", dir / "c" / "KALOMBRA" / "T6" / "MAP03",
       [&] { return copy_to_dosbox(dir / "MAP03", dir / "c", 3, true, std::chrono::milliseconds(0)); }},
  };
  // The holder opens the folder, so it has to exist before the loop starts. It is empty, and a
  // refusal has to leave it so.
  fs::create_directories(dir / "SAVE");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const auto before = testkit::tree_bytes(dir.path());
    testkit::FolderHolder holder(row.target);
    // If the child could not take the lock, the export would simply succeed and the checks below
    // would mislead, so the test stops here.
    ASSERT_TRUE(holder.held());
    const ExportResult result = row.run();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, std::string(row.what) + " refused: " + log::path_str(row.target) +
                                  ": another program is writing into it; nothing was written");
    EXPECT_EQ(testkit::tree_bytes(dir.path()), before);
    // release() waits for the child to end, so the lock is gone before the next call. The same
    // call then succeeds, which shows that the refusal left nothing behind that blocks a second
    // try.
    holder.release();
    EXPECT_TRUE(row.run().ok) << "once the other program is done";
  }
}

}  // namespace
}  // namespace vlk::editor
