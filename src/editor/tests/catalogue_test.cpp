/*
 * Checks the cell catalogue, in which cells share rows of 16-byte stacks and a count per row says
 * how many cells use it. Tests paint stacks with `set_cell_stack` on a blank map and then look at
 * the row chosen, at the counts and at what happens to a row that nobody uses any more.
 * `expect_counts_right` is the common yardstick: it holds the running counts against a full
 * recount. The remaining tests cover the hex and text forms, the problem reports and reading a
 * catalogue from a saved folder.
 */
#include <gtest/gtest.h>

#include "editor_kit.hpp"

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <vlk/editor/catalogue.hpp>
#include <vlk/editor/template.hpp>
#include <vlk/testing/support.hpp>

namespace vlk::editor {
namespace {

using testkit::blank_map;

using sim::transport::MapLayers;


// Levels that are not listed stay at 0xFF, which means empty, so an empty list gives the void
// stack. The list may have at most 16 values, since the copy does not check the length.
Stack stack_of(std::initializer_list<std::uint8_t> low_levels) {
  Stack stack;
  stack.fill(0xFF);
  std::copy(low_levels.begin(), low_levels.end(), stack.begin());
  return stack;
}

// A stack of its own for every number: level 0 sprite 0x36, levels 1 and 2 the number.
Stack numbered_stack(unsigned n) { return stack_of({0x36, static_cast<std::uint8_t>(n & 0xFF), static_cast<std::uint8_t>(n >> 8), 0}); }

// The blank map with `extra` more stacks in use, one cell each (cells 1, 2, ... in index order).
MapLayers map_with_stacks(unsigned extra) {
  MapLayers layers = blank_map();
  for (unsigned n = 1; n <= extra; ++n) {
    // Starts at n = 1, so cell (0, 0) keeps the blank stack and row 1 stays in use: 510 extra
    // stacks make 511 in all.
    EXPECT_TRUE(set_cell_stack(layers, static_cast<int>(n % 128), static_cast<int>(n / 128), numbered_stack(n)));
  }
  return layers;
}

// Recounts on a copy, so the layers under test stay as they are. `dc` holds the counts of the
// game's 512 rows and `dcx` those of the rows appended after them; both must match.
void expect_counts_right(const MapLayers& layers, const std::string& where) {
  MapLayers fresh = layers;
  fresh.recount();
  EXPECT_EQ(layers.dc, fresh.dc) << where;
  EXPECT_EQ(layers.dcx, fresh.dcx) << where;
  EXPECT_EQ(catalogue_problems(layers), std::vector<std::string>{}) << where;
}

TEST(EditorCatalogue, StackHexForms) {
  const Stack empty = stack_of({});
  EXPECT_EQ(stack_to_hex(empty), std::string(32, 'F'));
  EXPECT_EQ(stack_from_hex(std::string(32, 'F')), empty);
  // Two digits per level, level 0 first. Reading takes either case, writing gives upper case, so
  // this text comes back changed while the bytes are the same.
  const std::string mixed = "0a1B2c3D4e5F60718293a4b5c6d7e8F9";
  const std::optional<Stack> read = stack_from_hex(mixed);
  ASSERT_TRUE(read);
  EXPECT_EQ((*read)[0], 0x0A);
  EXPECT_EQ((*read)[1], 0x1B);
  EXPECT_EQ((*read)[15], 0xF9);
  EXPECT_EQ(stack_to_hex(*read), "0A1B2C3D4E5F60718293A4B5C6D7E8F9");
  // Several of these are exactly 32 characters long, such as the one with the prefix and the one
  // with a space in the middle, so the length alone cannot rule them out.
  for (const std::string& bad : {std::string(31, 'F'), std::string(33, 'F'), "0x" + std::string(30, 'F'),
                                std::string(15, 'F') + " " + std::string(16, 'F'), std::string(31, 'F') + "G", std::string()}) {
    EXPECT_FALSE(stack_from_hex(bad)) << bad;
  }
}

TEST(EditorCatalogue, NewStackTakesTheFirstFreeRowAndGivesItBack) {
  MapLayers layers = blank_map();
  const Stack field = stack_of({0x36, 0x36, 0x36, 0xB3});
  ASSERT_TRUE(set_cell_stack(layers, 10, 20, field));
  // Row 0 is the void row and row 1 the blank stack of all 16384 cells, so 2 is the first free
  // one. The cell moves from one count to the other, leaving 16383.
  EXPECT_EQ(layers.cell_type(10, 20), 2u);
  EXPECT_EQ(layers.type_count(1), 16383);
  EXPECT_EQ(layers.type_count(2), 1);
  EXPECT_EQ(cell_stack(layers, 10, 20), field);
  EXPECT_EQ(catalogue_usage(layers), (CatalogueUsage{2, 0}));
  EXPECT_EQ(cells_using(layers, 2), (std::vector<CellPos>{{10, 20}}));
  expect_counts_right(layers, "after the new stack");

  // Passes the blank stack back in. It is found in row 1 again, and row 2 loses its last user.
  ASSERT_TRUE(set_cell_stack(layers, 10, 20, row_stack(layers, 1)));
  EXPECT_EQ(layers.cell_type(10, 20), 1u);
  EXPECT_EQ(layers.type_count(1), 16384);
  EXPECT_EQ(layers.type_count(2), 0);
  // The freed row: its first 12 bytes emptied, the last four as they were.
  const Stack freed = row_stack(layers, 2);
  EXPECT_TRUE(std::all_of(freed.begin(), freed.begin() + 12, [](std::uint8_t b) { return b == 0xFF; }));
  expect_counts_right(layers, "after the way back");
}

TEST(EditorCatalogue, VoidStackFindsRowZero) {
  MapLayers layers = blank_map();
  // Starts as true so that the check below proves that `plan_row` writes false for a row that
  // already exists.
  bool fresh = true;
  EXPECT_EQ(plan_row(layers, stack_of({}), &fresh), std::size_t{0});
  EXPECT_FALSE(fresh);
  // The function itself accepts the void stack; it is the SetCellStack command that refuses it.
  ASSERT_TRUE(set_cell_stack(layers, 3, 4, stack_of({})));
  EXPECT_EQ(layers.cell_type(3, 4), 0u);
  EXPECT_EQ(layers.type_count(0), 1);
  expect_counts_right(layers, "void row");
}

TEST(EditorCatalogue, FullCatalogueRefusesUnlessUnlimited) {
  MapLayers layers = map_with_stacks(510);
  ASSERT_EQ(layers.used_cell_types(), 511u);
  const MapLayers kept = layers;
  // Number 1000 is not among the 510 stacks painted above, so it would need a new row. A null
  // pointer is allowed when the caller does not ask whether the row is new.
  EXPECT_FALSE(plan_row(layers, numbered_stack(1000), nullptr));
  EXPECT_FALSE(set_cell_stack(layers, 100, 100, numbered_stack(1000)));
  // The refused call must leave the whole map as it was, counts included.
  EXPECT_EQ(layers, kept);
  // An existing stack still has its row.
  EXPECT_TRUE(set_cell_stack(layers, 100, 100, numbered_stack(7)));

  layers = kept;
  layers.unlimited_catalogue = true;
  bool fresh = false;
  // The game's rows are 0 to 511, so the first appended row is 512. Its count is the first element
  // of `dcx`.
  EXPECT_EQ(plan_row(layers, numbered_stack(1000), &fresh), std::size_t{512});
  EXPECT_TRUE(fresh);
  ASSERT_TRUE(set_cell_stack(layers, 100, 100, numbered_stack(1000)));
  EXPECT_EQ(layers.cell_type(100, 100), 512u);
  EXPECT_EQ(layers.cell_types(), 513u);
  EXPECT_EQ(layers.dcx, std::vector<std::uint16_t>{1});
  expect_counts_right(layers, "appended row");
  // Giving the cell its old stack back drops the appended row again.
  ASSERT_TRUE(set_cell_stack(layers, 100, 100, row_stack(kept, 1)));
  EXPECT_EQ(layers.cell_types(), 512u);
  expect_counts_right(layers, "trimmed");
}

TEST(EditorCatalogue, RandomPaintingKeepsTheCountsRight) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    std::mt19937 rng(seed);
    // Uses the raw generator with a remainder, because its sequence is fixed by the standard,
    // whereas the standard distributions may differ between libraries. A failing seed and step can
    // thus be repeated elsewhere.
    const auto draw = [&rng](unsigned below) { return static_cast<unsigned>(rng() % below); };
    MapLayers layers = blank_map();
    // True for seeds 3 and 6.
    const bool unlimited = seed % 3 == 0;
    layers.unlimited_catalogue = unlimited;
    // A small pool shares and frees rows; the unlimited runs paint many stacks over the game's rows.
    const unsigned pool = unlimited ? 1200 : 6;
    const unsigned cells = unlimited ? 1500 : 40;
    for (int step = 0; step < (unlimited ? 1000 : 700); ++step) {
      const unsigned cell = draw(cells);
      const int x = static_cast<int>(cell % 128);
      const int y = static_cast<int>(cell / 128);
      const Stack wanted = numbered_stack(draw(pool));
      const bool done = set_cell_stack(layers, x, y, wanted);
      if (done) {
        EXPECT_EQ(cell_stack(layers, x, y), wanted);
      }
      // A full recount after each step would be slow, so it runs at every seventh step and after
      // each refusal, where a half-done change would show.
      if (step % 7 == 0 || !done) expect_counts_right(layers, "seed " + std::to_string(seed) + " step " + std::to_string(step));
    }
    expect_counts_right(layers, "seed " + std::to_string(seed) + " end");
    if (unlimited) {
      // Makes sure the run did reach appended rows; otherwise the unlimited seeds would prove
      // nothing beyond the others.
      EXPECT_TRUE(layers.extended()) << "the run went past the game's rows";
    }
  }
}

