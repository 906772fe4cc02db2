/*
 * Checks how a Document comes into being and what it then reports: opened from a map folder,
 * opened from an in-memory set, created blank or as a cleared copy. The folder tests build a map
 * in a TempDir, change its files or its sidecar, open it and compare the result with exact values.
 * The state hash runs through nearly all of it, standing for the file image when opened state,
 * journal base and provenance are compared. Map info is kept apart from that hash. Refusals and
 * log lines are matched by their text, so rewording a message fails a test here.
 */
#include <gtest/gtest.h>

#include "editor_kit.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <vlk/content/fixtures.hpp>
#include <vlk/editor/document.hpp>
#include <vlk/editor/template.hpp>
#include <vlk/save/catalogue_ext.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/world/exe_tables.hpp>

namespace vlk::editor {
namespace {

using testkit::game_tables;
using testkit::write_extended_folder;
using testkit::write_set;

namespace fs = std::filesystem;
using save::Json;
using save::SaveFile;
using sim::transport::MapLayers;
using testing::error_text;


// The synthetic edition's CD folder below `dir`; its map folders are cd/MAP01 .. cd/MAP10.
fs::path synthetic_cd(const testing::TempDir& dir) {
  const fs::path cd = dir / "cd";
  content::fixtures::write_cd_folder(cd);
  return cd;
}

// Goes through the same open call for every folder test and drops the IoReport; a test that cares
// about load warnings puts a LogCapture around the call instead.
std::unique_ptr<Document> open_folder(const fs::path& folder) {
  save::IoReport report;
  return Document::open(folder, game_tables(), report);
}

// Gives the raw set without building a Document, so that a test can change file bytes or the
// sidecar and write the set back before opening it.
save::SaveSet read_set(const fs::path& folder) {
  save::IoReport report;
  return save::SaveSet::read(folder, save::SetKind::detect, report);
}

TEST(EditorDocument, TablesFromTheSyntheticProgramFileAreComplete) {
  // The capture starts before game_tables() runs. The empty GameTables below must log the warning,
  // and a count of exactly 1 shows that the complete tables did not add a second one.
  testing::LogCapture log;
  const Tables& tables = game_tables();
  EXPECT_TRUE(tables.transport.fully_loaded());
  EXPECT_TRUE(tables.city.fully_loaded());
  (void)tables_from_game(world::GameTables{});
  EXPECT_EQ(log.count("the executable's tables are incomplete (transport incomplete, city incomplete); construction "
                      "and vehicle commands work on zeros"),
            1u);
}

TEST(EditorDocument, StateHashIsTheSha256OfTheMapFilesInSlotOrder) {
  testing::TempDir dir;
  // The edition's map folder lacks the empty record files; as the save layer writes it, it has all 13.
  const fs::path folder = dir / "MAP02";
  write_set(read_set(synthetic_cd(dir) / "MAP02"), folder);
  ASSERT_TRUE(fs::exists(folder / "AP.DAT"));
  ASSERT_FALSE(fs::exists(folder / "VELKOR.JSON"));
  std::unique_ptr<Document> doc;
  {
    // The capture covers this one open, so the count speaks for this load alone; doc is declared
    // outside the block because the rest of the test needs it.
    testing::LogCapture log;
    doc = open_folder(folder);
    ASSERT_EQ(log.count("does not round-trip"), 0u) << "the fixture map loads and writes back unchanged";
  }
  // These three slots lie behind the 13 map files. They have to be empty here, or the hash over
  // the files on disk could not equal the hash over the whole image.
  for (std::size_t slot = 13; slot < 16; ++slot) EXPECT_TRUE(doc->files()[slot].empty()) << slot;
  std::string files;
  // The kSpecs order decides the argument order of cat, which joins the files without separators,
  // so swapping two slots would give another digest.
  for (std::size_t slot = 0; slot < save::kMapFileCount; ++slot)
    files += " " + testing::shell_quote((folder / std::string(save::kSpecs[slot].name)).string());
  const testing::CommandResult sum = testing::run("cat" + files + " | sha256sum");
  ASSERT_EQ(sum.exit_code, 0);
  // sha256sum prints 64 hex digits followed by a file mark; the cut keeps the digest only.
  EXPECT_EQ(doc->state_hash(), sum.out.substr(0, 64));
  EXPECT_EQ(doc->state_hash(), hash_of(doc->files()));

  // A second open of the untouched folder must give the same hash, so the difference seen after
  // the change to MH.DAT can only come from that one byte.
  EXPECT_EQ(open_folder(folder)->state_hash(), doc->state_hash());
  std::vector<std::uint8_t> mh = testing::read_file(folder / "MH.DAT");
  // The addition is done in int; the cast brings it back to a byte, so 255 becomes 0, which still
  // differs from the old value.
  mh[777] = static_cast<std::uint8_t>(mh[777] + 1);
  testing::write_file(folder / "MH.DAT", mh);
  EXPECT_NE(open_folder(folder)->state_hash(), doc->state_hash());
  // One changed byte in any slot changes the hash, also in the editor's own slots.
  for (std::size_t slot = 0; slot < kImageSlots; ++slot) {
    FileImage image = doc->files();
    // An empty vector has no back() to flip, so an empty slot gets one zero byte instead. That
    // also shows that a lone zero counts as content.
    if (image[slot].empty()) {
      image[slot].push_back(0);
    } else {
      // Flipping the lowest bit changes the byte whatever its value was, for example 6 to 7 or 7
      // to 6.
      image[slot].back() ^= 1;
    }
    EXPECT_NE(hash_of(image), doc->state_hash()) << slot;
  }
}

TEST(EditorDocument, OpenedFolderWithoutSidecarIsOriginal) {
  testing::TempDir dir;
  const fs::path folder = synthetic_cd(dir) / "MAP03";
  const std::unique_ptr<Document> doc = open_folder(folder);
  // With no record to read, the map is its own base: the base hash is its own state hash and the
  // base name is the folder's name.
  EXPECT_EQ(doc->provenance(), (Provenance{Origin::original, doc->state_hash(), "MAP03"}));
  EXPECT_TRUE(doc->provenance().derived_from_original());
  EXPECT_EQ(doc->map_info(), Json::object());
  EXPECT_EQ(doc->name(), "MAP03");
  EXPECT_EQ(doc->display_name(), "MAP03");
  // Right after opening, the opened hash, the current hash and the journal base are one value,
  // which goes with both dirty() and edited() being false.
  EXPECT_EQ(doc->opened_hash(), doc->state_hash());
  EXPECT_EQ(doc->journal().base(), doc->state_hash());
  EXPECT_TRUE(doc->journal().entries().empty());
  EXPECT_EQ(doc->source(), folder);
  EXPECT_FALSE(doc->is_save());
  EXPECT_FALSE(doc->dirty());
  EXPECT_FALSE(doc->edited());
  EXPECT_TRUE(doc->rules().tweak.more_buses);
}

TEST(EditorDocument, SidecarMapSectionGivesMapInfoAndProvenance) {
  testing::TempDir dir;
  const fs::path folder = synthetic_cd(dir) / "MAP04";
  struct Case {
    std::string origin;
    Origin expected;
  };
  // The first three texts are the known origins. The fourth, "somewhere", is none of them and must
  // fall back to original instead of failing the open.
  for (const Case& c : {Case{"blank", Origin::blank}, Case{"cleared_copy", Origin::cleared_copy},
                        Case{"original", Origin::original}, Case{"somewhere", Origin::original}}) {
    // From the second round on this reads the folder the previous round wrote; setting "map" again
    // replaces the old section, so only the origin differs between rounds.
    save::SaveSet set = read_set(folder);
    Json section = Json::object();
    section.set("name", Json::string("Heath"));
    Json editor = Json::object();
    editor.set("release", Json::string("Velkor 0.9"));
    section.set("editor", editor);
    Json record = Json::object();
    record.set("origin", Json::string(c.origin));
    record.set("base_sha256", Json::string("abc"));
    record.set("base_name", Json::string("FIRST"));
    section.set("provenance", record);
    section.set("author", Json::string("someone"));
    set.sidecar().unknown.set("map", section);
    write_set(set, folder);

    const std::unique_ptr<Document> doc = open_folder(folder);
    // Only name and author are expected back: the editor and provenance entries of the section are
    // split off and do not show up in the map info.
    Json info = Json::object();
    info.set("name", Json::string("Heath"));
    info.set("author", Json::string("someone"));
    EXPECT_EQ(doc->map_info(), info) << doc->map_info().dump(false);
    EXPECT_EQ(doc->provenance(), (Provenance{c.expected, "abc", "FIRST"})) << c.origin;
  }
  // A provenance record without its texts keeps the opened map's.
  save::SaveSet set = read_set(folder);
  Json section = Json::object();
  // The record is present but has no origin, base_sha256 or base_name, so the values for a map
  // without a record must apply.
  section.set("provenance", Json::object());
  set.sidecar().unknown.set("map", section);
  write_set(set, folder);
  const std::unique_ptr<Document> doc = open_folder(folder);
  EXPECT_EQ(doc->provenance(), (Provenance{Origin::original, doc->state_hash(), "MAP04"}));
}

TEST(EditorDocument, OpenSetChecksFileSizesAndDropsTheSidecar) {
  testing::TempDir dir;
  const fs::path folder = synthetic_cd(dir) / "MAP05";
  save::SaveSet set = read_set(folder);
  // The shortening is done on a copy, because the whole set is opened further down.
  save::SaveSet short_av = set;
  // One byte below the required 7168, the smallest shortfall there is.
  short_av.file(SaveFile::av).resize(7167);
  // "src" is only a label for messages, not a path to read; it must come back as the prefix of the
  // error.
  EXPECT_EQ(error_text<EditorError>([&] { (void)Document::open_set(short_av, game_tables(), "src", Json::object()); }),
            "src: AV.DAT has 7167 bytes, the game needs exactly 7168");

  // If open_set read the sidecar's map section, this string would reach the map info; the info
  // passed as an argument has to win.
  set.sidecar().unknown.set("map", Json::string("dropped"));
  Json info = Json::object();
  info.set("name", Json::string("Package map"));
  const std::unique_ptr<Document> doc = Document::open_set(set, game_tables(), "pkg.zip:maps/a", info);
  EXPECT_EQ(doc->map_info(), info);
  // Unlike a folder, an opened set gets the default provenance, the same value that a blank map
  // has, and not an original with its own hash as base.
  EXPECT_EQ(doc->provenance(), Provenance{});
  EXPECT_EQ(doc->opened_hash(), doc->state_hash());
  EXPECT_EQ(doc->saved_hash(), doc->state_hash());
  EXPECT_EQ(doc->journal().base(), doc->state_hash());
  // The same files give the same hash by either way in, so the dropped sidecar section plays no
  // part in it.
  EXPECT_EQ(doc->state_hash(), open_folder(folder)->state_hash());
  EXPECT_FALSE(doc->edited());
  // A map info that is no object leaves the map info empty.
  EXPECT_EQ(Document::open_set(set, game_tables(), "x", Json::array())->map_info(), Json::object());
}

TEST(EditorDocument, CreateBlankChecksProfileAndName) {
  // The two values directly outside 1..10; the loop further down takes the two ends of the range,
  // which must work.
  for (const unsigned profile : {0u, 11u}) {
    EXPECT_EQ(error_text<EditorError>([&] { (void)Document::create_blank(game_tables(), profile, "NEW MAP"); }),
              "new map: profile " + std::to_string(profile) + " outside 1..10 (it is the MAPnn slot number)");
  }
  // The first name has 17 letters, one too many. The second is short enough but holds an escape
  // character, which the message must show as the four characters \x1b and not as the raw byte.
  const std::vector<std::pair<std::string, std::string>> names = {
      {"ABCDEFGHIJKLMNOPQ", "new map: name \"ABCDEFGHIJKLMNOPQ\": at most 16 characters that the game's font can show"},
      {"A\x1b[2J",
       "new map: name \"A\\x1b[2J\": at most 16 characters that the game's font can show (it has no '\\x1b')"},
  };
  for (const auto& [name, message] : names)
    EXPECT_EQ(error_text<EditorError>([&] { (void)Document::create_blank(game_tables(), 1, name); }), message);

  for (const unsigned profile : {1u, 10u}) {
    testing::LogCapture log;
    const std::unique_ptr<Document> doc = Document::create_blank(game_tables(), profile, "NEW MAP");
    EXPECT_EQ(log.count("does not round-trip"), 0u);
    // A new map is edited but not dirty: there is no opened state to match, hence the empty opened
    // hash, yet nothing has been changed since its creation.
    EXPECT_TRUE(doc->edited());
    EXPECT_FALSE(doc->dirty());
    EXPECT_EQ(doc->opened_hash(), "");
    EXPECT_EQ(doc->source(), fs::path());
    EXPECT_EQ(doc->name(), "NEW MAP");
    // The profile is kept in AV.DAT and in the city state; both must agree with the argument.
    EXPECT_EQ(doc->av().scenario(), profile);
    EXPECT_EQ(doc->city().state.scenario, profile);
    EXPECT_EQ(doc->provenance(), Provenance{});
    EXPECT_EQ(doc->journal().base(), doc->state_hash());
    // Round brackets matter here: they make 16384 bytes of value 1, while braces would make a
    // vector of two elements.
    EXPECT_EQ(doc->files()[0], std::vector<std::uint8_t>(16384, 1));
    EXPECT_EQ(doc->map().ground_level(40, 40), 3);
    // 268435456 is 256 * 1024 * 1024, so the undo history is limited to 256 MiB, together with a
    // minimum of 200 steps.
    EXPECT_EQ(doc->history().limits().max_bytes, 268435456u);
    EXPECT_EQ(doc->history().limits().min_steps, 200u);
    EXPECT_EQ(log.count("new blank map 'NEW MAP' (profile " + std::to_string(profile) + "): hash " + doc->state_hash()),
              1u);
  }
}

TEST(EditorDocument, ClearedCopiesKeepTheFirstBase) {
  testing::TempDir dir;
  const fs::path folder = synthetic_cd(dir) / "MAP06";
  // Content in the copied AV.DAT's subsidiary ranges, which the copy clears.
  save::SaveSet set = read_set(folder);
  std::vector<std::uint8_t>& av = set.file(SaveFile::av);
  // Both bytes must be non-zero before the copy; if they were zero already, the checks on slot 12
  // below would pass without anything being cleared.
  av[500] = 9;
  av[3610] = 1;
  write_set(set, folder);
  std::unique_ptr<Document> original = open_folder(folder);
  Json info = Json::object();
  info.set("name", Json::string("Six"));
  original->set_map_info(info);

  const std::unique_ptr<Document> copy = Document::create_cleared_copy(*original);
  // The base is the hash of the map copied from, not of the copy, and the base name is that map's
  // name.
  EXPECT_EQ(copy->provenance(), (Provenance{Origin::cleared_copy, original->state_hash(), "MAP06"}));
  EXPECT_EQ(copy->map_info(), info);
  EXPECT_EQ(copy->name(), "MAP06");
  EXPECT_EQ(copy->files()[12][500], 0);
  EXPECT_EQ(copy->files()[12][3610], 0);
  EXPECT_EQ(copy->files()[0], std::vector<std::uint8_t>(16384, 1));
  EXPECT_TRUE(copy->edited());
  EXPECT_FALSE(copy->dirty());
  EXPECT_EQ(copy->journal().base(), copy->state_hash());

  // The first copy has a hash of its own, but a copy of it still names MAP06 and the original's
  // hash, so the link to the original survives a chain of copies.
  const std::unique_ptr<Document> second = Document::create_cleared_copy(*copy);
  EXPECT_EQ(second->provenance(), copy->provenance());

  // A blank map has no original behind it, so its copy stays blank in provenance, and with nothing
  // to clear the hash stays equal too.
  const std::unique_ptr<Document> blank = Document::create_blank(game_tables(), 2, "EMPTY");
  const std::unique_ptr<Document> blank_copy = Document::create_cleared_copy(*blank);
  EXPECT_EQ(blank_copy->provenance(), Provenance{});
  EXPECT_EQ(blank_copy->state_hash(), blank->state_hash());
}

TEST(EditorDocument, SetMapInfo) {
  const std::unique_ptr<Document> doc = Document::create_blank(game_tables(), 1, "INFO");
  // Taken before any change, to show at the end that map info makes the document dirty without
  // touching the file image.
  const std::string hash = doc->state_hash();
  {
    testing::LogCapture log;
    doc->set_map_info(Json::array());
    EXPECT_EQ(log.count("map info must be a JSON object; ignored"), 1u);
    EXPECT_EQ(doc->map_info(), Json::object());
    EXPECT_FALSE(doc->dirty());
  }
  doc->set_map_info(Json::object());
  EXPECT_FALSE(doc->dirty()) << "the same info changes nothing";
  Json info = Json::object();
  info.set("author", Json::string("me"));
  doc->set_map_info(info);
  // Setting the equal info again must not take back the dirty state that the first call caused.
  doc->set_map_info(info);
  EXPECT_TRUE(doc->dirty());
  EXPECT_EQ(doc->map_info(), info);
  EXPECT_EQ(doc->state_hash(), hash);
}

TEST(EditorDocument, UnlimitedCatalogueOffRefusedWhenTheStacksDoNotFit) {
  testing::TempDir dir;
  std::vector<unsigned> rows;
  // 2..512 are 511 rows, and the map then has 512 stacks in use. The original holds 511, so the
  // refusal must ask for 512 - 511 = 1 to be removed.
  for (unsigned r = 2; r <= 512; ++r) rows.push_back(r);
  write_extended_folder(dir / "MAP01", rows);
  const std::unique_ptr<Document> doc = open_folder(dir / "MAP01");
  ASSERT_TRUE(doc->unlimited_catalogue());
  ASSERT_EQ(doc->map().used_cell_types(), 512u);
  const std::string hash = doc->state_hash();
  EXPECT_FALSE(doc->files()[13].empty());

  EXPECT_TRUE(doc->set_unlimited_catalogue(true).ok()) << "the current state";
  const Result refused = doc->set_unlimited_catalogue(false);
  EXPECT_EQ(refused.refusal, Refusal::catalogue_full);
  EXPECT_EQ(refused.message,
            "unlimited catalogue off: 512 stacks are in use, the original holds 511; remove at least 1 first");
  // A refusal changes nothing: the flag, the image hash and the history must all be as before the
  // call.
  EXPECT_TRUE(doc->unlimited_catalogue());
  EXPECT_EQ(doc->state_hash(), hash);
  EXPECT_TRUE(doc->history().steps().empty());
}

TEST(EditorDocument, UnlimitedCatalogueOffCompactsAsOneUndoStep) {
  testing::TempDir dir;
  // Few stacks are in use, but row 520 lies beyond what the original holds. The map is therefore
  // remake-only and yet small enough to be compacted.
  write_extended_folder(dir / "MAP01", {2, 3, 520});
  const std::unique_ptr<Document> doc = open_folder(dir / "MAP01");
  ASSERT_TRUE(doc->remake_only_catalogue());
  const std::string hash = doc->state_hash();
  // Cell number 520 is split into column 520 % 128 = 8 and row 520 / 128 = 4. The sprite is noted
  // now because compacting may renumber the stack but must not change what the cell shows.
  const std::uint8_t sprite = doc->map().cell_sprite(520 % 128, 520 / 128, 1);

  const Result result = doc->set_unlimited_catalogue(false);
  EXPECT_TRUE(result.ok()) << result.message;
  EXPECT_FALSE(doc->unlimited_catalogue());
  EXPECT_FALSE(doc->rules().tweak.unlimited_catalogue);
  EXPECT_FALSE(doc->remake_only_catalogue());
  EXPECT_TRUE(doc->files()[13].empty());
  EXPECT_EQ(doc->map().cell_sprite(520 % 128, 520 / 128, 1), sprite) << "the cell keeps its stack";
  EXPECT_NE(doc->state_hash(), hash);
  EXPECT_TRUE(doc->dirty());
  // Compacting is recorded in the undo history only; the journal is expected to stay empty.
  ASSERT_EQ(doc->history().steps().size(), 1u);
  const Step& step = doc->history().steps()[0];
  EXPECT_EQ(step.label, "compact catalogue");
  EXPECT_EQ(step.commands, std::vector<std::string>{"unlimited catalogue off"});
  EXPECT_EQ(doc->history().cursor(), 1u);
  EXPECT_TRUE(doc->journal().entries().empty());
  // The step leads back to the image as opened.
  FileImage image = doc->files();
  // The false applies the diffs backwards, on a copy of the image, so the document itself stays
  // compacted for the checks that follow.
  ASSERT_TRUE(apply(image, step.diffs, false));
  EXPECT_EQ(hash_of(image), hash);

  // Switching back on is only the flag.
  EXPECT_TRUE(doc->set_unlimited_catalogue(true).ok());
  EXPECT_TRUE(doc->unlimited_catalogue());
  EXPECT_EQ(doc->history().steps().size(), 1u);
}

TEST(EditorDocument, StoreExtraBuses) {
  save::SaveSet set;
  FileImage image;
  // With slot 15 empty the call must not create a sidecar, or a plain map would gain one just by
  // being stored.
  store_extra_buses(set, image);
  EXPECT_FALSE(set.has_sidecar());
  const std::string text = R"({"slots":[1]})";
  image[15].assign(text.begin(), text.end());
  store_extra_buses(set, image);
  ASSERT_TRUE(set.has_sidecar());
  EXPECT_EQ(set.sidecar().unknown.find("extra_buses")->dump(false), text);
  image[15].clear();
  // An emptied slot has to remove the key as well; otherwise the old bus list would stay in the
  // sidecar and return at the next load.
  store_extra_buses(set, image);
  EXPECT_EQ(set.sidecar().unknown.find("extra_buses"), nullptr);
}

// These are the texts a sidecar's provenance record holds. An unknown text reads as original, so a
// renamed one would silently change the origin of maps already written.
TEST(EditorDocument, OriginNames) {
  EXPECT_EQ(origin_name(Origin::blank), "blank");
  EXPECT_EQ(origin_name(Origin::original), "original");
  EXPECT_EQ(origin_name(Origin::cleared_copy), "cleared_copy");
}

}  // namespace
}  // namespace vlk::editor
