/*
 * Tests the layers of the transport map and the two catalogues its cells point into: a cell type
 * names a row of 16 sprites in `db`, a track entry one of 12 sprites in `dr`, and `dc` counts the
 * cells using each. Changing a sprite moves the cell to an equal row or a free one and adjusts the
 * counts, so tests that fill layers by hand call `recount` or write counts before
 * `set_cell_sprite` or `set_track_sprite`. Rows from 512 on live in an extension (`mx`, `dcx` and
 * the tail of `db`) with a blob of its own. Refusals are checked by comparing the whole map with a
 * copy taken before the call.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include <vlk/sim/transport/map_layers.hpp>
#include <vlk/sim/transport_fixtures.hpp>

#include <vlk/testing/support.hpp>

namespace vlk::sim::transport {
namespace {

using fixtures::saw;

using Bytes = std::vector<std::uint8_t>;

using fixtures::random_bytes;

// Files of the sizes `load_raw` accepts, for 128 x 128 cells: `mr` has two bytes a cell, `db` 512
// rows of 16, `dr` 1024 entries of 12 and `dc` 1536 counts of two bytes. `mb`, `mh` and `ma` are
// equally long, so each has its own second argument to make a mix-up show.
struct RawFiles {
  Bytes mb = random_bytes(16384, 1);
  Bytes mr = random_bytes(32768, 2);
  Bytes mh = random_bytes(16384, 3);
  Bytes ma = random_bytes(16384, 4);
  Bytes db = random_bytes(8192, 5);
  Bytes dr = random_bytes(12288, 6);
  Bytes dc = random_bytes(3072, 7);

  bool load_into(MapLayers& m) const { return m.load_raw(mb, mr, mh, ma, db, dr, dc); }
};

// A map whose row `type` of the cell catalogue has sprite `base + level` at every level.
void put_row(MapLayers& m, unsigned type, std::uint8_t base) {
  // Writes the sprites alone and leaves the counts as they are. Row 1 with base 0x10 fills bytes
  // 16 to 31 with 0x10 to 0x1F.
  for (unsigned l = 0; l < 16; ++l) m.db[type * 16 + l] = static_cast<std::uint8_t>(base + l);
}

TEST(TransportMapLayers, LoadRefusesEveryWrongSizeAndKeepsTheLayers) {
  struct Case {
    // A pointer to member lets each case spoil one file while the other six keep their right size.
    Bytes RawFiles::*file;
    std::size_t size;
    const char* message;
  };
  const std::vector<Case> cases{
      {&RawFiles::mb, 16383, "MapLayers: MB has 16383 bytes, expected 16384"},
      {&RawFiles::mr, 16384, "MapLayers: MR has 16384 bytes, expected 32768"},
      {&RawFiles::mh, 0, "MapLayers: MH has 0 bytes, expected 16384"},
      {&RawFiles::ma, 16385, "MapLayers: MA has 16385 bytes, expected 16384"},
      {&RawFiles::db, 8208, "MapLayers: DB has 8208 bytes, expected 8192"},
      {&RawFiles::dr, 12287, "MapLayers: DR has 12287 bytes, expected 12288"},
      {&RawFiles::dc, 3070, "MapLayers: DC has 3070 bytes, expected 3072"},
  };
  for (const Case& c : cases) {
    MapLayers m;
    // Marks a layer the load would replace and the piece layer it would drop, so that even a
    // half-done load breaks the comparison with `before`.
    m.mb[5] = 9;
    ASSERT_TRUE(m.set_piece_entry(1, 1, 0x0123));
    const MapLayers before = m;
    RawFiles files;
    (files.*c.file).resize(c.size);
    vlk::testing::LogCapture log;
    EXPECT_FALSE(files.load_into(m)) << c.message;
    EXPECT_EQ(log.count(c.message), 1u) << c.message;
    EXPECT_EQ(m, before) << c.message;
  }
  // Only the first mismatch is reported.
  RawFiles both;
  // The first and the last file are both wrong here, so a load that went on checking would also
  // name DC.
  both.mb.resize(1);
  both.dc.resize(1);
  MapLayers m;
  vlk::testing::LogCapture log;
  EXPECT_FALSE(both.load_into(m));
  EXPECT_TRUE(saw(log, "MB has 1 bytes"));
  EXPECT_FALSE(saw(log, "DC has"));
}

TEST(TransportMapLayers, RawLayersRoundTripByteForByte) {
  const RawFiles files;
  MapLayers m;
  // Leftovers of an extended map: a high type part in `mx`, a row 512 with its count, and a piece
  // entry. The load has to clear them, or old extension data would mix with the new layers.
  m.unlimited_catalogue = true;
  ASSERT_TRUE(m.set_piece_entry(3, 3, 0x0201));
  m.mx[7] = 4;
  m.db.resize(513 * 16, 1);
  m.dcx.assign(1, 1);
  ASSERT_TRUE(files.load_into(m));
  EXPECT_EQ(m.mb, files.mb);
  EXPECT_EQ(m.mr_bytes(), files.mr);
  EXPECT_EQ(m.mh, files.mh);
  EXPECT_EQ(m.ma, files.ma);
  EXPECT_EQ(m.db, files.db);
  EXPECT_EQ(m.dr, files.dr);
  EXPECT_EQ(m.dc_bytes(), files.dc);  // counts as stored, not recomputed
  // Two-byte values are stored low byte first, so cell 1 comes from bytes 2 and 3.
  EXPECT_EQ(m.mr[1], files.mr[2] | files.mr[3] << 8);
  // The load drops the extension and the piece layer.
  EXPECT_FALSE(m.has_piece_entries());
  EXPECT_FALSE(m.extended());
  EXPECT_EQ(m.mx, Bytes(16384, 0));
  EXPECT_TRUE(m.extension_bytes().empty());
}

TEST(TransportMapLayers, CellTypeTakesItsBitsFromFourPlaces) {
  MapLayers m;
  const std::size_t i = MapLayers::index(4, 2);
  m.mb[i] = 5;
  m.mr[i] = 0x1000;
  m.mx[i] = 1;
  // 5 from `mb`, 256 from bit 12 of `mr` and 1 * 512 from `mx` make 773.
  EXPECT_EQ(m.cell_type(4, 2), 773u);
  m.mr[i] = 0x2000 | 0x0C15;  // bit 13 reads as type bit 9; the track entry bits do not count
  // Bit 13 of `mr` and `mx` are each worth 512 here and are added, not merged: 512 + 512 + 5 =
  // 1029.
  EXPECT_EQ(m.cell_type(4, 2), 512u + 512u + 5u);

  m.mr[i] = 0xE3FF;
  // 300 is 256 + 44, so 44 goes to `mb` and bit 12 is set. Storing clears bit 13 and puts the part
  // above 511 into `mx` alone: 1300 below is 2 * 512 + 276.
  m.store_cell_type(4, 2, 300);
  EXPECT_EQ(m.mb[i], 44);
  EXPECT_EQ(m.mr[i], 0xD3FF);  // bit 12 set, bit 13 cleared, the rest kept
  EXPECT_EQ(m.mx[i], 0);
  EXPECT_EQ(m.cell_type(4, 2), 300u);
  m.store_cell_type(4, 2, 1300);
  EXPECT_EQ(m.mx[i], 2);
  EXPECT_EQ(m.cell_type(4, 2), 1300u);
}

TEST(TransportMapLayers, SpriteReadsAndTheirLimits) {
  MapLayers m;
  m.mr[MapLayers::index(2, 1)] = 7;
  m.dr[7 * 12 + 0] = 0x31;
  m.dr[7 * 12 + 11] = 0x32;
  m.store_cell_type(2, 1, 3);
  m.db[3 * 16 + 15] = 0x41;
  // An x beyond 127 reads the next row's cell for track sprites only.
  EXPECT_EQ(m.track_sprite(130, 0, 0), 0x31);
  // Track entries have levels 0 to 11 and cell rows 0 to 15; one level further reads as 255, as
  // does a cell outside the map.
  EXPECT_EQ(m.track_sprite(2, 1, 11), 0x32);
  EXPECT_EQ(m.track_sprite(2, 1, 12), 255);
  EXPECT_EQ(m.track_sprite(0, 128, 0), 255);
  EXPECT_EQ(m.track_sprite(-1, 0, 0), 255);
  EXPECT_EQ(m.cell_sprite(130, 0, 0), 255);
  EXPECT_EQ(m.cell_sprite(2, 1, 15), 0x41);
  EXPECT_EQ(m.cell_sprite(2, 1, 16), 255);
  m.store_cell_type(2, 1, 600);  // no such row
  EXPECT_EQ(m.cell_sprite(2, 1, 15), 255);
}

TEST(TransportMapLayers, CornersOfStaggeredRows) {
  MapLayers m;
  std::fill(m.mh.begin(), m.mh.end(), std::uint8_t{40});
  // Cell (5, 3) on an odd row: west (5, 3), east (6, 3), north (6, 2), south (6, 4).
  m.mh[MapLayers::index(5, 3)] = 0xC0 | 9;  // flags do not count as height
  m.mh[MapLayers::index(6, 2)] = 60;
  EXPECT_EQ(m.ground_level(5, 3), 2);
  // With the flag bits counted, the west corner would be 0xC9 = 201 and beat the 60 of the north
  // corner.
  EXPECT_EQ(m.max_corner(5, 3), 60);
  EXPECT_EQ(m.height_flags(5, 3), 3u);
  // At the edge the corners are clamped into the map.
  m.mh[MapLayers::index(0, 0)] = 3;
  EXPECT_EQ(m.ground_level(0, 0), 0);
  EXPECT_EQ(m.max_corner(127, 127), 40);
}

// Rows 1 and 2 differ in one sprite, so a single change at level 3 can turn one into the other.
// Each test gets a fresh fixture object and with it a fresh map.
class TransportCellCatalogue : public ::testing::Test {
 protected:
  // Cells (0, 0) and (1, 0) use row 1, cell (2, 0) row 2 (row 1 with level 3 = 0x70); every other
  // cell uses row 0.
  void SetUp() override {
    put_row(m, 1, 0x10);
    put_row(m, 2, 0x10);
    m.db[2 * 16 + 3] = 0x70;
    m.store_cell_type(0, 0, 1);
    m.store_cell_type(1, 0, 1);
    m.store_cell_type(2, 0, 2);
    // Changing a sprite relies on the counts to tell which rows are free and when a last use goes,
    // so they must match the cells before a test starts.
    m.recount();
  }
  std::vector<std::uint8_t> row(unsigned r) const { return {m.db.begin() + r * 16, m.db.begin() + r * 16 + 16}; }
  MapLayers m;
};

TEST_F(TransportCellCatalogue, RecountCountsTypesAndTrackEntries) {
  EXPECT_EQ(m.type_count(0), 16384 - 3);
  EXPECT_EQ(m.type_count(1), 2);
  EXPECT_EQ(m.type_count(2), 1);
  // The first 512 elements of `dc` count cell types and the 1024 after them track entries; here
  // all cells still have track entry 0.
  EXPECT_EQ(m.dc[512], 16384);
  // Row 0 is left out of this number although 16381 cells use it.
  EXPECT_EQ(m.used_cell_types(), 2u);
  // A type beyond the rows counts in element t mod 1536 of DC.
  m.store_cell_type(9, 9, 1540);
  // Or-ing in the entry keeps the type bits in the same word. The type 1540 lands in element 1540
  // - 1536 = 4.
  m.mr[MapLayers::index(9, 9)] |= 5;
  m.recount();
  EXPECT_EQ(m.dc[4], 1);
  EXPECT_EQ(m.dc[512 + 5], 1);
}

TEST_F(TransportCellCatalogue, SameSpriteChangesNothing) {
  const MapLayers before = m;
  EXPECT_TRUE(m.set_cell_sprite(0, 0, 3, 0x13));
  EXPECT_EQ(m, before);
}

TEST_F(TransportCellCatalogue, ChangeSharesAnEqualRow) {
  // Row 1 with 0x70 at level 3 is exactly row 2, so the cell switches to it and no row is written.
  // Cell (1, 0) must keep row 1 unchanged.
  EXPECT_TRUE(m.set_cell_sprite(0, 0, 3, 0x70));
  EXPECT_EQ(m.cell_type(0, 0), 2u);
  EXPECT_EQ(m.type_count(1), 1);
  EXPECT_EQ(m.type_count(2), 2);
  EXPECT_EQ(m.cell_type(1, 0), 1u);
}

TEST_F(TransportCellCatalogue, NewCombinationTakesTheLowestFreeRow) {
  // Rows 0 to 2 are in use, so row 3 takes a copy of row 1 with the one new sprite. Row 1 itself
  // can't be edited, since cell (0, 0) still shows it.
  EXPECT_TRUE(m.set_cell_sprite(1, 0, 0, 0x99));
  EXPECT_EQ(m.cell_type(1, 0), 3u);
  EXPECT_EQ(m.type_count(3), 1);
  EXPECT_EQ(m.type_count(1), 1);
  EXPECT_EQ(m.cell_sprite(1, 0, 0), 0x99);
  EXPECT_EQ(m.cell_sprite(1, 0, 1), 0x11);
  EXPECT_EQ(m.cell_sprite(0, 0, 0), 0x10);
}

TEST_F(TransportCellCatalogue, FreeingTheLastUseBlanksTwelveBytes) {
  put_row(m, 7, 0x20);
  m.store_cell_type(5, 5, 7);
  m.recount();
  EXPECT_TRUE(m.set_cell_sprite(5, 5, 0, 0x10));  // a new combination: row 3
  // Levels 0 to 11 of the freed row become 255, while levels 12 to 15 keep their old sprites 0x2C
  // to 0x2F.
  std::vector<std::uint8_t> expected(12, 255);
  for (unsigned l = 12; l < 16; ++l) expected.push_back(static_cast<std::uint8_t>(0x20 + l));
  EXPECT_EQ(row(7), expected);
  EXPECT_EQ(m.type_count(7), 0);
  EXPECT_EQ(m.cell_sprite(5, 5, 0), 0x10);
  EXPECT_EQ(m.cell_sprite(5, 5, 1), 0x21);
}

TEST_F(TransportCellCatalogue, FullCatalogueRefusesAndKeepsTheType) {
  // Free rows are found by a count of 0, so writing counts is enough to make the catalogue full,
  // whatever the cells use.
  for (std::size_t r = 1; r < 512; ++r) m.dc[r] = 1;  // 511 rows in use
  const MapLayers before = m;
  vlk::testing::LogCapture log;
  EXPECT_FALSE(m.set_cell_sprite(0, 0, 4, 0x55));
  EXPECT_TRUE(saw(log, "set_cell_sprite: cell catalogue full, cell (0, 0) level 4 keeps type 1"));
  EXPECT_EQ(m, before);
  EXPECT_TRUE(m.catalogue_nearly_full(1, 1));
  m.unlimited_catalogue = true;
  EXPECT_FALSE(m.catalogue_nearly_full(40, 40));
}

TEST_F(TransportCellCatalogue, UnlimitedCatalogueGrowsAndItsExtensionRoundTrips) {
  for (std::size_t r = 1; r < 512; ++r) m.dc[r] = 1;
  m.unlimited_catalogue = true;
  EXPECT_TRUE(m.set_cell_sprite(0, 0, 4, 0x55));
  EXPECT_EQ(m.cell_type(0, 0), 512u);
  EXPECT_EQ(m.mx[MapLayers::index(0, 0)], 1);
  EXPECT_EQ(m.cell_types(), 513u);
  EXPECT_EQ(m.dcx, std::vector<std::uint16_t>{1});
  EXPECT_TRUE(m.extended());

  const auto blob = m.extension_bytes();
  // 8 bytes of header, 16384 of `mx`, and for the one extra row 16 sprites and a two-byte count:
  // 16410. The header's row count is the total, 513, low byte first.
  ASSERT_EQ(blob.size(), 16410u);
  EXPECT_EQ(Bytes(blob.begin(), blob.begin() + 8), (Bytes{'V', 'L', 'K', 'X', 0x01, 0x02, 0, 0}));
  MapLayers copy;
  // The blob holds just the extension, so the base layers and the first 512 rows are copied by
  // hand before it is loaded.
  copy.mb = m.mb;
  copy.mr = m.mr;
  copy.db.assign(m.db.begin(), m.db.begin() + 8192);
  copy.dc = m.dc;
  copy.unlimited_catalogue = true;
  ASSERT_TRUE(copy.load_extension(blob));
  EXPECT_EQ(copy, m);
  EXPECT_EQ(copy.cell_sprite(0, 0, 4), 0x55);

  // The last use gone, the row is trimmed away.
  EXPECT_TRUE(m.set_cell_sprite(0, 0, 4, 0x14));
  EXPECT_EQ(m.cell_types(), 512u);
  EXPECT_TRUE(m.dcx.empty());
}

TEST_F(TransportCellCatalogue, ChangedSpriteDropsThePieceEntryOfItsLevel) {
  // The second byte of a piece entry gives its level, so a change at level 2 leaves this entry
  // alone and one at level 3 clears it.
  ASSERT_TRUE(m.set_piece_entry(1, 0, 0x0305));  // level 3
  EXPECT_TRUE(m.set_cell_sprite(1, 0, 2, 0x77));
  EXPECT_EQ(m.piece_entry(1, 0), 0x0305);
  EXPECT_TRUE(m.set_cell_sprite(1, 0, 3, 0x78));
  EXPECT_EQ(m.piece_entry(1, 0), 0);
  EXPECT_FALSE(m.has_piece_entries());
}

TEST_F(TransportCellCatalogue, OutsideTheMapOrTheCatalogue) {
  vlk::testing::LogCapture log;
  EXPECT_FALSE(m.set_cell_sprite(128, 0, 0, 1));
  EXPECT_FALSE(m.set_cell_sprite(0, 0, 16, 1));
  EXPECT_EQ(log.count("set_cell_sprite: cell (128, 0) level 0 outside the map"), 1u);
  // Type 700 can be stored in a cell without a row behind it, but a change needs that row's other
  // 15 sprites to copy and so is refused.
  m.store_cell_type(3, 3, 700);
  EXPECT_FALSE(m.set_cell_sprite(3, 3, 0, 1));
  EXPECT_TRUE(saw(log, "set_cell_sprite: cell (3, 3) has type 700 outside the catalogue"));
}

TEST_F(TransportCellCatalogue, CompactingMovesExtraRowsIntoFreeRows) {
  m.unlimited_catalogue = true;
  for (std::size_t r = 3; r < 512; ++r) m.dc[r] = 1;  // rows 3..511 in use
  m.dc[200] = 0;                                      // one free row
  put_row(m, 200, 0x50);
  m.db.resize(514 * 16, 0x66);  // rows 512 (unused) and 513 (used by one cell)
  m.dcx = {0, 1};
  m.store_cell_type(9, 9, 513);
  ASSERT_TRUE(m.compact_catalogue());
  // Row 200 is the one row with a count of 0. It takes the sprites and the count of row 513, the
  // cell is pointed at it, and both extra rows go.
  EXPECT_EQ(m.cell_type(9, 9), 200u);
  EXPECT_EQ(row(200), Bytes(16, 0x66));
  EXPECT_EQ(m.type_count(200), 1);
  EXPECT_FALSE(m.extended());
  EXPECT_EQ(m.cell_types(), 512u);

  // With no free row left nothing changes.
  m.db.resize(513 * 16, 0x67);
  m.dcx = {1};
  m.store_cell_type(8, 8, 512);
  const MapLayers before = m;
  EXPECT_FALSE(m.compact_catalogue());
  EXPECT_EQ(m, before);
}

TEST(TransportMapLayers, TrackSpritesShareFreeAndFillTheTrackCatalogue) {
  MapLayers m;
  m.mr[MapLayers::index(4, 4)] = 0xF800;  // entry 0, high bits kept
  m.mr[MapLayers::index(5, 4)] = 0;
  m.recount();
  EXPECT_TRUE(m.set_track_sprite(4, 4, 2, 0x40));
  EXPECT_EQ(m.track_entry(4, 4), 1u);
  EXPECT_EQ(m.mr[MapLayers::index(4, 4)], 0xF801);
  EXPECT_EQ(m.dc[512 + 1], 1);
  EXPECT_EQ(m.dc[512], 16383);
  // An equal entry is shared.
  EXPECT_TRUE(m.set_track_sprite(5, 4, 2, 0x40));
  EXPECT_EQ(m.track_entry(5, 4), 1u);
  EXPECT_EQ(m.dc[512 + 1], 2);
  // Setting the current sprite changes nothing.
  const MapLayers before = m;
  EXPECT_TRUE(m.set_track_sprite(5, 4, 2, 0x40));
  EXPECT_EQ(m, before);
  // Freeing the last use of an entry fills it with 254.
  EXPECT_TRUE(m.set_track_sprite(4, 4, 2, 0x41));
  EXPECT_TRUE(m.set_track_sprite(5, 4, 2, 0x41));
  EXPECT_EQ(m.track_entry(5, 4), 2u);
  EXPECT_EQ(std::vector<std::uint8_t>(m.dr.begin() + 12, m.dr.begin() + 24), std::vector<std::uint8_t>(12, 254));
  EXPECT_EQ(m.dc[512 + 1], 0);

  vlk::testing::LogCapture log;
  EXPECT_FALSE(m.set_track_sprite(4, 4, 12, 1));
  EXPECT_TRUE(saw(log, "set_track_sprite: cell (4, 4) level 12 outside the map"));
  // Entry 0 is still in use by the untouched cells, so these counts leave none of the 1024 entries
  // free.
  for (std::size_t e = 1; e < 1024; ++e) m.dc[512 + e] = 1;
  const MapLayers full = m;
  EXPECT_FALSE(m.set_track_sprite(7, 7, 0, 0x42));
  EXPECT_TRUE(saw(log, "set_track_sprite: track catalogue full, cell (7, 7) level 0 keeps entry 0"));
  EXPECT_EQ(m, full);
}

TEST(TransportMapLayers, ExtensionBlobChecks) {
  MapLayers m;
  Bytes blob(16410, 0);
  blob[0] = 'V';
  blob[1] = 'L';
  blob[2] = 'K';
  blob[3] = 'X';
  blob[4] = 0x01;  // R = 513
  blob[5] = 0x02;
  blob[8] = 3;                // mx of cell 0
  blob[16392] = 0x5A;         // row 512, level 0
  blob[16408] = 7;            // its count
  const MapLayers before = m;
  vlk::testing::LogCapture log;
  EXPECT_FALSE(m.load_extension(Bytes(blob.begin(), blob.end() - 1)));
  EXPECT_TRUE(saw(log, "load_extension: 513 rows do not fit 16409 bytes"));
  Bytes no_magic = blob;
  no_magic[3] = 'Y';
  EXPECT_FALSE(m.load_extension(no_magic));
  EXPECT_TRUE(saw(log, "load_extension: 16410 bytes without the VLKX header"));
  Bytes too_many = blob;
  // Byte 6 is the third byte of a four-byte row count, so it adds 65536 to 513.
  too_many[6] = 0x01;  // R = 66049
  EXPECT_FALSE(m.load_extension(too_many));
  EXPECT_EQ(m, before);

  ASSERT_TRUE(m.load_extension(blob));
  EXPECT_EQ(m.cell_types(), 513u);
  EXPECT_EQ(m.mx[0], 3);
  EXPECT_EQ(m.db[512 * 16], 0x5A);
  // The count is kept as stored: cell 0 has type 3 * 512 = 1536, and no cell uses row 512.
  EXPECT_EQ(m.type_count(512), 7);
  EXPECT_EQ(m.extension_bytes(), blob);
  // An empty blob resets the extension.
  ASSERT_TRUE(m.load_extension({}));
  EXPECT_EQ(m, before);

  // Random rows and counts round-trip.
  const std::size_t rows = 900;
  // Each row beyond 512 takes 18 bytes, 16 sprites and a count, so 900 rows make 16392 + 388 * 18
  // = 23376 bytes.
  Bytes big = random_bytes(16392 + 18 * (rows - 512), 11);
  std::copy(blob.begin(), blob.begin() + 4, big.begin());
  big[4] = static_cast<std::uint8_t>(rows & 0xFF);
  big[5] = static_cast<std::uint8_t>(rows >> 8);
  big[6] = big[7] = 0;
  ASSERT_TRUE(m.load_extension(big));
  EXPECT_EQ(m.extension_bytes(), big);
}

TEST(TransportMapLayers, PieceLayer) {
  MapLayers m;
  vlk::testing::LogCapture log;
  EXPECT_FALSE(m.set_piece_entry(-1, 0, 1));
  EXPECT_TRUE(saw(log, "set_piece_entry: cell (-1, 0) outside the map"));
  // Writing 0 to an empty layer succeeds without bringing the layer into being.
  EXPECT_TRUE(m.set_piece_entry(0, 0, 0));
  EXPECT_FALSE(m.has_piece_entries());
  EXPECT_TRUE(m.set_piece_entry(2, 3, 0x8A21));
  EXPECT_EQ(m.piece_entry(2, 3), 0x8A21);
  // The optional third argument asks for a level: 0x8A21 lies at level 10, so asking for level 2
  // gives 0.
  EXPECT_EQ(m.piece_entry(2, 3, 10), 0x8A21);
  EXPECT_EQ(m.piece_entry(2, 3, 2), 0);
  EXPECT_EQ(m.piece_entry(200, 3), 0);
  const auto bytes = m.piece_bytes();
  ASSERT_EQ(bytes.size(), 32768u);
  EXPECT_EQ(bytes[2 * MapLayers::index(2, 3)], 0x21);
  EXPECT_EQ(bytes[2 * MapLayers::index(2, 3) + 1], 0x8A);
  EXPECT_TRUE(m.set_piece_entry(2, 3, 0));
  EXPECT_FALSE(m.has_piece_entries());

  const Bytes random = random_bytes(32768, 21);
  ASSERT_TRUE(m.load_piece_bytes(random));
  EXPECT_EQ(m.piece_bytes(), random);
  EXPECT_TRUE(m.load_piece_bytes(Bytes(32768, 0)));
  EXPECT_FALSE(m.has_piece_entries());
  // Loaded again so that the refused load has something to drop: unlike `load_raw` and
  // `load_extension`, a wrong size here leaves the layer empty.
  ASSERT_TRUE(m.load_piece_bytes(random));
  EXPECT_FALSE(m.load_piece_bytes(Bytes(100, 1)));
  EXPECT_TRUE(saw(log, "load_piece_bytes: 100 bytes, expected 32768 or none"));
  EXPECT_FALSE(m.has_piece_entries());
}

}  // namespace
}  // namespace vlk::sim::transport
