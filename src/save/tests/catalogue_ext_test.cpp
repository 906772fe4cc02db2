/*
 * Stores map layers whose cell catalogue has more than 512 rows, or which hold piece entries, and
 * checks what comes back. The helpers build a MapLayers or a JSON section by hand;
 * store_map_layers puts layers into a SaveSet and its sidecar, and load_map_layers restores them
 * or returns the reason for a refusal. Both extensions live among the sidecar's unknown members,
 * so a test can also plant a section there without storing first. The last tests go through a real
 * folder, where the scenario number moves out of AV.DAT into the section and returns on reading.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <vlk/save/catalogue_ext.hpp>
#include <vlk/testing/support.hpp>

namespace vlk::save {
namespace {

using sim::transport::MapLayers;

// Layers with a catalogue of `rows` rows, each row's first two levels naming it, and cell i (row
// by row) of type types[i].
MapLayers layers_with(std::size_t rows, const std::vector<unsigned>& types) {
  // Row 0 keeps no sprite at any level, as the naming loop starts at 1. Two levels are needed to
  // tell rows apart past 255: row 700 gets 0xBC and 0x02.
  MapLayers layers;
  layers.db.resize(rows * MapLayers::kDbLevels, sim::transport::kNoSprite);
  for (std::size_t r = 1; r < rows; ++r) {
    layers.db[r * MapLayers::kDbLevels] = static_cast<std::uint8_t>(r & 0xFF);
    layers.db[r * MapLayers::kDbLevels + 1] = static_cast<std::uint8_t>(r >> 8);
  }
  for (std::size_t i = 0; i < types.size(); ++i) {
    layers.store_cell_type(static_cast<int>(i % 128), static_cast<int>(i / 128), types[i]);
  }
  layers.unlimited_catalogue = rows > MapLayers::kDbRows;
  layers.recount();
  return layers;
}

std::vector<unsigned> range(unsigned first, unsigned last) {
  std::vector<unsigned> out;
  for (unsigned t = first; t <= last; ++t) out.push_back(t);
  return out;
}

// The sprites of levels 0 and 1 of every cell: what a map shows, whatever the rows are numbered.
std::vector<int> sprites(const MapLayers& layers) {
  // The 2 * 128 * 128 = 32768 entries come in a fixed order, so two maps compare equal when their
  // cells show the same sprites, even if compaction renumbered the types.
  std::vector<int> out;
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 128; ++x) {
      out.push_back(layers.cell_sprite(x, y, 0));
      out.push_back(layers.cell_sprite(x, y, 1));
    }
  }
  return out;
}

// The "db" member of `count` rows without sprites, row `special` (when below count) as `text`.
Json db_rows(std::size_t count, std::size_t special = SIZE_MAX, const std::string& text = {}) {
  // special is an index into this array, which begins at catalogue row 512, so special 5 is row
  // 517. The default SIZE_MAX matches no index.
  Json db = Json::array();
  for (std::size_t r = 0; r < count; ++r) db.push_back(Json::string(r == special ? text : std::string(32, 'F')));
  return db;
}

// The "mx" member of `count` lines of zeros, the first line as `first`.
Json mx_lines(std::size_t count, const std::string& first = std::string(256, '0')) {
  // A line has two hex digits for each of its 128 cells; the first two of the first line belong to
  // cell (0, 0).
  Json mx = Json::array();
  for (std::size_t y = 0; y < count; ++y) mx.push_back(Json::string(y == 0 ? first : std::string(256, '0')));
  return mx;
}

// A "catalogue" section of `rows` rows with no sprites, MX all zero.
Json catalogue_section(std::size_t rows) {
  Json section = Json::object();
  section.set("format", Json::number(1));
  section.set("rows", Json::number(static_cast<std::int64_t>(rows)));
  // The section lists the rows from 512 up, so 600 rows need 88 entries. Below 512 the unsigned
  // subtraction would wrap to a huge count.
  section.set("db", db_rows(rows - 512));
  section.set("mx", mx_lines(128));
  return section;
}

// Puts the section where store_map_layers leaves its own, then loads. The set's other files stay
// as the caller made them, so MB or MR bytes can be planted first.
std::optional<std::string> load_with(SaveSet& set, const Json& section, MapLayers& layers, bool allowed = true) {
  set.sidecar().unknown.set(std::string(kCatalogueKey), section);
  return load_map_layers(set, layers, allowed);
}

TEST(CatalogueExtension, CatalogueThatFitsIsCompactedWithoutASection) {
  for (const std::size_t rows : {512u, 600u}) {
    std::vector<unsigned> types = range(1, 250);
    // 250 low types and the 150 from 450 to 599 make 400 in use, which fit although the layers
    // have 600 rows. Types from 512 up must move to lower rows, so the sprites are compared below
    // and not db.
    if (rows == 600) {
      const std::vector<unsigned> high = range(450, 599);
      types.insert(types.end(), high.begin(), high.end());
    }
    const MapLayers layers = layers_with(rows, types);
    SaveSet set;
    EXPECT_FALSE(store_map_layers(layers, set)) << rows;
    EXPECT_FALSE(set.has_sidecar());
    MapLayers back;
    EXPECT_EQ(load_map_layers(set, back, false), std::nullopt);
    EXPECT_EQ(back.cell_types(), 512u);
    EXPECT_EQ(sprites(back), sprites(layers)) << rows;
    EXPECT_EQ(back.used_cell_types(), types.size());
  }
}

// Types 1 to 700 plus row 0 need 701 rows, which no compaction brings down to 512, so the section
// has to be written.
TEST(CatalogueExtension, ExtendedCatalogueRoundTripsThroughTheSidecar) {
  const MapLayers layers = layers_with(701, range(1, 700));
  SaveSet set;
  EXPECT_TRUE(store_map_layers(layers, set));
  const Sidecar& sidecar = set.sidecar();
  EXPECT_FALSE(sidecar.vanilla);
  EXPECT_TRUE(sidecar.remake_only);
  const Json& section = *sidecar.unknown.find(kCatalogueKey);
  EXPECT_EQ(section.keys(), (std::vector<std::string>{"format", "rows", "db", "mx"}));
  EXPECT_EQ(section.find("rows")->as_int(0), 701);
  // 701 - 512 = 189 rows go into the section. The first is row 512 = 0x0200, hence 00 and 02 in
  // its first two levels and FF in the other 14.
  ASSERT_EQ(section.find("db")->items().size(), 189u);
  EXPECT_EQ(section.find("db")->items()[0].as_string(), "0002FFFFFFFFFFFFFFFFFFFFFFFFFFFF");
  EXPECT_EQ(catalogue_extension(set), (CatalogueExtensionInfo{701, 0}));

  MapLayers back;
  EXPECT_EQ(load_map_layers(set, back, true), std::nullopt);
  EXPECT_TRUE(back.unlimited_catalogue);
  EXPECT_EQ(back.cell_types(), 701u);
  EXPECT_EQ(back.used_cell_types(), 700u);
  // db and mx must match exactly here: an extended catalogue keeps its row numbers.
  EXPECT_EQ(back.db, layers.db);
  EXPECT_EQ(back.mx, layers.mx);
  EXPECT_EQ(sprites(back), sprites(layers));

  // The same set with the option off gives the refusal text, and the target keeps its 512 rows
  // instead of being half loaded.
  MapLayers refused;
  EXPECT_EQ(load_map_layers(set, refused, false), unlimited_refusal("the map", {701, 0}));
  EXPECT_EQ(refused.cell_types(), 512u);
  EXPECT_FALSE(refused.unlimited_catalogue);
  EXPECT_EQ(unlimited_refusal("MAP03", {701, 0}),
            "MAP03 uses the remake-only unlimited cell catalogue (701 DB rows; the original holds 512 incl. the void "
            "row). Switch on the rule option tweak.unlimited_catalogue (Extras > Tweaks: Unlimited catalogue) to load "
            "it; the original game lists it as an empty slot");
}

TEST(CatalogueExtension, BadSectionsRefuseTheLoad) {
  struct Case {
    const char* what;
    Json section;
    std::string reason;
  };
  // Takes the section by value, so each case changes one member of its own copy.
  const auto with = [](Json section, const char* key, Json value) {
    section.set(key, std::move(value));
    return section;
  };
  // The messages name catalogue rows: index 5 of "db" is row 512 + 5 = 517 and index 7 is row 519.
  // A format that is text is reported as 0.
  const Case cases[] = {
      {"not an object", Json::array(), "VELKOR.JSON: \"catalogue\" is not an object"},
      {"512 rows", catalogue_section(512), "VELKOR.JSON: catalogue rows 512 outside 513..32768"},
      {"short db", with(catalogue_section(600), "db", Json::array()),
       "VELKOR.JSON: catalogue \"db\" must list the 88 rows 512..599"},
      {"31 digits", with(catalogue_section(600), "db", db_rows(88, 5, std::string(31, 'F'))), "VELKOR.JSON: catalogue row 517 is not 32 hex digits"},
      {"letter g", with(catalogue_section(600), "db", db_rows(88, 7, std::string(31, 'F') + "g")), "VELKOR.JSON: catalogue row 519 is not 32 hex digits"},
      {"127 lines", with(catalogue_section(600), "mx", mx_lines(127)), "VELKOR.JSON: catalogue \"mx\" must have 128 lines"},
      {"format 2", with(catalogue_section(600), "format", Json::number(2)),
       "VELKOR.JSON: the catalogue extension has format 2 (this release reads 1); it was written by a newer release"},
      {"format text", with(catalogue_section(600), "format", Json::string("1")),
       "VELKOR.JSON: the catalogue extension has no valid format number (0)"},
  };
  for (const Case& c : cases) {
    SaveSet set;
    MapLayers layers;
    EXPECT_EQ(load_with(set, c.section, layers), c.reason) << c.what;
    EXPECT_EQ(layers.cell_types(), 512u) << c.what;
  }
}

TEST(CatalogueExtension, CellTypesMustLieInTheCatalogue) {
  // Cell (0, 0) gets MX 1 and MB byte 88 or 87: type 600 or 599 in a catalogue of 600 rows.
  Json section = catalogue_section(600);
  // An MX value counts blocks of 512 types: 1 * 512 + 88 = 600 is one past the last row, 1 * 512 +
  // 87 = 599 is the last row itself.
  section.set("mx", mx_lines(128, "01" + std::string(254, '0')));
  for (const std::uint8_t mb : {std::uint8_t{88}, std::uint8_t{87}}) {
    SaveSet set;
    set.file(SaveFile::mb)[0] = mb;
    MapLayers layers;
    const auto reason = load_with(set, section, layers);
    if (mb == 88) {
      EXPECT_EQ(reason, "cell (0, 0): cell type 600 outside the 600 catalogue rows");
    } else {
      EXPECT_EQ(reason, std::nullopt);
      EXPECT_EQ(layers.cell_type(0, 0), 599u);
    }
  }
  // Lower-case digits are accepted; MR bit 13 is refused.
  Json lower = catalogue_section(600);
  lower.set("db", db_rows(88, 0, "a8" + std::string(30, 'f')));
  SaveSet set;
  MapLayers layers;
  ASSERT_EQ(load_with(set, lower, layers), std::nullopt);
  EXPECT_EQ(layers.db[512 * 16], 0xA8);
  // MR holds two bytes per cell, low byte first: cell (3, 0) has bytes 6 and 7, and 0x20 in byte 7
  // is bit 8 + 5 = 13. The same set loaded just before, so the refusal comes from this bit.
  set.file(SaveFile::mr)[2 * 3 + 1] = 0x20;
  EXPECT_EQ(load_with(set, lower, layers), "cell (3, 0): MR bit 13 is set in a map with the catalogue extension");
}

// Layers with a multi-cell building sprite 0xB0 at level 2 of cell (5, 6), and 0xA7 at level 3.
MapLayers building_layers() {
  // Row 9 keeps its naming sprites at levels 0 and 1. The row changes after layers_with has
  // counted, so recount() runs again.
  MapLayers layers = layers_with(512, {});
  layers.db[9 * 16 + 2] = 0xB0;
  layers.db[9 * 16 + 3] = 0xA7;
  layers.store_cell_type(5, 6, 9);
  layers.recount();
  return layers;
}

// A bad entry is reported by its index and skipped while good ones are kept; a fault in the
// section itself is returned as the reason instead.
TEST(PieceLayer, CellsAreCheckedOneByOne) {
  MapLayers layers = building_layers();
  std::vector<std::string> problems;
  const Json section =
      Json::parse(R"({"format": 1, "cells": [[5, 6, 2, 1, 2], [5, 6, 3, 1, 0], [5, 6, 2, 0, 0], [5, 6, 2], "x"]})");
  EXPECT_EQ(piece_layer_from_json(section, layers, &problems), std::nullopt);
  // The entry packs bit 15, the level, sv and su: [5, 6, 2, 1, 2] becomes 0x8000 + 0x200 + 0x20 +
  // 1 = 0x8221.
  EXPECT_EQ(layers.piece_entry(5, 6), 0x8000 + 2 * 256 + 2 * 16 + 1);
  EXPECT_EQ(problems, (std::vector<std::string>{
                          "VELKOR.JSON: piece layer cell 1 skipped: cell (5, 6) L3 holds sprite 0xa7, not a multi-cell "
                          "building",
                          "VELKOR.JSON: piece layer cell 2 skipped: values [5, 6, 2, 0, 0] out of range",
                          "VELKOR.JSON: piece layer cell 3 skipped: not [x, y, level, su, sv]",
                          "VELKOR.JSON: piece layer cell 4 skipped: not [x, y, level, su, sv]"}));
  EXPECT_EQ(piece_layer_from_json(Json::parse(R"({"format": 2, "cells": []})"), layers, nullptr),
            "VELKOR.JSON: the piece layer has format 2 (this release reads 1); it was written by a newer release");
  // The entry set by the first call is gone too: after a refused section no earlier pieces remain.
  EXPECT_FALSE(layers.has_piece_entries());
  EXPECT_EQ(piece_layer_from_json(Json::parse(R"({"format": 1})"), layers, nullptr),
            "VELKOR.JSON: the piece layer has no \"cells\" array");
  EXPECT_EQ(piece_layer_from_json(Json::array(), layers, nullptr), "VELKOR.JSON: \"piece_layer\" is not an object");
}

TEST(PieceLayer, StoredOnceMarkedAndRemovedWhenEmpty) {
  MapLayers layers = building_layers();
  layers.set_piece_entry(5, 6, 0x8000 + 2 * 256 + 0x21);
  SaveSet set;
  set.sidecar().unknown.set("remake_extras", Json::parse(R"(["other"])"));
  // The second store must not add the marker again, and the foreign "other" must survive. Both
  // calls return false because the catalogue is not extended.
  EXPECT_FALSE(store_map_layers(layers, set));
  EXPECT_FALSE(store_map_layers(layers, set));
  EXPECT_EQ(set.sidecar().unknown.find("remake_extras")->dump(false), R"(["other","free_building_placement"])");
  EXPECT_EQ(set.sidecar().unknown.find(kPieceLayerKey)->dump(false), R"({"format":1,"cells":[[5,6,2,1,2]]})");
  EXPECT_TRUE(set.sidecar().remake_only);

  MapLayers back;
  EXPECT_EQ(load_map_layers(set, back, false), std::nullopt);
  EXPECT_EQ(back.pieces, layers.pieces);

  // A zero entry means no piece. The section is then removed, but the marker in remake_extras
  // stays.
  layers.set_piece_entry(5, 6, 0);
  store_map_layers(layers, set);
  EXPECT_EQ(set.sidecar().unknown.find(kPieceLayerKey), nullptr);
  EXPECT_EQ(set.sidecar().unknown.find("remake_extras")->dump(false), R"(["other","free_building_placement"])");
}

// The first store sets remake_only because of the catalogue. Once the section is dropped, the flag
// must follow from the mods and remake_extras alone, and an empty array there is no reason.
TEST(CatalogueExtension, RemovingTheExtensionKeepsOtherRemakeOnlyReasons) {
  struct Case {
    const char* what;
    bool mod_remake_only;
    Json extras;
    bool remake_only;
  };
  const Case cases[] = {
      {"nothing else", false, Json(), false},
      {"remake-only mod", true, Json(), true},
      {"extras", false, Json::parse(R"(["x"])"), true},
      {"empty extras", false, Json::array(), false},
  };
  for (const Case& c : cases) {
    SaveSet set;
    ASSERT_TRUE(store_map_layers(layers_with(701, range(1, 700)), set));
    SidecarMod mod;
    mod.id = "m";
    mod.remake_only = c.mod_remake_only;
    set.sidecar().mods.push_back(mod);
    if (c.extras.kind() != Json::Kind::null) set.sidecar().unknown.set("remake_extras", c.extras);
    EXPECT_FALSE(store_map_layers(layers_with(512, range(1, 10)), set));
    EXPECT_EQ(set.sidecar().unknown.find(kCatalogueKey), nullptr) << c.what;
    EXPECT_EQ(set.sidecar().remake_only, c.remake_only) << c.what;
  }
}

TEST(CatalogueExtension, ScenarioIsHiddenInTheSectionAndComesBack) {
  vlk::testing::TempDir dir;
  SaveSet set(SetKind::save);
  set.file(SaveFile::av)[0] = 3;
  ASSERT_TRUE(store_map_layers(layers_with(701, range(1, 700)), set));
  IoReport report;
  set.write(dir.path(), WriteKind::save_folder, report);
  ASSERT_TRUE(report.ok()) << report.summary();
  // On disk the scenario reads 0 while the section carries the 3; reading the folder puts 3 back
  // into the set's AV file in memory.
  EXPECT_EQ(vlk::testing::read_file(dir / "AV.DAT")[0], 0);
  EXPECT_EQ(catalogue_extension(dir.path()), (CatalogueExtensionInfo{701, 3}));

  SaveSet back = SaveSet::read(dir.path(), SetKind::detect, report);
  EXPECT_EQ(back.file(SaveFile::av)[0], 3);
  // Storing the layers again keeps the hidden scenario in the replaced section.
  ASSERT_TRUE(store_map_layers(layers_with(702, range(1, 701)), back));
  EXPECT_EQ(catalogue_extension(back), (CatalogueExtensionInfo{702, 3}));
}

// The quick check caps the two numbers, 2000000 to 1000000 and 70000 to 65535, without judging
// whether such a catalogue would load. A missing folder or file, a wrong type or broken JSON gives
// nullopt.
TEST(CatalogueExtension, QuickCheckOfAFolder) {
  vlk::testing::TempDir dir;
  EXPECT_EQ(catalogue_extension(dir.path()), std::nullopt);
  dir.write("velkor.json", std::string_view(R"({"catalogue": {"rows": 2000000, "scenario": 70000}})"));
  EXPECT_EQ(catalogue_extension(dir.path()), (CatalogueExtensionInfo{1000000, 65535}));
  dir.write("velkor.json", std::string_view(R"({"catalogue": 5})"));
  EXPECT_EQ(catalogue_extension(dir.path()), std::nullopt);
  dir.write("velkor.json", std::string_view("{not json"));
  EXPECT_EQ(catalogue_extension(dir.path()), std::nullopt);
  EXPECT_EQ(catalogue_extension(dir / "nowhere"), std::nullopt);
}

}  // namespace
}  // namespace vlk::save
