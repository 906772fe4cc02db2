/*
 * Tests the catalogue panel in two ways: by calling its methods directly, and by clicking through
 * its window with a driver that draws frames. The direct tests cover picks of ground, buildings
 * and stacks, and the loading of another map as the source. The window tests use CatalogueWindow,
 * which ties a panel, a list of known maps and the last found cells to one driver. Further tests
 * cover the meters, the clamping done while the building page is drawn, and the labels of known
 * maps.
 */
#include <gtest/gtest.h>

#include "editor_kit.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <vlk/editor/document.hpp>
#include <vlk/editor/tower.hpp>
#include <vlk/editor_ui/known_map.hpp>
#include <vlk/editor_ui/panels/catalogue.hpp>
#include <vlk/testing/support.hpp>

#include "panel_kit.hpp"

namespace vlk::editor_ui {
namespace {

using editor::Brush;
using editor::Surface;

// Each meter has to read full one row before the power of two: at 511 for stacks and 1023 for
// track rows. The remake-only note on the DB line starts one later, at 512.
TEST(CataloguePanelMeters, FullFromTheLastUsableRow) {
  EXPECT_FALSE(meter_full(510, editor::kUsableStacks));
  EXPECT_TRUE(meter_full(511, editor::kUsableStacks));
  EXPECT_FALSE(meter_full(1022, editor::kUsableTrackRows));
  EXPECT_TRUE(meter_full(1023, editor::kUsableTrackRows));

  EXPECT_EQ(unlimited_db_line(511, Lang::en), "Cell stacks (DB): 511");
  EXPECT_EQ(unlimited_db_line(512, Lang::en), "Cell stacks (DB): 512  (remake-only)");
  EXPECT_EQ(unlimited_db_line(600, Lang::de), "Zellstapel (DB): 600  (nur Remake)");

  struct Case {
    std::uint32_t used;
    bool unlimited;
    bool expert;
    bool shown;
  };
  // The first two cases pin the threshold: without unlimited mode or expert mode the bar appears
  // at 460 used, not at 459. Expert mode shows it even at 0, but unlimited mode hides it in both
  // of the last cases, so it outranks expert mode.
  for (const Case c : {Case{459, false, false, false}, Case{460, false, false, true}, Case{0, false, true, true},
                       Case{600, true, true, false}, Case{600, true, false, false}}) {
    EXPECT_EQ(memory_bar_shown(c.used, c.unlimited, c.expert), c.shown) << c.used << c.unlimited << c.expert;
  }
}

// The second argument of pick_ground selects the list that the index refers to: true means the
// forest stages, false the ground types. A stage pick also switches the surface to forest, while a
// type pick leaves the stage as it was.
TEST(CataloguePanelGround, StagePicksSetForestTypePicksKeepTheStage) {
  CataloguePanel panel;
  EXPECT_EQ(panel.ground_surface(), Surface::open_land);
  EXPECT_EQ(panel.forest_stage(), 3);
  ASSERT_TRUE(panel.pick_ground(1, true, Lang::en));
  EXPECT_EQ(panel.ground_surface(), Surface::forest);
  EXPECT_EQ(panel.forest_stage(), 1);

  const std::vector<Choice> types = ground_choices(Lang::en, 1);
  // The index is looked up by value, so the test doesn't depend on where field stands in the list.
  const int field = find_choice(types, static_cast<std::int32_t>(Surface::field));
  ASSERT_GE(field, 0);
  // Raw mode is switched on first so that the check below proves the pick turns it off.
  panel.set_raw_ground(true);
  ASSERT_TRUE(panel.pick_ground(field, false, Lang::en));
  EXPECT_EQ(panel.ground_surface(), Surface::field);
  EXPECT_EQ(panel.forest_stage(), 1) << "a ground type keeps the stage";
  EXPECT_FALSE(panel.raw_ground());

  // Each bad index is tried on both lists. The surface and stage checked afterwards must still be
  // those of the last good pick, so a refused pick may not change half of the state.
  for (const int index : {-1, 4, 99}) {
    EXPECT_FALSE(panel.pick_ground(index, true, Lang::en));
    EXPECT_FALSE(panel.pick_ground(index, false, Lang::en));
  }
  EXPECT_EQ(panel.ground_surface(), Surface::field);
  EXPECT_EQ(panel.forest_stage(), 1);

  panel.set_raw_ground(true);
  // Stages outside 0 to 3 are clamped: 9 becomes 3 and -2 becomes 0. Setting the surface directly
  // also leaves raw mode, just as a pick does.
  panel.set_ground_surface(Surface::forest, 9);
  EXPECT_EQ(panel.forest_stage(), 3);
  EXPECT_FALSE(panel.raw_ground());
  panel.set_ground_surface(Surface::own_land, -2);
  EXPECT_EQ(panel.forest_stage(), 0);
}

// A building pick copies the choice's brush but keeps the storeys set earlier, while a tower pick
// takes the larger of the two counts. Here 3 stays 3 for the house, rises to 5 for the first
// tower, and a later 7 survives the second tower.
TEST(CataloguePanelBuildings, PickKeepsTheStoreysTowersRaiseThem) {
  Brush house;
  house.kind = Brush::Kind::building;
  house.building.tool = 18;
  // This differs from the 3 set on the panel below, so a pick that wrongly copied the storeys
  // would be noticed.
  house.storeys = 1;
  Brush tower;
  tower.kind = Brush::Kind::tower;
  tower.sprite = 0x9A;
  tower.storeys = 5;
  const auto entry = [](const char* name, const Brush& brush) {
    Choice choice;
    choice.name = name;
    choice.brush = brush;
    return choice;
  };
  const std::vector<ChoiceGroup> groups = {
      {"players", {entry("house", house)}},
      {"towers", {entry("low", tower), entry("high", tower)}},
  };
  CataloguePanel panel;
  panel.building_brush().storeys = 3;
  ASSERT_TRUE(panel.pick_building(groups, 0, 0));
  EXPECT_EQ(panel.building_brush().kind, Brush::Kind::building);
  EXPECT_EQ(panel.building_brush().building.tool, 18);
  EXPECT_EQ(panel.building_brush().storeys, 3) << "the storeys chosen before stay";
  ASSERT_TRUE(panel.pick_building(groups, 1, 0));
  EXPECT_EQ(panel.building_brush().kind, Brush::Kind::tower);
  EXPECT_EQ(panel.building_brush().sprite, 0x9A);
  EXPECT_EQ(panel.building_brush().storeys, 5) << "a tower raises them to its own";
  panel.building_brush().storeys = 7;
  ASSERT_TRUE(panel.pick_building(groups, 1, 1));
  EXPECT_EQ(panel.building_brush().storeys, 7) << "and never lowers them";

  const Brush before = panel.building_brush();
  // The pairs cover a negative group, a negative item, a group past the end, and an item just past
  // the end of each group. Comparing the whole brush afterwards shows that a failed pick changes
  // none of its compared fields.
  for (const auto& [group, index] : std::vector<std::pair<int, int>>{{-1, 0}, {0, -1}, {2, 0}, {0, 1}, {1, 2}})
    EXPECT_FALSE(panel.pick_building(groups, group, index)) << group << "/" << index;
  EXPECT_EQ(panel.building_brush(), before);
}

TEST(CataloguePanelStacks, PickSelectAndCustomLevels) {
  const std::unique_ptr<editor::Document> doc = editor::Document::create_blank(editor::testkit::game_tables(), 1, "CAT");
  CataloguePanel panel;
  const Brush untouched = panel.ground_brush();
  // Column 128 and row -1 lie just off the map, so both picks must leave the brush and the source
  // alone.
  panel.pick(*doc, 128, 5);
  panel.pick(*doc, 5, -1);
  EXPECT_EQ(panel.ground_brush(), untouched);
  EXPECT_EQ(panel.source(), CataloguePanel::Source::this_map);

  // Choosing a catalogue row remembers the row number, which the search for cells needs. A pick
  // from the map, further down, knows only the sprites and so resets the row to -1.
  panel.select_stack(editor::testkit::ground_stack(0xB3), 7);
  EXPECT_EQ(panel.selected_row(), 7);
  EXPECT_TRUE(panel.raw_ground());
  EXPECT_TRUE(panel.can_find_cells());
  panel.select_stack(editor::testkit::ground_stack(0xB3), 0);
  EXPECT_FALSE(panel.can_find_cells()) << "not for row 0";

  panel.pick(*doc, 10, 20);
  EXPECT_EQ(panel.ground_brush().kind, Brush::Kind::stack);
  EXPECT_EQ(panel.ground_brush().stack, editor::cell_stack(doc->map(), 10, 20));
  EXPECT_EQ(panel.selected_row(), -1);
  EXPECT_TRUE(panel.raw_ground());
  EXPECT_EQ(panel.source(), CataloguePanel::Source::custom);
  EXPECT_FALSE(panel.can_find_cells()) << "not without a row";

  // Level values are clamped to a byte, not wrapped: 300 must become 0xFF, where wrapping would
  // give 0x2C, and -1 must become 0x00, where wrapping would give 0xFF.
  panel.set_stack_level(4, 300);
  panel.set_stack_level(5, -1);
  panel.set_stack_level(6, 0x42);
  // Levels run from 0 to 15, so 16 is the first index past the end of the stack.
  panel.set_stack_level(16, 1);
  EXPECT_EQ(panel.ground_brush().stack[4], 0xFF);
  EXPECT_EQ(panel.ground_brush().stack[5], 0x00);
  EXPECT_EQ(panel.ground_brush().stack[6], 0x42);
}

// Names are listed from the lowest level up, each once. The first sprite stands on levels 0, 3 and
// 9 but must contribute a single name, and 0x36 between the two sprites must add none.
TEST(CataloguePanelStacks, VariantNamesOncePerName) {
  editor::Stack stack;
  stack.fill(0xFF);
  EXPECT_EQ(variant_names(stack), "");
  // Two sprites of different variants; the first stands on three levels.
  std::uint8_t first = 0xFF;
  std::uint8_t second = 0xFF;
  // 0xFF serves as the "not yet found" mark for both variables, so the loop stops before 255 and
  // can't mistake that value for a result. The sprites are searched for, not written in, which
  // keeps the test free of assumptions about which ones have variants.
  for (int s = 0; s < 255 && second == 0xFF; ++s) {
    const auto sprite = static_cast<std::uint8_t>(s);
    const editor::SpriteVariant v = editor::sprite_variant(sprite);
    if (v == editor::SpriteVariant::none) continue;
    if (first == 0xFF) first = sprite;
    else if (v != editor::sprite_variant(first)) second = sprite;
  }
  // Without two different variants the expected text below would have no meaning, so the test
  // stops here.
  ASSERT_NE(second, 0xFF);
  stack[0] = first;
  stack[1] = 0x36;
  stack[2] = second;
  stack[3] = first;
  stack[9] = first;
  EXPECT_EQ(variant_names(stack), fmt::format(" [{}] [{}]", editor::variant_name(editor::sprite_variant(first)),
                                              editor::variant_name(editor::sprite_variant(second))));
}

// A failed load is only partly undone: the source and the selected row stay, but the entries of
// the other map are emptied and the error is set. A successful load clears the error and drops the
// selected row.
TEST(CataloguePanelSource, OtherMapLoadsOrKeepsTheSourceWithItsError) {
  const testing::TempDir dir;
  const std::filesystem::path folder = dir.path() / "MAP01";
  editor::testkit::write_set(editor::testkit::blank_map_set(1, "OTHER"), folder);

  CataloguePanel panel;
  ASSERT_TRUE(panel.load_source(folder)) << panel.error();
  EXPECT_EQ(panel.source(), CataloguePanel::Source::other_map);
  EXPECT_TRUE(panel.error().empty()) << panel.error();
  save::IoReport report;
  // The panel must hold the same entries that a direct read of the folder returns, so the reader
  // itself serves as the reference.
  EXPECT_EQ(panel.other_entries(), editor::read_catalogue(folder, report));
  EXPECT_FALSE(panel.other_entries().empty());

  // Selecting a row gives the failed load something to preserve, and gives the later successful
  // load something to reset.
  panel.select_stack(editor::testkit::ground_stack(0xB3), 3);
  const std::filesystem::path missing = dir.path() / "NOPE";
  EXPECT_FALSE(panel.load_source(missing));
  EXPECT_EQ(panel.source(), CataloguePanel::Source::other_map) << "the source stays";
  EXPECT_EQ(panel.selected_row(), 3);
  EXPECT_FALSE(panel.error().empty());
  EXPECT_TRUE(panel.other_entries().empty());

  // A usable folder after a failure clears the error.
  ASSERT_TRUE(panel.load_source(folder));
  EXPECT_TRUE(panel.error().empty());
  EXPECT_EQ(panel.selected_row(), -1);
}

// The id scopes of the catalogue window's ground tab.
const std::vector<testkit::Scope> kTab = {"catalogue_tabs", "Ground"};

// The catalogue window with the cells its last frame found.
struct CatalogueWindow {
  // The callback captures this and the document by reference, so the window must stay where it was
  // built and the document must outlive it. The driver is the last member, so the panel, maps and
  // found exist before its callback can run.
  CatalogueWindow(const editor::Document& doc, std::vector<KnownMap> known)
      : maps(std::move(known)), driver([this, &doc] {
          // Found is overwritten only when draw returns a value, so the result of a click isn't
          // lost if later frames return nothing.
          if (std::optional<std::vector<render::Point>> f = panel.draw(doc, maps, Lang::en)) found = std::move(f);
        }) {}

