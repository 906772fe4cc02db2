/*
 * Runs the validator over whole documents and over TestMaps with one deliberate defect, and checks
 * the rule, message, cell and severity that come back. The cases cover document provenance,
 * catalogue counts, terrain heights, track kinds, towers, portals, subsidiaries, AV.DAT words and
 * remake-only facts. Most tests change a layer, call recount() if the usage counts should stay
 * consistent, and filter the result with of_rule(). Leaving recount() out is deliberate where the
 * counts are themselves under test. Others compare hashes, files and networks before and after,
 * because validation must not alter a document.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <vlk/content/fixtures.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/editor/validate.hpp>
#include <vlk/save/av_codec.hpp>
#include <vlk/sim/transport_fixtures.hpp>
#include <vlk/testing/support.hpp>

#include "validate_kit.hpp"

namespace vlk::editor {
namespace {

using sim::transport::MapLayers;
using testkit::describe;
using testkit::messages;
using testkit::of_rule;
using testkit::TestMap;

void put_word(save::AvImage& av, std::size_t offset, std::uint16_t value) {
  av.raw[offset] = static_cast<std::uint8_t>(value & 0xFF);
  av.raw[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

TEST(ValidateDocument, BlankMapHasNoFindingsAndIsLeftAsItWas) {
  const auto doc = Document::create_blank(testkit::game_tables(), 1, "NEW MAP");
  // The hash, the file images and the network are captured before the first run and compared after
  // both option settings, so a change made by either run shows up.
  const std::string hash = doc->state_hash();
  const FileImage files = doc->files();
  const sim::transport::Network net = doc->network();
  for (const bool kinds : {false, true}) {
    const std::vector<Finding> findings = validate(*doc, ValidateOptions{kinds});
    EXPECT_TRUE(findings.empty()) << describe(findings);
  }
  EXPECT_EQ(doc->state_hash(), hash);
  EXPECT_EQ(doc->files(), files);
  EXPECT_TRUE(sim::fixtures::same_network(doc->network(), net));
}

// Every map of the synthetic edition, with the program file's tables as `map validate --exe`
// reads them: no errors. MAP07's stations and bus stops are looked at, not skipped.
TEST(ValidateDocument, SyntheticEditionMapsHaveNoErrors) {
  testing::TempDir dir;
  for (int map = 1; map <= 10; ++map) {
    const std::string name = fmt::format("MAP{:02}", map);
    const std::unique_ptr<Document> doc = testkit::open_synthetic(dir.path(), name);
    ASSERT_TRUE(doc) << name;
    const std::vector<Finding> folder = validate_folder(dir.path() / "cd" / name);
    // Only errors are counted here; warnings and infos are allowed on these maps.
    EXPECT_EQ(count_severity(folder, Severity::error), 0u) << name << "\n" << describe(folder);
    // Without a station and a bus stop in use, the stop rules would pass on this map for lack of
    // anything to check.
    if (map == content::fixtures::kFixtureGameMap) {
      EXPECT_TRUE(doc->network().stations.active(0) && doc->network().bus_stops.active(0));
    }
    const std::vector<Finding> findings = validate(*doc, ValidateOptions{true});
    EXPECT_EQ(count_severity(findings, Severity::error), 0u) << name << "\n" << describe(findings);
  }
}

TEST(ValidateDocument, DocumentOverloadReadsProvenanceAndMapInfo) {
  auto doc = Document::create_blank(testkit::game_tables(), 1, "NEW MAP");
  save::Json info = save::Json::object();
  // An empty remake_only object is enough: the rule looks at the presence of the key, not at any
  // option inside it.
  info.set("remake_only", save::Json::object());
  doc->set_map_info(info);
  const std::vector<Finding> findings = validate(*doc);
  ASSERT_EQ(findings.size(), 1u) << describe(findings);
  EXPECT_EQ(findings[0].rule, "R-REMAKE-OPTIONS");
  EXPECT_EQ(findings[0].message, "map.json sets remake_only options");
  EXPECT_EQ(findings[0].severity, Severity::info);
  EXPECT_FALSE(findings[0].has_cell());
}

// The shipped-map rule: a DC difference of an original map opened unchanged is an oddity.
TEST(ValidateCatalogue, DcMismatchSeverityFollowsOriginAndEdits) {
  struct Case {
    Origin origin;
    bool changed;
    bool opened;  // an opening hash was recorded
    Severity severity;
  };
  const std::array<Case, 5> cases{{
      {Origin::original, false, true, Severity::info},
      {Origin::original, true, true, Severity::warning},
      {Origin::blank, false, true, Severity::error},
      {Origin::cleared_copy, false, true, Severity::error},
      {Origin::blank, false, false, Severity::warning},
  }};
  for (const Case& c : cases) {
    TestMap m;
    m.origin = c.origin;
    m.opened_hash = c.opened ? "h1" : "";
    // An edit is simulated by a state hash that differs from the opening hash; no map data has to
    // change for it.
    if (c.changed) m.state_hash = "h2";
    const unsigned type = m.map().cell_type(0, 0);
    const std::uint16_t count = m.map().dc[type];
    // Cell (0, 0) is the first cell in scan order, so its type's finding is located there. The
    // count goes one above the true value. Entry 700 is a track entry, 700 - 512 = 188, that no
    // cell uses.
    ++m.map().dc[type];
    m.map().dc[700] = 3;
    const std::vector<Finding> found = of_rule(m.run(), "F-DC-MISMATCH");
    ASSERT_EQ(found.size(), 2u) << describe(found);
    const bool edited = c.changed || !c.opened;
    const std::string suffix = edited ? "; repaired on save" : "";
    // The entry no cell uses has no cell and sorts first.
    EXPECT_EQ(found[0].message, "DC[700] (track entry 188) is 3, the recount gives 0" + suffix);
    EXPECT_FALSE(found[0].has_cell());
    EXPECT_EQ(found[1].message, fmt::format("DC[{}] (cell type {}) is {}, the recount gives {}{}", type, type,
                                            count + 1, count, suffix));
    EXPECT_EQ(found[1].x, 0);
    EXPECT_EQ(found[1].y, 0);
    for (const Finding& f : found) EXPECT_EQ(f.severity, c.severity) << static_cast<int>(c.origin) << c.changed;
  }
}

// Both defects sit on the same unchanged original, yet only the oddity rule drops to info. After
// the hash changes, the oddity goes back to its usual warning, while the terrain rule is an error
// even on the original. at(0) makes a missing finding throw instead of reading past an empty list.
TEST(ValidateCatalogue, OddityRulesAreLoweredOnlyOnAnUnchangedOriginal) {
  TestMap m;
  m.map().ma[MapLayers::index(7, 7)] = 3;  // B-MA-NO-TOWER, an oddity
  m.map().mh[MapLayers::index(7, 9)] = 40;  // F-TERRAIN-SPREAD, no oddity
  m.origin = Origin::original;
  std::vector<Finding> found = m.run();
  EXPECT_EQ(of_rule(found, "B-MA-NO-TOWER").at(0).severity, Severity::info);
  EXPECT_EQ(of_rule(found, "F-TERRAIN-SPREAD").at(0).severity, Severity::error);
  m.state_hash = "h2";
  found = m.run();
  EXPECT_EQ(of_rule(found, "B-MA-NO-TOWER").at(0).severity, Severity::warning);
}

// Heights of all cells 0 but the given grid points.
void flat_heights(MapLayers& map) { std::fill(map.mh.begin(), map.mh.end(), std::uint8_t{0}); }

// The limit is inclusive: a difference of 4 passes and 5 is reported. The value 5 | 0xC0 is 0xC5,
// and masking with 0x3F gives 5 again.
TEST(ValidateTerrain, SpreadAboveFourQuartersIsReportedWithItsCorners) {
  {
    TestMap m;
    flat_heights(m.map());
    m.map().mh[MapLayers::index(10, 11)] = 4;  // the bottom corner of cell (10, 10)
    EXPECT_TRUE(of_rule(m.run(), "F-TERRAIN-SPREAD").empty());
  }
  TestMap m;
  flat_heights(m.map());
  m.map().mh[MapLayers::index(10, 11)] = 5 | 0xC0;  // flag bits above the height do not count
  const std::vector<Finding> found = of_rule(m.run(), "F-TERRAIN-SPREAD");
  // One raised grid point makes four cells steep, because it is a corner of each: (10, 10) at the
  // bottom, (10, 11) on the left, (9, 11) on the right and (10, 12) at the top. The test therefore
  // searches for its cell instead of taking the first finding.
  const auto at = std::find_if(found.begin(), found.end(), [](const Finding& f) { return f.x == 10 && f.y == 10; });
  ASSERT_NE(at, found.end()) << describe(found);
  EXPECT_EQ(at->message, "corner heights 0 0 0 5 (top, left, right, bottom) differ by 5 quarters (max 4)");
  EXPECT_EQ(at->severity, Severity::error);
}

// Coordinates beyond the map are clamped to it. For (5, 0) the top corner would be row -1 and
// becomes (5, 0), so top and left are both 5. For (127, 20) the right corner would be column 128
// and becomes column 127, so left and right are both 5.
TEST(ValidateTerrain, EdgeCellsTakeTheirMissingCornersFromTheEdge) {
  TestMap m;
  flat_heights(m.map());
  m.map().mh[MapLayers::index(5, 0)] = 5;     // row 0: top and left corner of cell (5, 0)
  m.map().mh[MapLayers::index(127, 20)] = 5;  // column 127: left and right corner of cell (127, 20)
  const std::vector<Finding> found = of_rule(m.run(), "F-TERRAIN-SPREAD");
  const auto message_at = [&](int x, int y) {
    for (const Finding& f : found)
      if (f.x == x && f.y == y) return f.message;
    return std::string("<none>");
  };
  EXPECT_EQ(message_at(5, 0), "corner heights 5 5 0 0 (top, left, right, bottom) differ by 5 quarters (max 4)");
  EXPECT_EQ(message_at(127, 20), "corner heights 0 5 5 0 (top, left, right, bottom) differ by 5 quarters (max 4)");
}

// The spread of a cell computed from the grid points around it.
int spread_of(const MapLayers& map, int x, int y) {
  const auto h = [&](int cx, int cy) {
    return map.mh[MapLayers::index(std::clamp(cx, 0, 127), std::clamp(cy, 0, 127))] & 0x3F;
  };
  const int shifted = x + (y % 2);
  const std::array<int, 4> corners{h(shifted, y - 1), h(x, y), h(x + 1, y), h(shifted, y + 1)};
  return *std::max_element(corners.begin(), corners.end()) - *std::min_element(corners.begin(), corners.end());
}

TEST(ValidateTerrain, RandomLayersReportEverySteepCellOnceWithinTheCap) {
  bool capped = false;
  bool uncapped = false;
  for (const std::uint32_t seed : {1u, 2u, 3u}) {
    for (const int spikes : {8, 40, 900}) {
      TestMap m;
      std::mt19937 rng(seed);
      // Base heights are 0..4 with random flag bits on top, so without spikes no cell can exceed a
      // spread of 4. Every steep cell thus comes from the spikes set next.
      for (std::uint8_t& h : m.map().mh) h = static_cast<std::uint8_t>(rng() % 5 + (rng() % 4 << 6));
      // Spikes may hit the same grid point twice or be low enough to do nothing, so the expected
      // number is counted from the finished layer and not derived from the spike count. Away from
      // the edge a spike touches four cells, which keeps 8 spikes far under the cap of 200.
      for (int i = 0; i < spikes; ++i) m.map().mh[rng() % MapLayers::kCells] = static_cast<std::uint8_t>(rng() % 64);
      std::size_t steep = 0;
      for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) steep += spread_of(m.map(), x, y) > 4;
      const std::vector<Finding> found = of_rule(m.run(), "F-TERRAIN-SPREAD");
      std::size_t listed = 0;
      std::size_t summarised = 0;
      for (const Finding& f : found) {
        // The finding without a cell is the summary line. With 250 steep cells, 200 would be
        // listed and the summary would say 50, so the two add up to the total. Without a summary
        // the number stays 0 and the same sum holds.
        if (!f.has_cell()) {
          ASSERT_EQ(std::sscanf(f.message.c_str(), "%zu more findings", &summarised), 1) << f.message;
          continue;
        }
        ++listed;
        EXPECT_GT(spread_of(m.map(), f.x, f.y), 4) << f.x << "," << f.y;
      }
      EXPECT_LE(listed, 200u);
      EXPECT_EQ(listed + summarised, steep) << "seed " << seed << " spikes " << spikes;
      if (steep > 200) {
        EXPECT_EQ(found.front().message, fmt::format("{} more findings of this rule are not listed", steep - 200));
      }
      (steep > 200 ? capped : uncapped) = true;
    }
  }
  EXPECT_TRUE(capped && uncapped) << "the layers cover both sides of the cap";
}

// Bit 13 of the mr word lifts the type by 512, so 7 becomes 519; the 1 in mx leads to type 513.
// Neither fits the 512 rows. No recount() follows, which leaves DC[2] at 0 although a cell now
// uses row 2. The two cells with types out of range draw no second finding for a missing count.
TEST(ValidateCatalogue, CellTypesOutsideTheCatalogueAndUncountedRows) {
  TestMap m;
  MapLayers& map = m.map();
  map.mb[MapLayers::index(3, 4)] = 7;
  map.mr[MapLayers::index(3, 4)] = 0x2000 | 0x0005;
  map.mx[MapLayers::index(9, 4)] = 1;  // type 513 in a catalogue of 512 rows
  map.mb[MapLayers::index(2, 6)] = 2;  // row 2, used, counted 0
  const std::vector<Finding> found = m.run();
  EXPECT_EQ(messages(of_rule(found, "F-CELLTYPE-RANGE")),
            (std::vector<std::string>{"MR 0x2005 has bit 13 set: cell type 519 is outside DB (0..511)",
                                      "cell type 513 is outside the 512 DB rows (unlimited catalogue)"}));
  const std::vector<Finding> uncounted = of_rule(found, "F-CATALOGUE-UNCOUNTED");
  ASSERT_EQ(uncounted.size(), 1u) << describe(uncounted);
  EXPECT_EQ(uncounted[0].message, "cell type 2 (DB row) is used but DC[2] = 0");
  EXPECT_EQ(uncounted[0].x, 2);
  EXPECT_EQ(uncounted[0].y, 6);
}

// Two cells use the entry but it is reported once, at the first cell row by row: (40, 30) comes
// before (10, 31) in spite of its larger x. Track entries are counted after the 512 cell types, so
// entry 17 is DC[512 + 17] = DC[529].
TEST(ValidateCatalogue, UncountedTrackEntryIsReportedAtItsFirstCell) {
  TestMap m;
  MapLayers& map = m.map();
  map.mr[MapLayers::index(40, 30)] = 17;
  map.mr[MapLayers::index(10, 31)] = 17;
  const std::vector<Finding> found = of_rule(m.run(), "F-CATALOGUE-UNCOUNTED");
  ASSERT_EQ(found.size(), 1u) << describe(found);
  EXPECT_EQ(found[0].message, "track entry 17 (DR row) is used but DC[529] = 0");
  EXPECT_EQ(found[0].x, 40);
  EXPECT_EQ(found[0].y, 30);
}

// A catalogue of `rows` rows whose cells 0.. use the rows 1..`used` (counted).
void catalogue_of(MapLayers& map, std::size_t rows, unsigned used) {
  map.db.assign(rows * 16, 0xFF);
  for (unsigned t = 0; t < rows; ++t) map.db[t * 16] = static_cast<std::uint8_t>(t);
  for (unsigned t = 1; t <= used; ++t) map.store_cell_type(static_cast<int>(t % 128), static_cast<int>(t / 128), t);
  map.recount();
}

TEST(ValidateCatalogue, ExtendedCatalogueIsReportedOnlyWhenItCannotBeCompacted) {
  {
    TestMap m;  // the game's 8192 bytes: plain, recounted, nothing to report
    catalogue_of(m.map(), 512, 300);
    EXPECT_TRUE(m.run().empty()) << describe(m.run());
  }
  {
    TestMap m;  // 8208 bytes, row 512 in use but rows below free: compacts on save
    catalogue_of(m.map(), 512, 20);
    // The added row 512 makes the catalogue 513 * 16 = 8208 bytes. With rows 21..511 unused, there
    // is room to renumber it below 512, so nothing has to be reported.
    m.map().db.resize(513 * 16, 0xFF);
    m.map().store_cell_type(5, 100, 512);
    m.map().recount();
    ASSERT_EQ(m.map().db.size(), 8208u);
    ASSERT_FALSE(m.map().dcx.empty());
    const std::vector<Finding> found = m.run();
    EXPECT_TRUE(of_rule(found, "R-UNLIMITED-CATALOGUE").empty()) << describe(found);
    EXPECT_TRUE(of_rule(found, "F-DC-MISMATCH").empty()) << "no recount of an extended catalogue";
  }
  TestMap m;  // 8208 bytes and 512 stacks in use
  // Rows 1..512 are all in use, one more than the 511 the original holds, so compacting cannot
  // bring the catalogue back to the game's size.
  catalogue_of(m.map(), 513, 512);
  ASSERT_EQ(m.map().db.size(), 8208u);
  const std::vector<Finding> found = of_rule(m.run(), "R-UNLIMITED-CATALOGUE");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].message, "512 cell stacks in use (513 DB rows), the original holds 511: saved remake-only");
  EXPECT_EQ(found[0].severity, Severity::info);
  EXPECT_FALSE(found[0].has_cell());
}

TEST(ValidateTrackKinds, UnknownKindsAreReportedOnlyWithTheTables) {
  TestMap m;
  const std::uint8_t piece = 0xC5;
  // The kind of track sprite p is the table byte at 7474 + p. Negative kinds are stored as their
  // two's complement byte, -99 as 0x9D and -8 as 0xF8; both are accepted, whereas 20 is unknown.
  // The same piece is reported once for each level and cell it stands on, not once per sprite.
  m.net.tables.set_u8(7474 + piece, 20);
  m.net.tables.set_u8(7474 + 0xC6, static_cast<std::uint8_t>(-99));
  m.net.tables.set_u8(7474 + 0xC7, static_cast<std::uint8_t>(-8));
  ASSERT_TRUE(m.map().set_track_sprite(5, 5, 0, piece));
  ASSERT_TRUE(m.map().set_track_sprite(5, 5, 3, piece));
  ASSERT_TRUE(m.map().set_track_sprite(6, 5, 0, piece));
  ASSERT_TRUE(m.map().set_track_sprite(7, 5, 0, 0xC6));
  ASSERT_TRUE(m.map().set_track_sprite(8, 5, 0, 0xC7));
  m.map().recount();
  EXPECT_TRUE(of_rule(m.run(ValidateOptions{false}), "F-TRACK-KIND").empty());
  const std::vector<Finding> found = of_rule(m.run(ValidateOptions{true}), "F-TRACK-KIND");
  EXPECT_EQ(messages(found), (std::vector<std::string>{"track sprite 0xc5 at level 0 has kind 20",
                                                       "track sprite 0xc5 at level 3 has kind 20",
                                                       "track sprite 0xc5 at level 0 has kind 20"}));
  EXPECT_EQ(found.at(1).x, 5);
  EXPECT_EQ(found.at(2).x, 6);
}

// The high nibble of the MA byte is the target and the low nibble the storeys built: 0x12 has
// built 2 of 1 and is reported, 0x21 is still growing and passes. From level 10 the five storeys
// of 0x44 put the roof at 10 + 5 = 15, which is reported, while 0x33 passes. Without a tower any
// leftover value such as 0x05 is reported, and 0 is not.
TEST(ValidateTowers, StoreysStackAndMaAreChecked) {
  struct Case {
    int level;  // -1: no tower
    std::uint8_t ma;
    std::optional<int> above;  // a sprite at this level above the tower
    const char* rule;          // null: no finding
    const char* message;
  };
  const std::array<Case, 7> cases{{
      {4, 0x12, {}, "B-TOWER-GROWTH", "MA 0x12: 2 storeys built, target 1"},
      {4, 0x21, {}, nullptr, nullptr},
      {10, 0x44, {}, "F-TOWER-RANGE", "tower at level 10 with 5 storeys: the roof would be at level 15 (max 15)"},
      {10, 0x33, {}, nullptr, nullptr},
      {4, 0x11, 7, "F-TOWER-STACK", "sprite 0x20 at level 7 above the tower (level 4)"},
      {-1, 0x05, {}, "B-MA-NO-TOWER", "MA 0x05 on a cell without a tower sprite"},
      {-1, 0x00, {}, nullptr, nullptr},
  }};
  for (const Case& c : cases) {
    TestMap m;
    if (c.level >= 0) {
      ASSERT_TRUE(m.map().set_cell_sprite(20, 30, c.level, 0x98));
    }
    if (c.above) {
      ASSERT_TRUE(m.map().set_cell_sprite(20, 30, *c.above, 0x20));
    }
    m.map().ma[MapLayers::index(20, 30)] = c.ma;
    // The sprites have changed which catalogue rows are used. The recount keeps DC findings out,
    // so that the one expected finding stands alone.
    m.map().recount();
    const std::vector<Finding> found = m.run();
    if (c.rule == nullptr) {
      EXPECT_TRUE(found.empty()) << describe(found);
      continue;
    }
    ASSERT_EQ(found.size(), 1u) << c.message << "\n" << describe(found);
    EXPECT_EQ(found[0].rule, c.rule);
    EXPECT_EQ(found[0].message, c.message);
    EXPECT_EQ(found[0].x, 20);
    EXPECT_EQ(found[0].y, 30);
  }
}

// The same portal piece stands in the middle, in column 0 and in the last row; the two at the edge
// draw nothing.
TEST(ValidatePortals, PortalsOutsideTheEdgeBandAreReported) {
  TestMap m;
  ASSERT_TRUE(m.map().set_track_sprite(64, 64, 2, 0x08));
  ASSERT_TRUE(m.map().set_track_sprite(0, 64, 0, 0x08));
  ASSERT_TRUE(m.map().set_track_sprite(64, 127, 0, 0x08));
  m.map().recount();
  const std::vector<Finding> found = m.run();
  ASSERT_EQ(found.size(), 1u) << describe(found);
  EXPECT_EQ(found[0].rule, "B-PORTAL-EDGE");
  EXPECT_EQ(found[0].message, "portal (0x08) at L2 is not in the map-edge band");
  EXPECT_EQ(found[0].x, 64);
  EXPECT_EQ(found[0].y, 64);
}

// The counts of all categories are added up, 2 + 1 = 3, and entries 0..2 are read, so x[3] = 200
// goes unnoticed. With 600 more the total is 603 and exceeds the 512 entries. Then only the count
// is reported, and the bad position of entry 1 is no longer listed.
TEST(ValidateSubsidiaries, CountsAndPositionsAreChecked) {
  TestMap m;
  m.city.state.subs.count[3] = 2;
  m.city.state.subs.count[7] = 1;
  m.city.state.subs.x = {};
  m.city.state.subs.y = {};
  m.city.state.subs.x[1] = 130;
  m.city.state.subs.y[1] = 5;
  m.city.state.subs.x[3] = 200;  // beyond the counted entries: not read
  EXPECT_EQ(messages(m.run()), (std::vector<std::string>{"subsidiary 1 at (130, 5) is outside the map"}));
  m.city.state.subs.count[0] = 600;
  EXPECT_EQ(messages(m.run()), (std::vector<std::string>{"the categories count 603 subsidiaries (max 512)"}));
}

TEST(ValidateAv, ScenarioNameZoomAndCheckWord) {
  TestMap m;
  put_word(m.av, 0x54, 0);
  put_word(m.av, 0x56, 3);
  EXPECT_EQ(messages(of_rule(m.run(), "F-AV-ZOOM")),
            (std::vector<std::string>{"zoom of map window 0 is 0 (1 or 2)", "zoom of map window 1 is 3 (1 or 2)"}));
  put_word(m.av, 0x54, 2);
  put_word(m.av, 0x56, 1);
  EXPECT_TRUE(of_rule(m.run(), "F-AV-ZOOM").empty());

  for (std::size_t i = 0; i < 16; ++i) m.av.raw[0x20 + i] = ' ';
  EXPECT_TRUE(of_rule(m.run(), "F-AV-NAME").empty());
  // The NUL at position 2 is accepted and does not end the scan. Only the first offending byte is
  // named, so 0x7F at position 7 shows up after position 5 is mended. Unlike in stop names, 0x7F
  // counts as a control character here.
  m.av.raw[0x22] = 0x00;
  m.av.raw[0x25] = 0x07;
  m.av.raw[0x27] = 0x7F;
  EXPECT_EQ(messages(of_rule(m.run(), "F-AV-NAME")),
            (std::vector<std::string>{"control character 0x07 at name position 5"}));
  m.av.raw[0x25] = 'A';
  EXPECT_EQ(messages(of_rule(m.run(), "F-AV-NAME")),
            (std::vector<std::string>{"control character 0x7f at name position 7"}));

  for (const std::uint16_t scenario : {std::uint16_t{0}, std::uint16_t{11}}) {
    put_word(m.av, 0, scenario);
    EXPECT_EQ(messages(of_rule(m.run(), "F-AV-SCENARIO")),
              (std::vector<std::string>{fmt::format("scenario number {} (1..10)", scenario)}));
  }
  put_word(m.av, 0, 10);
  EXPECT_TRUE(of_rule(m.run(), "F-AV-SCENARIO").empty());

  // The value is computed after the earlier writes to the raw bytes, since they may have changed
  // it. Storing another word at 0x46 leaves the computed value in the message the same.
  const auto computed = static_cast<std::int16_t>(save::av_check_value(m.av));
  put_word(m.av, 0x46, static_cast<std::uint16_t>(computed - 10));
  const std::vector<Finding> check = of_rule(m.run(), "F-AV-CHECK");
  ASSERT_EQ(check.size(), 1u);
  EXPECT_EQ(check[0].message, fmt::format("check value {} stored, {} computed", computed - 10, computed));
  EXPECT_EQ(check[0].severity, Severity::warning);
}

TEST(ValidateRemakeFacts, OptionsAndDerivedMaps) {
  TestMap m;
  m.info.set("remake_only", save::Json::object());
  m.origin = Origin::cleared_copy;
  // Byte 0x67 of the base name appears as U+00D6 in the message, so the validator converts the
  // name from the game's character set before printing it.
  m.base_name = "K\x67LN";
  const std::vector<Finding> found = m.run();
  EXPECT_EQ(messages(found), (std::vector<std::string>{"map.json sets remake_only options",
                                                       "derived from the original map 'K\u00D6LN': local only"}));
  for (const Finding& f : found) EXPECT_EQ(f.severity, Severity::info);
  m.info = save::Json::object();
  // A map.json with other keys, here a description, is no reason for a finding.
  m.info.set("description", save::Json::string("x"));
  m.origin = Origin::blank;
  EXPECT_TRUE(m.run().empty());
}

TEST(ValidateDocument, DebugLineCountsTheFindings) {
  log::Config config;
  config.levels = "editor.validate=debug";
  // Environment settings are ignored so that the level set here decides whether the debug line is
  // written.
  config.read_env = false;
  ASSERT_TRUE(log::init(config, nullptr));
  {
    testing::LogCapture log;
    TestMap m;
    m.map().ma[MapLayers::index(7, 7)] = 3;  // a warning
    m.map().mh[MapLayers::index(7, 9)] = 40;  // errors
    // The single height of 40 makes several neighbouring cells steep. The number of errors is
    // therefore taken as the total less the one tower warning.
    const std::vector<Finding> found = m.run();
    EXPECT_EQ(log.count(fmt::format("{} findings ({} errors, 1 warnings)", found.size(), found.size() - 1)), 1u)
        << describe(found);
  }
  // Logging is set up again with default levels after the capture has gone out of scope, so later
  // tests do not run with the debug level.
  log::Config defaults;
  defaults.read_env = false;
  log::init(defaults, nullptr);
}

// Two layers have the wrong size but the message appears once. The cell checks index the layers by
// map position, so with only 100 entries they have to be skipped as a whole.
TEST(ValidateDocument, LayersOfTheWrongSizeAreLoggedNotRead) {
  testing::LogCapture log;
  TestMap m;
  m.map().mb.resize(100);
  m.map().dr.resize(12);
  const std::vector<Finding> found = m.run(ValidateOptions{true});
  EXPECT_TRUE(found.empty()) << describe(found);
  EXPECT_EQ(log.count("the map layers do not have the game's sizes; cell checks skipped"), 1u);
}

}  // namespace
}  // namespace vlk::editor
