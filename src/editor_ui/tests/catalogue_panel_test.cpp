#include <gtest/gtest.h>

#include "editor_kit.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <vlk/editor/document.hpp>
#include <vlk/editor_ui/known_map.hpp>
#include <vlk/editor_ui/panels/catalogue.hpp>
#include <vlk/testing/support.hpp>

namespace vlk::editor_ui {
namespace {

using editor::Brush;
using editor::Surface;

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
  for (const Case c : {Case{459, false, false, false}, Case{460, false, false, true}, Case{0, false, true, true},
                       Case{600, true, true, false}, Case{600, true, false, false}}) {
    EXPECT_EQ(memory_bar_shown(c.used, c.unlimited, c.expert), c.shown) << c.used << c.unlimited << c.expert;
  }
}

TEST(CataloguePanelGround, StagePicksSetForestTypePicksKeepTheStage) {
  CataloguePanel panel;
  EXPECT_EQ(panel.ground_surface(), Surface::open_land);
  EXPECT_EQ(panel.forest_stage(), 3);
  ASSERT_TRUE(panel.pick_ground(1, true, Lang::en));
  EXPECT_EQ(panel.ground_surface(), Surface::forest);
  EXPECT_EQ(panel.forest_stage(), 1);

  const std::vector<Choice> types = ground_choices(Lang::en, 1);
  const int field = find_choice(types, static_cast<std::int32_t>(Surface::field));
  ASSERT_GE(field, 0);
  panel.set_raw_ground(true);
  ASSERT_TRUE(panel.pick_ground(field, false, Lang::en));
  EXPECT_EQ(panel.ground_surface(), Surface::field);
  EXPECT_EQ(panel.forest_stage(), 1) << "a ground type keeps the stage";
  EXPECT_FALSE(panel.raw_ground());

  for (const int index : {-1, 4, 99}) {
    EXPECT_FALSE(panel.pick_ground(index, true, Lang::en));
    EXPECT_FALSE(panel.pick_ground(index, false, Lang::en));
  }
  EXPECT_EQ(panel.ground_surface(), Surface::field);
  EXPECT_EQ(panel.forest_stage(), 1);

  panel.set_raw_ground(true);
  panel.set_ground_surface(Surface::forest, 9);
  EXPECT_EQ(panel.forest_stage(), 3);
  EXPECT_FALSE(panel.raw_ground());
  panel.set_ground_surface(Surface::own_land, -2);
  EXPECT_EQ(panel.forest_stage(), 0);
}

TEST(CataloguePanelBuildings, PickKeepsTheStoreysTowersRaiseThem) {
  Brush house;
  house.kind = Brush::Kind::building;
  house.building.tool = 18;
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
  for (const auto& [group, index] : std::vector<std::pair<int, int>>{{-1, 0}, {0, -1}, {2, 0}, {0, 1}, {1, 2}})
    EXPECT_FALSE(panel.pick_building(groups, group, index)) << group << "/" << index;
  EXPECT_EQ(panel.building_brush(), before);
}

TEST(CataloguePanelStacks, PickSelectAndCustomLevels) {
  const std::unique_ptr<editor::Document> doc = editor::Document::create_blank(editor::testkit::game_tables(), 1, "CAT");
  CataloguePanel panel;
  const Brush untouched = panel.ground_brush();
  panel.pick(*doc, 128, 5);
  panel.pick(*doc, 5, -1);
  EXPECT_EQ(panel.ground_brush(), untouched);
  EXPECT_EQ(panel.source(), CataloguePanel::Source::this_map);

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

  panel.set_stack_level(4, 300);
  panel.set_stack_level(5, -1);
  panel.set_stack_level(6, 0x42);
  panel.set_stack_level(16, 1);
  EXPECT_EQ(panel.ground_brush().stack[4], 0xFF);
  EXPECT_EQ(panel.ground_brush().stack[5], 0x00);
  EXPECT_EQ(panel.ground_brush().stack[6], 0x42);
}

TEST(CataloguePanelStacks, VariantNamesOncePerName) {
  editor::Stack stack;
  stack.fill(0xFF);
  EXPECT_EQ(variant_names(stack), "");
  // Two sprites of different variants; the first stands on three levels.
  std::uint8_t first = 0xFF;
  std::uint8_t second = 0xFF;
  for (int s = 0; s < 255 && second == 0xFF; ++s) {
    const auto sprite = static_cast<std::uint8_t>(s);
    const editor::SpriteVariant v = editor::sprite_variant(sprite);
    if (v == editor::SpriteVariant::none) continue;
    if (first == 0xFF) first = sprite;
    else if (v != editor::sprite_variant(first)) second = sprite;
  }
  ASSERT_NE(second, 0xFF);
  stack[0] = first;
  stack[1] = 0x36;
  stack[2] = second;
  stack[3] = first;
  stack[9] = first;
  EXPECT_EQ(variant_names(stack), fmt::format(" [{}] [{}]", editor::variant_name(editor::sprite_variant(first)),
                                              editor::variant_name(editor::sprite_variant(second))));
}

TEST(CataloguePanelSource, OtherMapLoadsOrKeepsTheSourceWithItsError) {
  const testing::TempDir dir;
  const std::filesystem::path folder = dir.path() / "MAP01";
  editor::testkit::write_set(editor::testkit::blank_map_set(1, "OTHER"), folder);

  CataloguePanel panel;
  ASSERT_TRUE(panel.load_source(folder)) << panel.error();
  EXPECT_EQ(panel.source(), CataloguePanel::Source::other_map);
  EXPECT_TRUE(panel.error().empty()) << panel.error();
  save::IoReport report;
  EXPECT_EQ(panel.other_entries(), editor::read_catalogue(folder, report));
  EXPECT_FALSE(panel.other_entries().empty());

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

TEST(KnownMapLabel, NameWithTheEditionLabel) {
  EXPECT_EQ(map_label(KnownMap{"MEINE KARTE", "/maps/x", ""}, Lang::en), "MEINE KARTE");
  const KnownMap shipped{"MAP01", "/data/MAP01", "unknown-edition"};
  EXPECT_EQ(map_label(shipped, Lang::de), "MAP01 - " + edition_label("unknown-edition", Lang::de));
}

}  // namespace
}  // namespace vlk::editor_ui