  CataloguePanel panel;
  std::vector<KnownMap> maps;
  std::optional<std::vector<render::Point>> found;
  testkit::PanelDriver driver;
};

TEST(CataloguePanelWindow, FindCellsOnlyForAChosenRowAboveZero) {
  const std::unique_ptr<editor::Document> doc = editor::Document::create_blank(editor::testkit::game_tables(), 1, "CAT");
  CatalogueWindow window(*doc, {});
  EXPECT_FALSE(window.driver.locate("Find cells using entry", kTab).has_value()) << "no row chosen";
  const std::vector<editor::CatalogueEntry> entries = editor::catalogue_entries(doc->map());
  ASSERT_FALSE(entries.empty());
  const editor::CatalogueEntry& entry = entries.front();
  // The same sprites are selected first with row 0 and then with their real row, so the row number
  // alone decides whether the button appears.
  window.panel.select_stack(entry.sprites, 0);
  EXPECT_FALSE(window.driver.locate("Find cells using entry", kTab).has_value()) << "not for row 0";
  window.panel.select_stack(entry.sprites, entry.row);
  ASSERT_TRUE(window.driver.click("Find cells using entry", kTab));
  ASSERT_TRUE(window.found.has_value());
  std::vector<render::Point> expected;
  // The positions are converted to points because the panel reports its cells in that type. The
  // comparison below checks their order as well as their content.
  for (const editor::CellPos& c : editor::cells_using(doc->map(), entry.row)) expected.push_back({c.x, c.y});
  EXPECT_EQ(*window.found, expected);
  EXPECT_EQ(window.found->size(), entry.count);

  // Editing the chosen stack as a custom one shows its sixteen levels.
  ASSERT_TRUE(window.driver.click("Edit as custom", kTab));
  EXPECT_EQ(window.panel.source(), CataloguePanel::Source::custom);
  EXPECT_EQ(window.panel.ground_brush().stack, entry.sprites);
  EXPECT_TRUE(window.driver.locate("L15", kTab).has_value());
  EXPECT_TRUE(window.driver.locate("L0", kTab).has_value());
  // Editing as custom detaches the stack from its catalogue row, so there is no longer an entry to
  // search for.
  EXPECT_FALSE(window.driver.locate("Find cells using entry", kTab).has_value());
}

// The switch leaves the document unchanged and stores a request for the caller to act on. Taking
// the request clears it, so the second call returns nothing and one click can't be applied twice.
TEST(CataloguePanelWindow, UnlimitedSwitchIsOnlyARequest) {
  const std::unique_ptr<editor::Document> doc = editor::Document::create_blank(editor::testkit::game_tables(), 1, "CAT");
  CatalogueWindow window(*doc, {});
  ASSERT_TRUE(window.driver.click("Unlimited catalogue (remake-only)"));
  EXPECT_EQ(window.panel.take_unlimited_request(), std::optional<bool>(true));
  EXPECT_EQ(window.panel.take_unlimited_request(), std::nullopt);
  EXPECT_FALSE(doc->unlimited_catalogue());
}

TEST(CataloguePanelWindow, UnreadableOtherMapKeepsTheSourceAndShowsTheError) {
  const std::unique_ptr<editor::Document> doc = editor::Document::create_blank(editor::testkit::game_tables(), 1, "CAT");
  const testing::TempDir dir;
  const std::filesystem::path good = dir.path() / "MAP02";
  editor::testkit::write_set(editor::testkit::blank_map_set(2, "GOOD"), good);
  // The GONE folder is never written, so choosing it has to fail, while GOOD was written above. In
  // the popup, item 0 is this map, 1 is GONE, 2 is GOOD and 3 is custom.
  CatalogueWindow window(*doc, {KnownMap{"GONE", dir.path() / "GONE", ""}, KnownMap{"GOOD", good, ""}});
  ASSERT_TRUE(window.driver.click("Source", kTab));
  EXPECT_EQ(window.driver.popup_items(), 4) << "this map, two known maps, custom";
  ASSERT_TRUE(window.driver.click_popup_item(1));
  // The failed choice must leave the source at its starting value, not at a map that couldn't be
  // read.
  EXPECT_EQ(window.panel.source(), CataloguePanel::Source::this_map);
  EXPECT_FALSE(window.panel.error().empty());
  ASSERT_TRUE(window.driver.click("Source", kTab));
  ASSERT_TRUE(window.driver.click_popup_item(2));
  EXPECT_EQ(window.panel.source(), CataloguePanel::Source::other_map);
  EXPECT_TRUE(window.panel.error().empty()) << window.panel.error();
  EXPECT_FALSE(window.panel.other_entries().empty());
}

// The limits are applied while the page is drawn, so each case sets a storey count out of range,
// draws one frame and reads the brush back. Language and expert mode vary between the calls so
// that both settings of each are drawn.
TEST(CataloguePanelPages, BuildingPageClampsTheStoreysOfTheBrush) {
  const std::unique_ptr<editor::Document> doc = editor::Document::create_blank(editor::testkit::game_tables(), 1, "CAT");
  CataloguePanel panel;
  testkit::ImGuiKit kit;
  const auto draw = [&](Lang lang, bool expert) {
    kit.frame([&] {
      panel.draw_buildings(*doc, lang, editor::Strictness::game_rules, nullptr, expert);
      panel.draw_ground(*doc, lang, nullptr, expert);
    });
  };
  panel.building_brush().kind = Brush::Kind::tower;
  panel.building_brush().sprite = 0x9A;
  panel.building_brush().storeys = 99;
  draw(Lang::en, false);
  // The range comes from the same city, sprite and strictness that the page was given, so the
  // expected limits follow the rules instead of being fixed in the test.
  const editor::TowerStoreys range = editor::tower_storeys(doc->city(), 0x9A, editor::Strictness::game_rules);
  EXPECT_EQ(panel.building_brush().storeys, range.max);
  panel.building_brush().storeys = -4;
  draw(Lang::de, true);
  EXPECT_EQ(panel.building_brush().storeys, range.min);

  // A building of the high-rise tool: 1 up to its height limit (8 when it has none).
  panel.building_brush().kind = Brush::Kind::building;
  panel.building_brush().building.tool = 18;
  // The brush names no particular building here, and the upper limit that results is the 8 checked
  // below.
  panel.building_brush().building.id = -1;
  panel.building_brush().storeys = 0;
  draw(Lang::en, true);
  EXPECT_EQ(panel.building_brush().storeys, 1);
  panel.building_brush().storeys = 30;
  draw(Lang::en, true);
  EXPECT_EQ(panel.building_brush().storeys, 8);
  // Other buildings keep theirs.
  panel.building_brush().building.tool = 10;
  panel.building_brush().storeys = 30;
  draw(Lang::en, true);
  EXPECT_EQ(panel.building_brush().storeys, 30);
}

TEST(KnownMapLabel, NameWithTheEditionLabel) {
  EXPECT_EQ(map_label(KnownMap{"MEINE KARTE", "/maps/x", ""}, Lang::en), "MEINE KARTE");
  const KnownMap shipped{"MAP01", "/data/MAP01", "unknown-edition"};
  // The expected text takes the edition part from edition_label itself, so this checks how the
  // name and label are joined, not the wording for an unknown edition.
  EXPECT_EQ(map_label(shipped, Lang::de), "MAP01 - " + edition_label("unknown-edition", Lang::de));
}

TEST(KnownMapLabel, UnnamedMapIsListedAsSuch) {
  // A name made only of blanks counts as no name, just like an empty one. The placeholder takes
  // the name's place only, so an edition label still follows it.
  for (const std::string name : {"", "    "}) {
    EXPECT_EQ(map_label(KnownMap{name, "/maps/x", ""}, Lang::de), "(ohne Namen)");
    EXPECT_EQ(map_label(KnownMap{name, "/maps/x", ""}, Lang::en), "(no name)");
    EXPECT_EQ(map_label(KnownMap{name, "/maps/x", "de-cd"}, Lang::en), "(no name) - German CD");
  }
}

}  // namespace
}  // namespace vlk::editor_ui
