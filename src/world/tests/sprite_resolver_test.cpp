/*
 * Checks how SpriteResolver turns a sprite id at a cell into the sprite to draw. The variant step
 * looks up the id's mode and keeps it, scatters it by a hash of the position, or picks a building
 * piece from the footprint and position; the mirror step then consults the TV table. Cases build
 * small tables by hand, so each expected id can be worked out from the cell, often (5, 2), whose
 * hash is 10. The constructor cases show which tables are refused before any lookup.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <vlk/formats/error.hpp>
#include <vlk/world/fixtures.hpp>
#include <vlk/world/sprite_resolver.hpp>

#include <vlk/testing/support.hpp>

namespace fx = vlk::world::fixtures;
using vlk::formats::FormatError;
using vlk::world::GameTables;
using vlk::world::ResolvedSprite;
using vlk::world::SpriteResolver;
using vlk::world::VariantMode;

using vlk::testing::error_text;

namespace {

// Tables with only the given variant ids set (id, mode, footprint); piece words count up from
// 1000 so that each index is recognisable.
GameTables tables_with(std::initializer_list<std::tuple<int, VariantMode, std::uint8_t>> ids, std::size_t pieces = 0) {
  GameTables t;
  for (const auto& [id, mode, footprint] : ids) {
    // Variant ids start at 168, which is index 0. A smaller id would become a huge index in this
    // cast, so callers must not pass one.
    t.modes[static_cast<std::size_t>(id - 168)] = static_cast<std::uint16_t>(mode);
    t.footprints[static_cast<std::size_t>(id - 168)] = footprint;
  }
  for (std::size_t i = 0; i < pieces; ++i) t.pieces.push_back(static_cast<std::uint16_t>(1000 + i));
  return t;
}

TEST(SpriteResolverScatter, HashAndVariedSprites) {
  EXPECT_EQ(SpriteResolver::scatter_hash(5, 2), 10);  // 15 / 3 + 36 / 7
  EXPECT_EQ(SpriteResolver::scatter_hash(0, 0), 0);
  EXPECT_EQ(SpriteResolver::scatter_hash(127, 127), (127 * 4) / 3 + (127 + 18 * 127) / 7);
  const SpriteResolver r(GameTables{}, {});
  // The whole group 48..50 is varied as one: whichever member is stored, the cell decides, and 48
  // + 10 % 3 = 49. The neighbours 47 and 51 stay as they are.
  for (const std::uint16_t id : std::initializer_list<std::uint16_t>{48, 49, 50})
    EXPECT_EQ(r.variant(id, 5, 2, 0, 0), 49);
  EXPECT_EQ(r.variant(47, 5, 2, 0, 0), 47);
  EXPECT_EQ(r.variant(51, 5, 2, 0, 0), 51);
}

TEST(SpriteResolverScatter, KindsGiveTheirRanges) {
  struct Case {
    int kind;
    // Matters for kind 6 here, where the top two bits choose between a fixed sprite and the
    // scattered 411..413.
    std::uint16_t mr;
    std::set<std::uint16_t> results;
  };
  const Case cases[] = {
      {1, 0, {396, 397, 398, 399}},
      {6, 0x0000, {408}},
      {6, 0x8000, {410}},
      {6, 0xC000, {411, 412, 413}},
      {10, 0, {432, 433, 434, 435, 436}},
      {11, 0, {422, 423, 430, 431}},
      {30, 0, {48, 49, 50}},
      {2, 0, {0}},
      {-10, 0, {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    std::set<std::uint16_t> seen;
    for (int y = 0; y < 16; ++y) {
      // 256 cells are enough for each variant to turn up, so comparing the sets catches a missing
      // sprite as well as a foreign one.
      for (int x = 0; x < 16; ++x) seen.insert(SpriteResolver::scatter(c.kind, x, y, c.mr));
    }
    EXPECT_EQ(seen, c.results);
  }
  // h = 10 at (5, 2): each formula at one known cell.
  EXPECT_EQ(SpriteResolver::scatter(1, 5, 2, 0), 398);
  // 411 + 10 % 3 = 412. In the same way kind 10 gives 432 + 10 % 5 = 432.
  EXPECT_EQ(SpriteResolver::scatter(6, 5, 2, 0xC000), 412);
  EXPECT_EQ(SpriteResolver::scatter(10, 5, 2, 0), 432);
  EXPECT_EQ(SpriteResolver::scatter(11, 5, 2, 0), 430);
  EXPECT_EQ(SpriteResolver::scatter(30, 5, 2, 0), 49);
}

TEST(SpriteResolverVariant, ModesDecide) {
  const SpriteResolver keep(tables_with({{179, VariantMode::keep, 0}}), {});
  EXPECT_EQ(keep.variant(179, 5, 2, 0, 0), 179);
  const SpriteResolver scatter(tables_with({{179, VariantMode::scatter, 0}, {168, VariantMode::scatter, 0}}), {});
  // The kind is the id minus 178, so 179 is kind 1 and gives 396 + 10 % 4 = 398.
  EXPECT_EQ(scatter.variant(179, 5, 2, 0, 0), 398);

  vlk::testing::LogCapture log;
  // scatter answers 0 for a kind without a rule; variant must not pass that on as a sprite, so it
  // returns the id it was given.
  EXPECT_EQ(scatter.variant(168, 5, 2, 0, 0), 168);  // kind -10 has no rule
  EXPECT_EQ(log.count("scatter id 0xa8 has kind -10, which has no scatter rule; kept"), 1u);
  EXPECT_EQ(scatter.variant(192, 5, 2, 0, 0), 192);  // outside the variant ids
}

TEST(SpriteResolverVariant, BuildingPieces) {
  // 168 is 2 x 2 (pieces 0..3), 169 is width 2, depth 3 (pieces 4..9).
  const SpriteResolver r(
      tables_with({{168, VariantMode::building, 0x22}, {169, VariantMode::building, 0x32}}, 10), {});
  // At (10, 4) level 0: ys = 4, u = 12, v = -8, p = 0, q = 1: piece 4 + 0 + 2 x 1.
  EXPECT_EQ(r.building_piece(1, 10, 4, 0), 1006);
  // Id 169 is building index 1. Its pieces start at 4, after the four of id 168, so the word is
  // 1000 + 4 + 2 = 1006.
  EXPECT_EQ(r.variant(169, 10, 4, 0, 0), 1006);
  // The level shifts the row by two per level: (10, 6) at level 1 is the same piece.
  EXPECT_EQ(r.variant(169, 10, 6, 1, 0), 1006);
  // Every cell of the map picks a piece of its own building.
  for (int y = 0; y < 128; y += 7) {
    // The odd steps of 5 and 7 reach even and odd columns and rows, so both row parities are
    // covered without visiting each cell.
    for (int x = 0; x < 128; x += 5) {
      const auto piece = r.variant(168, x, y, 0, 0);
      EXPECT_GE(piece, 1000);
      EXPECT_LE(piece, 1003);
    }
  }
  // The column remainder is negative here, and 4 - 1 = 3 would be a piece of id 168, so the call
  // refuses it although the table has a word 3.
  EXPECT_EQ(error_text<FormatError>([&] { (void)r.building_piece(1, -3001, 4, 0); }),
            "building id 169 at (-3001, 4) level 0: piece index 3 (p -1, q 0) outside the table of 10 words");
}

TEST(SpriteResolverMirror, TvTable) {
  std::vector<std::uint8_t> tv(512, 255);
  // An entry is an offset within the id's own block of 64: 511 lies in the block from 448, giving
  // 453, and 70 in the block from 64, giving 65. 255 means no mirror.
  tv[511] = 5;
  tv[70] = 1;
  const SpriteResolver r(GameTables{}, tv);
  EXPECT_EQ(r.mirror(511), (ResolvedSprite{453, true}));  // 448 + 5
  EXPECT_EQ(r.mirror(70), (ResolvedSprite{65, true}));
  EXPECT_EQ(r.mirror(71), (ResolvedSprite{71, false}));
  EXPECT_EQ(r.mirror(512), (ResolvedSprite{512, false}));
  EXPECT_EQ(r.resolve(70, 0, 0, 0, 0), (ResolvedSprite{65, true}));

  // An empty table is allowed and switches mirroring off.
  const SpriteResolver none(GameTables{}, {});
  EXPECT_EQ(none.mirror(511), (ResolvedSprite{511, false}));
}

TEST(SpriteResolverMirror, ResolveVariesThenMirrors) {
  std::vector<std::uint8_t> tv(512, 255);
  tv[49] = 50;  // 49 is drawn as the mirror of 0 + 50
  const SpriteResolver r(GameTables{}, tv);
  // Only entry 49 is set, so the order shows: 48 first varies to 49, which is then mirrored to 50.
  // Mirroring first would find nothing at 48.
  EXPECT_EQ(r.resolve(48, 5, 2, 0, 0), (ResolvedSprite{50, true}));
}

TEST(SpriteResolverConstruction, Refusals) {
  struct Case {
    GameTables tables;
    std::size_t tv_size;
    std::string error;
  };
  GameTables bad_mode;
  // Index 3 is id 168 + 3 = 171, the id the error has to name.
  bad_mode.modes[3] = 3;
  // An id takes its share of piece words whatever its mode: 168 is kept, yet 169 still starts at 4
  // and needs 4 + 6 = 10. The table only has to reach as far as the building ids use it, so in the
  // last case four words are enough.
  const Case cases[] = {
      {GameTables{}, 511, "TV.DAT must be 512 bytes, found 511"},
      {GameTables{}, 513, "TV.DAT must be 512 bytes, found 513"},
      {bad_mode, 0, "variant mode of id 171 is 3, expected 0..2"},
      {tables_with({{170, VariantMode::building, 0xF0}}, 100), 0, "building id 170 has footprint byte 240 (width 0, height 16)"},
      {tables_with({{168, VariantMode::keep, 0x22}, {169, VariantMode::building, 0x32}}, 9), 0,
       "building id 169 needs piece words up to 10 but the table has 9"},
      {tables_with({{168, VariantMode::building, 0x22}, {169, VariantMode::scatter, 0x32}}, 4), 512, "<no error>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_text<FormatError>([&] { SpriteResolver r(c.tables, std::vector<std::uint8_t>(c.tv_size, 255)); }), c.error);
  }
}

TEST(SpriteResolverConstruction, FromTheKitTables) {
  // A TV table of nothing but 255 has the required size and mirrors no sprite.
  const SpriteResolver r(fx::game_tables("us-cd"), std::vector<std::uint8_t>(512, 255));
  EXPECT_EQ(r.variant(179, 5, 2, 0, 0), 398);
  EXPECT_EQ(r.variant(168, 0, 0, 0, 0), 0x0100);  // the kit's first piece word
  EXPECT_EQ(r.variant(180, 5, 2, 0, 0), 180);     // keep
}

}  // namespace