TEST(EditorCatalogue, ProblemsAreCutAtTwenty) {
  MapLayers layers = map_with_stacks(300);
  // The 300 painted stacks sit in rows 2 to 301 with one user each, so 300 wrong counts compete
  // for the 20 lines of the report, lowest row first.
  for (std::size_t row = 2; row < 302; ++row) layers.dc[row] = 5;
  EXPECT_EQ(catalogue_problems(layers).size(), 20u);
  EXPECT_EQ(catalogue_problems(layers)[0], "DB row 2: DC = 5, recount = 1");

  MapLayers marked = blank_map();
  // The cell was on row 1, and this bit adds 512 to its type, which gives 513, past the last row
  // 511.
  marked.mr[MapLayers::index(5, 0)] |= 0x2000;
  const std::vector<std::string> problems = catalogue_problems(marked);
  ASSERT_FALSE(problems.empty());
  EXPECT_EQ(problems[0], "cell (5, 0): type 513 outside the 512 DB rows (MR 0x2000)");
  MapLayers uncounted = blank_map();
  uncounted.dc[1] = 0;
  EXPECT_EQ(catalogue_problems(uncounted), std::vector<std::string>{"DB row 1: used by 16384 cells but DC = 0"});
}

TEST(EditorCatalogue, FullMessages) {
  MapLayers layers = map_with_stacks(3);
  layers.set_track_sprite(1, 1, 3, 0x10);
  // Three painted stacks and the blank one make 4 in use. The unlimited message below counts rows
  // instead of stacks in use, hence 512 for the same map.
  EXPECT_EQ(catalogue_full_message(layers, "paint"),
            "paint: the cell catalogue is full (4 of 511 stacks in use, DB 512 rows incl. the void row; DR 1 of 1023)");
  layers.unlimited_catalogue = true;
  EXPECT_EQ(catalogue_full_message(layers, "paint"),
            "paint: the unlimited cell catalogue reached its cap (512 of 32768 rows; DR 1 of 1023)");
}

