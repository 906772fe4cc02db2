/*
 * Drives MapData through both of its entries: load, which reads a folder of DAT files, and
 * from_files, which takes the layers already in memory. A typical case starts from blank layers
 * made by the fixtures, pokes a few known values, builds a map and compares accessor results or
 * exact error texts. Cells are addressed as y * 128 + x, and several cases repeat their reads
 * after set_rotated to show that the same bytes are then reached from the opposite corner. The
 * later cases combine layers: cell types with the DB and DR tables, piece words with a
 * SpriteResolver, and vehicle records with their extra records.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <vlk/formats/error.hpp>
#include <vlk/world/fixtures.hpp>
#include <vlk/world/map_data.hpp>

#include <vlk/testing/support.hpp>

namespace fs = std::filesystem;
namespace fx = vlk::world::fixtures;
using vlk::formats::FormatError;
using vlk::world::CellSprite;
using vlk::world::MapData;
using vlk::world::MapFiles;
using vlk::world::SpriteSource;

using vlk::testing::error_text;

namespace {

// Takes the layers by value, so a caller keeps its own copy and can go on changing it for a second
// map. The name "test map" is the prefix expected in the size errors below.
MapData map_of(MapFiles files) { return MapData::from_files(std::move(files), "test map"); }

TEST(MapDataLoad, ReadsAFolderWrittenToDisk) {
  vlk::testing::TempDir dir;
  auto files = fx::blank_map_files();
  // 700 does not fit in one byte (2 * 256 + 188), so the type has to survive being split between
  // MB and the MR bits.
  fx::set_cell_type(files, 3, 4, 700);
  fx::set_track_entry(files, 3, 4, 1023);
  // 0xC7 fills all three parts of a height byte: bits 6..7 give flags 3, and the low six bits hold
  // 7, which is level 1 and quarter 3 (1 * 4 + 3).
  fx::set_height(files, 3, 4, 0xC7);
  fx::set_info(files, "RIVERSIDE", 1923, 4, 17, 9);
  fx::set_vehicle(files, 0, 12, {{10, 11, 2, 5}});
  files.ma[5] = 0x42;
  files.dc[7] = 9;
  fx::write_map_folder(dir / "MAP1", files);

  const auto map = MapData::load(dir / "MAP1");
  // Compares all layers at once, so a layer that was swapped or dropped on the way through the
  // disk fails here, before the accessors are looked at one by one.
  EXPECT_EQ(map.files(), files);
  EXPECT_EQ(map.cell_type(3, 4), 700u);
  EXPECT_EQ(map.track_entry(3, 4), 1023);
  EXPECT_EQ(map.height_raw(3, 4), 0xC7);
  EXPECT_EQ(map.height_level(3, 4), 1);
  EXPECT_EQ(map.height_quarter(3, 4), 3);
  EXPECT_EQ(map.height_flags(3, 4), 3);
  EXPECT_EQ(map.ma_raw(5, 0), 0x42);
  EXPECT_EQ(map.cell_types(), 512u);
  EXPECT_EQ(map.info(), (vlk::world::MapInfo{"RIVERSIDE", 1923, 4, 17, 9}));
  EXPECT_EQ(map.vehicle_cars().size(), 1u);
}

TEST(MapDataLoad, MissingAndWrongSizedFiles) {
  vlk::testing::TempDir dir;
  fx::write_map_folder(dir / "M", fx::blank_map_files());

  // Each step below breaks one file and mends it again before the next, because load stops at the
  // first problem and an old one could hide the new one.
  fs::remove(dir / "M" / "MA.DAT");
  EXPECT_EQ(error_text<FormatError>([&] { (void)MapData::load(dir / "M"); }),
            (dir / "M" / "MA.DAT").string() + ": file not found (a map or save folder needs MA.DAT, 16384 bytes)");
  fs::create_directory(dir / "M" / "MA.DAT");  // a folder is not a file, and is named as what it is
  EXPECT_EQ(error_text<FormatError>([&] { (void)MapData::load(dir / "M"); }),
            (dir / "M" / "MA.DAT").string() +
                ": a folder, not a regular file (a map or save folder needs MA.DAT, 16384 bytes)");
  // The folder has to go before a file of the same name can be written; remove accepts it because
  // it is empty.
  fs::remove(dir / "M" / "MA.DAT");
  dir.write("M/MA.DAT", std::vector<std::uint8_t>(16384));

  dir.write("M/MR.DAT", std::vector<std::uint8_t>(32767));
  EXPECT_EQ(error_text<FormatError>([&] { (void)MapData::load(dir / "M"); }),
            (dir / "M" / "MR.DAT").string() + ": expected 32768 bytes, found 32767");
  dir.write("M/MR.DAT", std::vector<std::uint8_t>(32768));

  // AT.DAT may be absent, but when it is present its size must be exact; here it is one byte too
  // long.
  dir.write("M/AT.DAT", std::vector<std::uint8_t>(3329));
  EXPECT_EQ(error_text<FormatError>([&] { (void)MapData::load(dir / "M"); }),
            (dir / "M" / "AT.DAT").string() + ": expected 3328 bytes, found 3329");

  // Lower-case names are not the game's files.
  fs::rename(dir / "M" / "AT.DAT", dir / "M" / "at.dat");
  // AT.DAT, still one byte too long, was renamed as well. Its absence is tolerated, so the error
  // must name AV.DAT, which is required.
  fs::rename(dir / "M" / "AV.DAT", dir / "M" / "av.dat");
  EXPECT_EQ(error_text<FormatError>([&] { (void)MapData::load(dir / "M"); }),
            (dir / "M" / "AV.DAT").string() + ": file not found (a map or save folder needs AV.DAT, 7168 bytes)");
}

// A folder name is outside text: in an error it is escaped, never a terminal control.
TEST(MapDataLoad, FolderNameInErrorsIsEscaped) {
  vlk::testing::TempDir dir;
  // An escape sequence that would set a terminal's title, ended by BEL, followed by the UTF-8
  // bytes of a right-to-left override. The printable characters between them must come through
  // unchanged.
  const std::string folder = "M\x1b]0;x\x07\xe2\x80\xae";
  fx::write_map_folder(dir / folder, fx::blank_map_files());
  fs::remove(dir / folder / "MA.DAT");
  EXPECT_EQ(error_text<FormatError>([&] { (void)MapData::load(dir / folder); }),
            (dir / "M").string() + "\\x1b]0;x\\x07\\xe2\\x80\\xae/MA.DAT: file not found (a map or save folder needs MA.DAT, "
                                   "16384 bytes)");
}

TEST(MapDataLoad, FolderWithoutVehicles) {
  vlk::testing::TempDir dir;
  fx::write_map_folder(dir / "M", fx::blank_map_files(false));
  // Makes sure the fixture wrote no file for the empty layer; an AT.DAT of zero bytes would be a
  // size error, not a map without vehicles.
  ASSERT_FALSE(fs::exists(dir / "M" / "AT.DAT"));
  // Has to exist before the load, since the message is logged while the folder is read.
  vlk::testing::LogCapture log;
  const auto map = MapData::load(dir / "M");
  EXPECT_TRUE(map.files().at.empty());
  EXPECT_TRUE(map.vehicle_cars().empty());
  EXPECT_EQ(log.count((dir / "M").string() + ": no AT.DAT, the map has no vehicles"), 1u);
}

// A link that leads nowhere is read as the missing file it stands for: AT.DAT gives a map without
// vehicles, MA.DAT the missing file's error; a link to a FIFO keeps its kind.
TEST(MapDataLoad, LinkThatLeadsNowhereIsAMissingFile) {
  vlk::testing::TempDir dir;
  fx::write_map_folder(dir / "M", fx::blank_map_files(false));
  // Nothing named "nowhere" is ever created in this folder, so the link exists while its target
  // does not.
  fs::create_symlink(dir / "nowhere", dir / "M" / "AT.DAT");
  vlk::testing::LogCapture log;
  EXPECT_TRUE(MapData::load(dir / "M").files().at.empty());
  EXPECT_EQ(log.count((dir / "M").string() + ": no AT.DAT, the map has no vehicles"), 1u);

  fs::remove(dir / "M" / "MA.DAT");
  fs::create_symlink(dir / "nowhere", dir / "M" / "MA.DAT");
  EXPECT_EQ(error_text<FormatError>([&] { (void)MapData::load(dir / "M"); }),
            (dir / "M" / "MA.DAT").string() + ": file not found (a map or save folder needs MA.DAT, 16384 bytes)");
  // Opening a FIFO for reading normally waits for a writer, so load has to find out the kind of
  // file first; otherwise this test would hang instead of failing.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  fs::remove(dir / "M" / "MA.DAT");
  fs::create_symlink(dir / "pipe", dir / "M" / "MA.DAT");
  EXPECT_EQ(error_text<FormatError>([&] { (void)MapData::load(dir / "M"); }),
            (dir / "M" / "MA.DAT").string() +
                ": a symbolic link to a FIFO, not a regular file (a map or save folder needs MA.DAT, 16384 bytes)");
}

TEST(MapDataFromFiles, SizeChecks) {
  // One change to otherwise valid layers and the text it must lead to. The text "<no error>" is
  // what error_text gives when nothing is thrown.
  struct Case {
    std::string what;
    std::function<void(MapFiles&)> change;
    std::string error;
  };
  // A DB.DAT row is 16 bytes, one per level. 8208 bytes are 513 types and are accepted only
  // together with the mx layer; 8200 bytes end in half a row, and 8176 bytes are 511 types, one
  // short of the minimum.
  const std::vector<Case> cases{
      {"valid", [](MapFiles&) {}, "<no error>"},
      {"mx short", [](MapFiles& f) { f.mx.assign(16383, 0); }, "test map: the unlimited catalogue's type layer has 16383 bytes, expected 16384"},
      {"mb", [](MapFiles& f) { f.mb.resize(16385); }, "test map/MB.DAT: expected 16384 bytes, found 16385"},
      {"dc empty", [](MapFiles& f) { f.dc.clear(); }, "test map/DC.DAT: expected 3072 bytes, found 0"},
      {"av", [](MapFiles& f) { f.av.resize(7000); }, "test map/AV.DAT: expected 7168 bytes, found 7000"},
      {"db without mx", [](MapFiles& f) { f.db.resize(8208, 255); }, "test map/DB.DAT: expected 8192 bytes, found 8208"},
      {"db with mx", [](MapFiles& f) { f.db.resize(8208, 255); f.mx.assign(16384, 0); }, "<no error>"},
      {"db with mx, part row", [](MapFiles& f) { f.db.resize(8200, 255); f.mx.assign(16384, 0); },
       "test map/DB.DAT: 8200 bytes are not whole rows of at least 512 cell types"},
      {"db with mx, too few", [](MapFiles& f) { f.db.resize(8176); f.mx.assign(16384, 0); },
       "test map/DB.DAT: 8176 bytes are not whole rows of at least 512 cell types"},
      {"at_extra", [](MapFiles& f) { f.at_extra.resize(65); }, "test map: the extra vehicle records have 65 bytes, not whole records of 64"},
      {"pieces", [](MapFiles& f) { f.pieces.resize(100); }, "test map: the piece layer has 100 entries, expected 16384"},
      {"at", [](MapFiles& f) { f.at.resize(3327); }, "test map/AT.DAT: expected 3328 bytes, found 3327"},
      // The first failing check is reported: the MX layer before the fixed files.
      {"order", [](MapFiles& f) { f.mx.resize(1); f.mb.clear(); }, "test map: the unlimited catalogue's type layer has 1 bytes, expected 16384"},
  };
  for (const auto& c : cases) {
    // Fresh layers for each case, so that one change cannot leak into the next.
    auto files = fx::blank_map_files();
    c.change(files);
    EXPECT_EQ(error_text<FormatError>([&] { (void)map_of(files); }), c.error) << c.what;
  }
  auto files = fx::blank_map_files();
  files.db.resize(8208, 255);
  files.mx.assign(16384, 0);
  // 8208 / 16 = 513: the number of types follows from the size of DB.DAT once the mx layer is
  // there.
  EXPECT_EQ(map_of(files).cell_types(), 513u);
}

TEST(MapDataCells, AddressingAndRotation) {
  auto files = fx::blank_map_files();
  // Opposite corners get different heights, so a half turn must swap exactly these two values.
  fx::set_height(files, 127, 127, 0x2A);
  fx::set_height(files, 0, 0, 0x01);
  auto map = map_of(files);
  EXPECT_EQ(map.index(3, 2), 2u * 128 + 3);
  EXPECT_EQ(map.height_raw(0, 0), 0x01);
  map.set_rotated(true);
  EXPECT_TRUE(map.rotated());
  EXPECT_EQ(map.height_raw(0, 0), 0x2A);
  // Rotation maps (x, y) to (127 - x, 127 - y), so (0, 0) lands on the last cell, 127 * 128 + 127
  // = 16383.
  EXPECT_EQ(map.index(0, 0), 16383u);
  EXPECT_EQ(map.height_raw(127, 127), 0x01);

  // The map is still rotated here: the range is checked on the coordinates as passed in, and the
  // error repeats those, not the turned ones.
  EXPECT_EQ(error_text<FormatError>([&] { (void)map.index(128, 0); }), "map cell (128, 0) is outside 0..127");
  EXPECT_EQ(error_text<FormatError>([&] { (void)map.height_raw(-1, 5); }), "map cell (-1, 5) is outside 0..127");
  // The cell itself must be on the map even though its neighbours are clamped to the edge.
  EXPECT_EQ(error_text<FormatError>([&] { (void)map.corners(0, 128); }), "map cell (0, 128) is outside 0..127");
  EXPECT_EQ(error_text<FormatError>([&] { (void)map.sprites_at(5, -1, false); }), "map cell (5, -1) is outside 0..127");
}

TEST(MapDataCells, CornerHeights) {
  auto files = fx::blank_map_files();
  // A distinct height at every cell of a small patch, with bits 6..7 set that corners ignore.
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 128; ++x) fx::set_height(files, x, y, static_cast<std::uint8_t>(0xC0 | ((x + 3 * y) & 0x3F)));
  }
  const auto map = map_of(files);
  // The expected six-bit height, computed without the 0xC0 bits, so a corner that let the flags
  // through would be too large.
  auto h = [](int x, int y) { return (x + 3 * y) & 0x3F; };
  // Even row: xs = x; odd row: xs = x + 1.
  EXPECT_EQ(map.corners(10, 4).c, (std::array<int, 4>{h(10, 3), h(10, 4), h(11, 4), h(10, 5)}));
  // The four values are top, left, right and bottom. In odd row 5 the top and bottom neighbours
  // are at x = 11, which gives 23, 25, 26 and 29; using x = 10 as in an even row would give 22 and
  // 28 for them.
  EXPECT_EQ(map.corners(10, 5).c, (std::array<int, 4>{h(11, 4), h(10, 5), h(11, 5), h(11, 6)}));
  // Clamped at the edges.
  EXPECT_EQ(map.corners(127, 1).c, (std::array<int, 4>{h(127, 0), h(127, 1), h(127, 1), h(127, 2)}));
  // Row -1 becomes row 0, so the top corner repeats the cell's own height: 0, 0, 1, 3.
  EXPECT_EQ(map.corners(0, 0).c, (std::array<int, 4>{h(0, 0), h(0, 0), h(1, 0), h(0, 1)}));
  const auto c = map.corners(10, 5);
  EXPECT_EQ(c.min(), std::min({h(11, 4), h(10, 5), h(11, 5), h(11, 6)}));
  EXPECT_EQ(c.max(), std::max({h(11, 4), h(10, 5), h(11, 5), h(11, 6)}));
  // The level comes from the lowest corner, not from the first or the average: 7 / 4 = 1.
  EXPECT_EQ((vlk::world::CornerHeights{{9, 7, 12, 8}}).lowest_level(), 1);
}

TEST(MapDataCells, SpriteStack) {
  auto files = fx::blank_map_files();
  fx::set_cell_type(files, 1, 1, 300);
  fx::set_track_entry(files, 1, 1, 77);
  // The two tables share level 0 and otherwise use different levels, so the expected lists show
  // both the order by level and the order within one level.
  fx::set_db_sprite(files, 300, 0, 10);
  fx::set_db_sprite(files, 300, 2, 54);
  fx::set_db_sprite(files, 300, 13, 30);
  fx::set_dr_sprite(files, 77, 0, 20);
  fx::set_dr_sprite(files, 77, 11, 21);
  const auto map = map_of(files);
  using S = SpriteSource;
  // Levels ascend, and at the same level the cell type's sprite comes before the track's. Entries
  // of 255 are left out.
  EXPECT_EQ(map.sprites_at(1, 1, false),
            (std::vector<CellSprite>{{0, 10, S::cell_type}, {0, 20, S::track}, {2, 54, S::cell_type}, {11, 21, S::track},
                                     {13, 30, S::cell_type}}));
  // With the last argument true, sprite 54 at level 2 drops out and the order of the others is
  // unchanged.
  EXPECT_EQ(map.sprites_at(1, 1, true),
            (std::vector<CellSprite>{{0, 10, S::cell_type}, {0, 20, S::track}, {11, 21, S::track}, {13, 30, S::cell_type}}));
  EXPECT_TRUE(map.sprites_at(0, 0, false).empty());  // everything 255
  EXPECT_EQ(map.db_sprite(300, 13), 30);
  EXPECT_EQ(map.dr_sprite(77, 11), 21);
  // 512 and 16 are the first values past the end of DB.DAT, as 1024 and 12 are for DR.DAT below.
  EXPECT_EQ(error_text<FormatError>([&] { (void)map.db_sprite(512, 0); }), "DB.DAT has 512 cell types x 16 levels, asked for type 512 level 0");
  EXPECT_EQ(error_text<FormatError>([&] { (void)map.db_sprite(0, 16); }), "DB.DAT has 512 cell types x 16 levels, asked for type 0 level 16");
  EXPECT_EQ(error_text<FormatError>([&] { (void)map.dr_sprite(1024, 0); }),
            "DR.DAT has 1024 track entries x 12 levels, asked for entry 1024 level 0");
  EXPECT_EQ(error_text<FormatError>([&] { (void)map.dr_sprite(0, 12); }), "DR.DAT has 1024 track entries x 12 levels, asked for entry 0 level 12");
}

TEST(MapDataCells, CellTypeBeyondTheCatalogue) {
  auto files = fx::blank_map_files();
  fx::set_cell_type(files, 2, 3, 600);  // MR bits 12..13 = 2, MB byte 88
  EXPECT_EQ(files.mb[3 * 128 + 2], 88);
  const auto map = map_of(files);
  // Reading the type is allowed even when the catalogue has no row for it; the refusal comes when
  // its sprites are wanted.
  EXPECT_EQ(map.cell_type(2, 3), 600u);
  EXPECT_EQ(error_text<FormatError>([&] { (void)map.sprites_at(2, 3, false); }), "cell (2, 3) has cell type 600 but DB.DAT only holds 512 types");
}

TEST(MapDataCells, CellTypeWithTheTypeLayer) {
  auto files = fx::blank_map_files();
  // 5000 is more than MB and the MR bits can express (at most 3 * 256 + 255 = 1023), so the
  // fixture has to add the mx layer.
  fx::set_cell_type(files, 0, 0, 5000);
  // Stops the test if the layer is missing, because mx[0] is written further down.
  ASSERT_EQ(files.mx.size(), 16384u);
  EXPECT_EQ(map_of(files).cell_type(0, 0), 5000u);
  // MB + MR bits x 256 + MX x 512, added up.
  files.mb[0] = 0xFF;
  fx::set_mr_word(files, 0, 0, 0x3000);
  files.mx[0] = 1;
  // The parts overlap, since 3 * 256 already exceeds 512, so they must be added and not joined as
  // bits: 255 + 768 + 512 = 1535.
  EXPECT_EQ(map_of(files).cell_type(0, 0), 255u + 3 * 256 + 512);
}

TEST(MapDataCells, PieceRuleCell) {
  auto files = fx::blank_map_files();
  files.pieces.assign(16384, 0);
  // Bit 15 marks the word as set, the bits from 8 up hold the level, and the two low hex digits
  // count the steps back along the first and second diagonal.
  files.pieces[4 * 128 + 10] = 0x8001;   // level 0, one step back along the first diagonal
  files.pieces[4 * 128 + 20] = 0x8010;   // level 0, one step back along the second diagonal
  files.pieces[6 * 128 + 10] = 0x8101;   // level 1
  files.pieces[7 * 128 + 7] = 0x0001;    // bit 15 clear
  auto map = map_of(files);
  using P = std::pair<int, int>;
  EXPECT_EQ(map.piece_rule_cell(10, 4, 0), (P{9, 3}));
  EXPECT_EQ(map.piece_rule_cell(20, 4, 0), (P{20, 3}));
  EXPECT_EQ(map.piece_rule_cell(10, 4, 1), (P{10, 4}));  // another level: the cell itself
  EXPECT_EQ(map.piece_rule_cell(10, 6, 1), (P{9, 5}));
  EXPECT_EQ(map.piece_rule_cell(7, 7, 0), (P{7, 7}));
  map.set_rotated(true);
  // Rotated (117, 123) is stored cell (10, 4). Its rule cell (9, 3) is turned back before it is
  // returned: (127 - 9, 127 - 3) = (118, 124).
  EXPECT_EQ(map.piece_rule_cell(117, 123, 0), (P{118, 124}));

  auto plain = map_of(fx::blank_map_files());
  EXPECT_EQ(plain.piece_rule_cell(10, 4, 0), (P{10, 4}));  // no piece layer
}

TEST(MapDataCells, ResolvedSpritesFollowThePieceRule) {
  auto files = fx::blank_map_files();
  files.pieces.assign(16384, 0);
  files.pieces[4 * 128 + 10] = 0x8001;
  // Two cells with the same type and track entry, of which only (10, 4) has a piece word, so any
  // difference in their building piece comes from that word.
  for (int x : {10, 12}) {
    fx::set_cell_type(files, x, 4, 1);
    fx::set_track_entry(files, x, 4, 2);
  }
  fx::set_db_sprite(files, 1, 0, 168);
  fx::set_dr_sprite(files, 2, 0, 48);
  vlk::world::GameTables tables;
  // Index 0 stands for sprite id 168. Its footprint 0x22 is 2 x 2, which is why four piece words
  // are needed.
  tables.modes[0] = static_cast<std::uint16_t>(vlk::world::VariantMode::building);
  tables.footprints[0] = 0x22;
  tables.pieces = {1000, 1001, 1002, 1003};
  const vlk::world::SpriteResolver resolver(tables, {});
  const auto map = map_of(files);
  using R = vlk::world::ResolvedCellSprite;
  // (10, 4) takes its rules from (9, 3): p = 1, q = 0. Its track sprite stays at (10, 4).
  const int h = vlk::world::SpriteResolver::scatter_hash(10, 4);
  // From its own position (10, 4) would get piece 1000, so 1001 shows that the rule cell was used.
  // The track sprite varies by the hash of (10, 4) itself.
  EXPECT_EQ(map.resolved_sprites_at(10, 4, resolver, false),
            (std::vector<R>{{0, SpriteSource::cell_type, 168, {1001, false}},
                            {0, SpriteSource::track, 48, {static_cast<std::uint16_t>(48 + h % 3), false}}}));
  // (12, 4) has no piece word: its own position, p = 0, q = 0.
  EXPECT_EQ(map.resolved_sprites_at(12, 4, resolver, false)[0].sprite.id, 1000);
}

TEST(MapDataVehicles, Cars) {
  auto files = fx::blank_map_files();
  // The sprite id is 320 plus the last number, so 95 gives 415, the highest one drawn here. Of the
  // third value 0x35 only the low part, 5, comes back.
  fx::set_vehicle(files, 3, 7, {{1, 2, 0x35, 0}, {3, 4, 1, 95}});
  // The car with 96 is skipped without ending the list, so four of these five remain. The count
  // byte 0x17 claims seven, which is cut to the five positions a record has.
  fx::set_vehicle(files, 10, 8, {{5, 5, 0, 1}, {6, 5, 0, 96}, {7, 5, 0, 2}, {8, 5, 0, 3}, {9, 5, 0, 4}}, 0x17);
  // AT.DAT holds 3328 / 64 = 52 records, so slot 53 lies in the extra records.
  fx::set_vehicle(files, 53, 9, {{100, 101, 2, 10}});
  files.at[20 * 64] = 0xFE;  // bit 0 clear: not in use, whatever else it holds
  files.at[20 * 64 + 23] = 2;
  using C = vlk::world::VehicleCar;
  vlk::testing::LogCapture log;
  const auto cars = map_of(files).vehicle_cars();
  EXPECT_EQ(cars, (std::vector<C>{{1, 2, 5, 320, 7, 3},
                                  {3, 4, 1, 415, 7, 3},
                                  {5, 5, 0, 321, 8, 10},
                                  {7, 5, 0, 322, 8, 10},
                                  {8, 5, 0, 323, 8, 10},
                                  {9, 5, 0, 324, 8, 10},
                                  {100, 101, 2, 330, 9, 53}}));
  EXPECT_EQ(log.count("vehicle slot 10 claims 7 cars, only 5 positions exist; drawing 5"), 1u);

  auto no_at = files;
  no_at.at.clear();
  EXPECT_TRUE(map_of(no_at).vehicle_cars().empty());  // extra records alone are not drawn
}

TEST(MapDataInfo, NameAndDate) {
  struct Case {
    std::vector<std::uint8_t> name;
    std::string expected;
  };
  // Trailing spaces and NULs are stripped in any mix. The string with an inner NUL needs its
  // explicit length, or the expected value would end at "A".
  const Case cases[] = {
      {{'A', 'B'}, "AB"},
      {std::vector<std::uint8_t>(16, ' '), ""},
      {{'N', 'E', 'W', ' ', 'T', 'O', 'W', 'N', ' ', 0, ' '}, "NEW TOWN"},
      {{'A', 0, 'B'}, std::string("A\0B", 3)},  // inner NULs stay
      {{'S', 'I', 'X', 'T', 'E', 'E', 'N', ' ', 'L', 'E', 'T', 'T', 'E', 'R', 'S', '!'}, "SIXTEEN LETTERS!"},
      {{0x69, 0x66}, "\x69\x66"},  // game text, not converted
  };
  for (const auto& c : cases) {
    auto files = fx::blank_map_files();
    // The name takes 16 bytes from offset 32 of AV.DAT; the sixteen-letter case fills them all and
    // leaves no room for a terminator.
    std::copy(c.name.begin(), c.name.end(), files.av.begin() + 32);
    EXPECT_EQ(map_of(files).info().name, c.expected);
  }
  auto files = fx::blank_map_files();
  // The two bytes of 0x1234 differ, so a year read from one byte alone would not match.
  fx::set_info(files, "X", 0x1234, 12, 31, 23);
  // Offset 48 is 32 + 16, the first byte after the name; reading on would turn "X" into a longer
  // name.
  files.av[48] = 'Z';  // beyond the name
  EXPECT_EQ(map_of(files).info(), (vlk::world::MapInfo{"X", 0x1234, 12, 31, 23}));
}

TEST(MapDataHistogram, CountsEveryCell) {
  auto files = fx::blank_map_files();
  fx::set_cell_type(files, 0, 0, 7);
  fx::set_cell_type(files, 1, 0, 7);
  fx::set_cell_type(files, 5, 9, 1023);
  auto map = map_of(files);
  const auto hist = map.type_histogram();
  // 1024 counters although DB.DAT has 512 types, because MB and the MR bits alone can name types
  // up to 1023.
  ASSERT_EQ(hist.size(), 1024u);
  EXPECT_EQ(hist[0], 16384u - 3);
  EXPECT_EQ(hist[7], 2u);
  EXPECT_EQ(hist[1023], 1u);
  map.set_rotated(true);
  // Turning the map only changes the order in which cells are visited, so the counts must stay the
  // same.
  EXPECT_EQ(map.type_histogram(), hist);

  // A larger catalogue gives as many counters as it has types.
  auto big = fx::blank_map_files();
  // Without the mx layer a DB.DAT of 32000 bytes would be refused.
  big.mx.assign(16384, 0);
  big.db.resize(16 * 2000, 255);
  EXPECT_EQ(map_of(big).type_histogram().size(), 2000u);
}

TEST(MapDataHistogram, TypesBeyondTheCountersAreCountedNotWrittenPastThem) {
  // The type layer can give a cell a type far beyond the catalogue and beyond 1024 counters.
  auto files = fx::blank_map_files();
  fx::set_cell_type(files, 9, 9, 255 + 3 * 256 + 255 * 512);  // the largest type there is
  fx::set_cell_type(files, 10, 9, 1024);
  const auto hist = map_of(files).type_histogram();
  // The largest type is 131583, and the list grows to one counter more so that this type has its
  // own.
  ASSERT_EQ(hist.size(), 255u + 3 * 256 + 255 * 512 + 1);
  EXPECT_EQ(hist.back(), 1u);
  EXPECT_EQ(hist[1024], 1u);
  EXPECT_EQ(hist[0], 16384u - 2);
}

}  // namespace