TEST(EditorCatalogue, DescribeStackAndEntries) {
  const MapLayers layers = blank_map();
  // Written from the top level down, leaving out the empty ones.
  EXPECT_EQ(describe_stack(row_stack(layers, 1)), "L3 00  L2 36  L1 36  L0 36");
  EXPECT_EQ(describe_stack(stack_of({})), "empty");
  Stack top = stack_of({});
  top[15] = 0xA7;
  EXPECT_EQ(describe_stack(top), "L15 A7");
  // Just the row in use is listed, neither the void row nor the free ones. Below, a row number
  // past the end reads as an empty stack.
  EXPECT_EQ(catalogue_entries(layers), (std::vector<CatalogueEntry>{{1, row_stack(layers, 1), 16384}}));
  EXPECT_EQ(row_stack(layers, 600), stack_of({}));
}

TEST(EditorCatalogue, SpriteVariants) {
  // The last group holds neighbours of the special sprites, such as 47 and 51 around 48 to 50, so
  // a range drawn too wide is noticed.
  const std::vector<std::pair<std::vector<int>, std::string_view>> table = {
      {{48, 49, 50}, "scatter"},
      {{179, 188, 189}, "by coordinates"},
      {{184}, "forest stage"},
      {{170, 171, 172, 174, 175, 178, 190, 191}, "multi-cell"},
      {{0, 47, 51, 173, 176, 177, 180, 185, 187, 192, 255}, ""},
  };
  for (const auto& [sprites, name] : table) {
    for (const int sprite : sprites)
      EXPECT_EQ(variant_name(sprite_variant(static_cast<std::uint8_t>(sprite))), name) << sprite;
  }
  EXPECT_EQ(sprite_variant(184), SpriteVariant::crop);
}

TEST(EditorCatalogue, ReadCatalogueOfAnotherFolder) {
  testing::TempDir dir;
  save::SaveSet set;
  detail::write_blank_map(set);
  save::IoReport report;
  set.write(dir / "MAP01", save::WriteKind::map_folder, report);
  // Stops here if writing failed, so that an error below points to the reading.
  ASSERT_TRUE(report.ok()) << report.summary();
  save::IoReport read_report;
  const std::vector<CatalogueEntry> entries = read_catalogue(dir / "MAP01", read_report);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].row, 1);
  EXPECT_EQ(entries[0].count, 16384);
}

}  // namespace
}  // namespace vlk::editor
