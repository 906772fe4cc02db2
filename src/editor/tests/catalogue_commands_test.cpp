/*
 * Runs the editor's catalogue commands against a small in-memory city and checks both outcomes: a
 * refusal with its exact text and an untouched model, and an acceptance with the values it leaves
 * in the map and the subsidiary table. `run` hands a Command to the matching
 * `detail::run_catalogue` overload, so refused and accepted cases pass through the same executor.
 * The fill helpers first bring a model to its capacity limits. The brush tests stop one step
 * earlier: they compare the Command lists that `site_commands` and `paint_commands` return, and
 * execute none of them.
 */
#include <gtest/gtest.h>

#include "editor_kit.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <vlk/content/fixtures.hpp>
#include <vlk/editor/catalogue.hpp>
#include <vlk/editor/document.hpp>
#include <vlk/editor/template.hpp>
#include <vlk/world/exe_tables.hpp>

namespace vlk::editor {
namespace {

using testkit::game_tables;
using testkit::ground_stack;

using sim::city::BuildingClass;
using sim::transport::MapLayers;


// A blank map on a network with the synthetic edition's tables, and a city on it.
struct Model {
  // Declared before `city` because members are destroyed in reverse order: the city goes away
  // before the network it was constructed on.
  std::unique_ptr<sim::transport::Network> net = std::make_unique<sim::transport::Network>();
  std::unique_ptr<sim::city::City> city;

  // The network gets its tables and blank layers before the City is constructed on it; the city's
  // own tables can only follow afterwards.
  Model() {
    net->tables = game_tables().transport;
    detail::blank_layers(net->map);
    city = std::make_unique<sim::city::City>(*net);
    city->tables = game_tables().city;
  }
  MapLayers& map() { return net->map; }
  sim::city::Subsidiaries& subs() { return city->state.subs; }
};


// 510 more stacks in use besides the blank row: the game's catalogue is full.
void fill_catalogue(MapLayers& map) {
  // Levels 4 and 5 carry the low and high byte of n, so no two stacks are equal and none can share
  // a row: n = 300 gives 0x2C and 0x01. The cells run from (1, 100) to (126, 103), clear of the
  // cell (1, 2) that the refusal cases aim at. With the blank row this makes 511 stacks in use.
  for (unsigned n = 1; n <= 510; ++n) {
    Stack stack = ground_stack(0x00, {{4, static_cast<std::uint8_t>(n & 0xFF)}, {5, static_cast<std::uint8_t>(n >> 8)}});
    ASSERT_TRUE(set_cell_stack(map, static_cast<int>(n % 128), 100 + static_cast<int>(n / 128), stack));
  }
}

// 512 entries in category 5.
void fill_subsidiaries(sim::city::Subsidiaries& subs) {
  // The cells are (0, 0) to (127, 3), so (1, 2) has a category 5 entry too (i = 257). The refusal
  // cases add category 3 or 0 there, which is no duplicate, so they reach the check for a full
  // table.
  for (unsigned i = 0; i < 512; ++i) ASSERT_GE(subs.alloc(5, static_cast<std::uint8_t>(i % 128), static_cast<std::uint8_t>(i / 128)), 0);
}

// The visitor is generic, so the overload is picked at compile time from the record type that the
// Command holds.
Result run(const Command& command, Model& model) {
  return std::visit(
      [&model](const auto& held) -> Result {
        using Record = std::remove_cvref_t<decltype(held)>;
        // Tests whether an overload exists for this record type; without the check, a record that
        // has none would not compile here.
        if constexpr (requires { detail::run_catalogue(held, *model.city); }) {
          return detail::run_catalogue(held, *model.city);
        } else {
          // The failure has to be reported here, because the default Result returned next counts
          // as ok and would pass for an accepted command.
          ADD_FAILURE() << "no catalogue executor for " << name(Command{Record{held}});
          return {};
        }
      },
      command);
}

// Each case gets a model of its own, prepares it with `setup`, runs one command and compares the
// refusal, the message and the state before and after. Cases therefore cannot influence one
// another, and a new one needs just a row in the table.
TEST(EditorCatalogueCommands, EveryRefusalChangesNothing) {
  struct Case {
    std::function<void(Model&)> setup;
    Command command;
    Refusal refusal;
    std::string message;
  };
  const auto none = [](Model&) {};
  // Puts sprite 0x01 on level 3 of the target cell, one of the two sprites a pile may lie on, so
  // that the pile cases get past that check to the later ones.
  const auto sprite_01 = [](Model& m) { ASSERT_TRUE(set_cell_stack(m.map(), 1, 2, ground_stack(0x01))); };
  // The layer stores storeys less one: 2 here is reported as 3 storeys in the message, while the
  // untouched cell of the level 15 case is reported as 1.
  const auto storeys_3 = [](Model& m) { m.map().ma[MapLayers::index(1, 2)] = 2; };
  // The roof level is the tower's level plus the cell's storeys. Level 12 with 3 storeys gives 15
  // and is refused, whereas level 11 with 3 storeys gives 14 and is accepted in the next test.
  Stack tower_12 = ground_stack(0x00, {{12, 0x98}});
  Stack tower_15 = ground_stack(0x00, {{15, 0x98}});
  // The tower sprite 0x98 is on level 8 and another sprite on level 10. The gap at level 9 does
  // not help: a sprite higher up is refused even when it does not touch the tower.
  Stack tower_roofed = ground_stack(0x00, {{8, 0x98}, {10, 0x20}});
  // The messages are compared as whole strings, so a changed wording or number must be changed
  // here too. Coordinates run from 0 to 127, which makes y = 128 the first one outside. Thirty-two
  // F digits are well-formed hex and pass the reading step; they are refused afterwards, because
  // that stack is the void row.
  const std::vector<Case> table = {
      {none, SetCropStage{5, 200, 1}, Refusal::invalid_argument,
       "set_crop_stage (5, 200) = 1: outside the map or stage outside 0..3"},
      {none, SetCropStage{5, 6, 4}, Refusal::invalid_argument,
       "set_crop_stage (5, 6) = 4: outside the map or stage outside 0..3"},
      {none, AddSubsidiary{21, 1, 2}, Refusal::invalid_argument,
       "add_subsidiary 21 at (1, 2): outside the map or category outside 0..20"},
      {[](Model& m) { m.subs().alloc(3, 1, 2); }, AddSubsidiary{3, 1, 2}, Refusal::invalid_argument,
       "add_subsidiary 3 at (1, 2): the cell already has an entry of this category"},
      {[](Model& m) { fill_subsidiaries(m.subs()); }, AddSubsidiary{3, 1, 2}, Refusal::table_full,
       "add_subsidiary 3 at (1, 2): the subsidiary table is full (512 of 512 entries)"},
      {none, RemoveSubsidiary{-1, 1, 2}, Refusal::invalid_argument,
       "remove_subsidiary -1 at (1, 2): category outside 0..20"},
      {none, RemoveSubsidiary{3, 9, 9}, Refusal::invalid_argument, "remove_subsidiary 3 at (9, 9): no such entry"},
      // x 261 is cell 5 as a byte: the entry at (5, 2) is another cell's.
      {[](Model& m) { m.subs().alloc(3, 5, 2); }, RemoveSubsidiary{3, 261, 2}, Refusal::invalid_argument,
       "remove_subsidiary 3 at (261, 2): no such entry"},
      {none, SetMaterialPile{1, 2, 12, 4}, Refusal::invalid_argument,
       "set_material_pile (1, 2) L12 = 4 units: outside the map, levels 0..11 or units 0..4"},
      {none, SetMaterialPile{1, 2, 3, 5}, Refusal::invalid_argument,
       "set_material_pile (1, 2) L3 = 5 units: outside the map, levels 0..11 or units 0..4"},
      {none, SetMaterialPile{1, 2, 3, 4}, Refusal::invalid_argument,
       "set_material_pile (1, 2) L3: piles lie only on sprite 0x01 or 0x0B (here 0x00)"},
      {[&](Model& m) {
         sprite_01(m);
         // Level 3 of the cell now holds a track sprite that is no pile, so the pile has no room
         // although the sprite below would carry it.
         ASSERT_TRUE(m.map().set_track_sprite(1, 2, 3, 0x10));
       },
       SetMaterialPile{1, 2, 3, 4}, Refusal::invalid_argument, "set_material_pile (1, 2) L3: the level holds track sprite 0x10"},
      {[&](Model& m) {
         sprite_01(m);
         // Every track row in use, each by one cell of its own.
         for (unsigned n = 0; n < 1023; ++n) {
           // Level n % 12 and sprite n / 12 together give back n, so no two cells share a track
           // row: n = 25 puts sprite 2 on level 1 of cell (25, 20). The sprites end at 85 and so
           // never reach 0xFF, the empty value. Rows y = 20 to 27 leave the target cell alone.
           ASSERT_TRUE(m.map().set_track_sprite(static_cast<int>(n % 128), 20 + static_cast<int>(n / 128),
                                                static_cast<int>(n % 12), static_cast<std::uint8_t>(n / 12)));
         }
       },
       SetMaterialPile{1, 2, 3, 4}, Refusal::catalogue_full,
       "set_material_pile (1, 2) L3: the track catalogue is full (1023 of 1023 entries in use, DR 1024 rows)"},
      {none, SetCellStack{1, 2, "XYZ"}, Refusal::invalid_argument,
       "set_cell_stack (1, 2) \"XYZ\": outside the map or not 32 hex digits"},
      {none, SetCellStack{1, 128, std::string(32, '0')}, Refusal::invalid_argument,
       "set_cell_stack (1, 128) \"00000000000000000000000000000000\": outside the map or not 32 hex digits"},
      {none, SetCellStack{1, 2, std::string(32, 'F')}, Refusal::invalid_argument,
       "set_cell_stack (1, 2): the stack equals the void row 0"},
      {none, SetCellStack{1, 2, stack_to_hex(tower_roofed)}, Refusal::invalid_argument,
       "set_cell_stack (1, 2): sprite 0x20 at level 10 above the tower sprite 0x98 at level 8 (F-TOWER-STACK)"},
      {none, SetCellStack{1, 2, stack_to_hex(tower_15)}, Refusal::invalid_argument,
       "set_cell_stack (1, 2): a tower at level 15 with the cell's 1 storeys would put the roof at level 16 "
       "(F-TOWER-RANGE, max 15)"},
      {storeys_3, SetCellStack{1, 2, stack_to_hex(tower_12)}, Refusal::invalid_argument,
       "set_cell_stack (1, 2): a tower at level 12 with the cell's 3 storeys would put the roof at level 15 "
       "(F-TOWER-RANGE, max 15)"},
      {[](Model& m) { fill_catalogue(m.map()); }, SetCellStack{1, 2, stack_to_hex(ground_stack(0xB3))},
       Refusal::catalogue_full,
       "set_cell_stack (1, 2) L3 B3  L2 36  L1 36  L0 36: the cell catalogue is full (511 of 511 stacks in use, DB 512 "
       "rows incl. the void row; DR 0 of 1023)"},
      {none, PlaceFactory{1, 2, 2}, Refusal::invalid_argument,
       "place_factory (1, 2) large=2: outside the map or large not 0/1"},
      {[](Model& m) { fill_subsidiaries(m.subs()); }, PlaceFactory{1, 2, 0}, Refusal::table_full,
       "place_factory (1, 2): the subsidiary table is full (512 of 512 entries)"},
      // A damaged count table whose category 0 would end past the entries.
      {[](Model& m) { m.subs().count[0] = 600; }, PlaceFactory{1, 2, 0}, Refusal::table_full,
       "place_factory (1, 2): the subsidiary table is full (600 of 512 entries)"},
      {[](Model& m) { m.subs().alloc(0, 1, 2); }, PlaceFactory{1, 2, 1}, Refusal::invalid_argument,
       "place_factory (1, 2): the cell already has a factory entry"},
      {[](Model& m) { fill_catalogue(m.map()); }, PlaceFactory{1, 2, 1}, Refusal::catalogue_full,
       "place_factory (1, 2): the cell catalogue is full (511 of 511 stacks in use, DB 512 rows incl. the void row; "
       "DR 0 of 1023)"},
  };
  for (const Case& c : table) {
    Model model;
    c.setup(model);
    // A copy, although `map()` returns a reference; with a reference the comparison below would
    // hold the map against itself. The copy is taken after `setup`, so only changes made by the
    // command count.
    const MapLayers map = model.map();
    const sim::city::Subsidiaries subs = model.subs();
    const Result result = run(c.command, model);
    EXPECT_EQ(result.refusal, c.refusal) << to_string(c.command);
    EXPECT_EQ(result.message, c.message);
    // A refusal by the editor itself leaves the simulation part of the result at its defaults.
    EXPECT_EQ(result.sim, sim::cmd::Result{});
    EXPECT_TRUE(model.map() == map) << to_string(c.command) << ": the map changed";
    EXPECT_TRUE(model.subs() == subs) << to_string(c.command) << ": the subsidiary table changed";
  }
}

// One model serves the whole sequence, so the steps use different cells and the order matters
// where the subsidiary table is read by index. The last line checks the catalogue's bookkeeping
// over everything done before.
TEST(EditorCatalogueCommands, AcceptedCommands) {
  Model model;
  // A reference this time: the expectations below read the live map after each command.
  MapLayers& map = model.map();
  // A tower on level 11 with 3 storeys fits; the text may be lower case.
  map.ma[MapLayers::index(1, 2)] = 2;
  std::string hex = stack_to_hex(ground_stack(0x00, {{11, 0x98}}));
  std::transform(hex.begin(), hex.end(), hex.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
  EXPECT_TRUE(run(SetCellStack{1, 2, hex}, model).ok());
  EXPECT_EQ(map.cell_sprite(1, 2, 11), 0x98);

  EXPECT_TRUE(run(SetCropStage{4, 4, 2}, model).ok());
  // The crop stage sits in the top two bits of the 16-bit value, which is why stages stop at 3.
  EXPECT_EQ(map.mr[MapLayers::index(4, 4)] >> 14, 2);

  EXPECT_TRUE(run(AddSubsidiary{3, 7, 8}, model).ok());
  // The repeated add is refused and must not raise the count, which the next two lines confirm.
  EXPECT_EQ(run(AddSubsidiary{3, 7, 8}, model).refusal, Refusal::invalid_argument);
  EXPECT_EQ(model.subs().count[3], 1);
  EXPECT_EQ(model.subs().total(), 1u);
  EXPECT_TRUE(run(RemoveSubsidiary{3, 7, 8}, model).ok());
  EXPECT_EQ(model.subs().total(), 0u);

  // The table is empty again at this point, so the factory's category 0 entry is the first one and
  // can be read at index 0. The 1 asks for the large factory, which shows as sprite 0x3B on level
  // 3.
  EXPECT_TRUE(run(PlaceFactory{9, 9, 1}, model).ok());
  EXPECT_EQ(map.cell_sprite(9, 9, 3), 0x3B);
  ASSERT_EQ(model.subs().count[0], 1);
  EXPECT_EQ(model.subs().x[0], 9);
  EXPECT_EQ(model.subs().y[0], 9);

  // A pile needs sprite 0x01 below it. The pile itself is a track sprite: 4 units give 0xFE and 1
  // unit gives 0xFB, in both cases 0xFA plus the units, while 0 units clear the level to 0xFF
  // instead of writing 0xFA.
  ASSERT_TRUE(set_cell_stack(map, 11, 11, ground_stack(0x01)));
  EXPECT_TRUE(run(SetMaterialPile{11, 11, 3, 4}, model).ok());
  EXPECT_EQ(map.track_sprite(11, 11, 3), 0xFE);
  EXPECT_TRUE(run(SetMaterialPile{11, 11, 3, 1}, model).ok());
  EXPECT_EQ(map.track_sprite(11, 11, 3), 0xFB);
  EXPECT_TRUE(run(SetMaterialPile{11, 11, 3, 0}, model).ok());
  EXPECT_EQ(map.track_sprite(11, 11, 3), 0xFF);
  EXPECT_TRUE(catalogue_problems(map).empty());
}

TEST(EditorCatalogueBrushes, BuildingChoicesOfTheSyntheticTables) {
  Model model;
  const std::vector<BuildingChoice> choices = building_choices(*model.city);
  // Stops here on an empty list, since the loops and the sort check below would all pass without
  // testing anything.
  ASSERT_FALSE(choices.empty());
  for (const BuildingChoice& choice : choices) EXPECT_NE(choice.cls, BuildingClass::none) << choice.tool << "/" << choice.variant;
  // Tools in ascending order (10..18, 22, 23), each choice a building of its tool.
  EXPECT_TRUE(std::is_sorted(choices.begin(), choices.end(),
                             [](const BuildingChoice& a, const BuildingChoice& b) { return a.tool < b.tool; }));
  for (const BuildingChoice& choice : choices) {
    // Looks the building up again by tool, variant and group, so a choice whose id does not belong
    // to its own key is caught.
    EXPECT_EQ(sim::city::building_kind(*model.city, choice.tool, choice.variant, choice.group).id, choice.id);
  }
}

TEST(EditorCatalogueBrushes, SiteCommands) {
  Model model;
  // Returns the commands themselves, not a number, after checking that each is a TerrainEdit with
  // the expected tool. The null test comes first because `get_if` gives null for another kind of
  // command.
  const auto count_of = [&](BuildingClass cls, int id, std::string_view tool) {
    BuildingChoice choice;
    choice.cls = cls;
    choice.id = id;
    const std::vector<Command> commands = site_commands(*model.city, choice, 60, 60);
    for (const Command& command : commands) {
      const auto* edit = std::get_if<TerrainEdit>(&command);
      EXPECT_TRUE(edit != nullptr && edit->tool == tool) << to_string(command);
    }
    return commands;
  };
  const std::vector<Command> small = count_of(BuildingClass::water_small, 0, "water");
  ASSERT_EQ(small.size(), 4u);
  // The fields after the cell are radius 0, strength 4, height 8 and smooth 0.
  EXPECT_EQ(std::get<TerrainEdit>(small[0]), (TerrainEdit{"water", 60, 60, 0, 4, 8, 0}));
  EXPECT_EQ(count_of(BuildingClass::port, 0, "water").size(), 9u);
  EXPECT_EQ(count_of(BuildingClass::water_large, 0, "water").size(), 16u);
  const std::vector<Command> ski = count_of(BuildingClass::ski, 0, "set");
  ASSERT_EQ(ski.size(), 16u);
  for (std::size_t n = 0; n < ski.size(); ++n) {
    const TerrainEdit& edit = std::get<TerrainEdit>(ski[n]);
    // The slope falls by 4 after every four commands: n = 0 to 3 gives 24, then 20, 16 and finally
    // 12 for n = 12 to 15. The order of the commands is thus part of what is checked.
    EXPECT_EQ(edit.height, 24 - 4 * static_cast<int>(n / 4)) << n;
    EXPECT_EQ(edit.radius, 0);
  }
  EXPECT_EQ(std::get<TerrainEdit>(ski[0]).x, terrain::cell_corners(60, 60)[0].x);
  EXPECT_EQ(std::get<TerrainEdit>(ski[0]).y, terrain::cell_corners(60, 60)[0].y);
  EXPECT_EQ(count_of(BuildingClass::ski, 1, "set").size(), 16u);
  // Ski ids 0 and 1 have a site, id 2 has none. With an empty list the tool passed in is not
  // compared with anything.
  EXPECT_TRUE(count_of(BuildingClass::ski, 2, "set").empty());
  EXPECT_TRUE(count_of(BuildingClass::footprint, 0, "set").empty());
  BuildingChoice ski_choice;
  ski_choice.cls = BuildingClass::ski;
  EXPECT_EQ(site_level(ski_choice), 5);
  // A default choice stands for the buildings without a level of their own: they get level 3, ski
  // gets 5.
  EXPECT_EQ(site_level(BuildingChoice{}), 3);
}

TEST(EditorCatalogueBrushes, PaintCommands) {
  Model model;
  MapLayers& map = model.map();
  // Cell (30, 30) stands at ground level 5 (every corner at 20).
  for (const terrain::GridPoint& c : terrain::cell_corners(30, 30)) map.mh[MapLayers::index(c.x, c.y)] = 20;
  // Four height units make one level, so 20 gives level 5. This differs from the default level 3
  // on purpose: below, the results show which brushes follow the ground.
  ASSERT_EQ(map.ground_level(30, 30), 5);
  // The cell now holds exactly the stack of the forest brush, at stage 2. Painting it again has to
  // yield just the commands for what differs.
  ASSERT_TRUE(set_cell_stack(map, 8, 8, ground_stack(0xB8)));
  map.mr[MapLayers::index(8, 8)] |= 0x8000;  // stage 2

  Brush forest;
  forest.stack = ground_stack(0xB8);
  EXPECT_TRUE(paint_commands(forest, map, 8, 8, std::nullopt).empty()) << "crop -1 never touches the stage";
  forest.crop = 2;
  EXPECT_TRUE(paint_commands(forest, map, 8, 8, std::nullopt).empty());
  forest.crop = 3;
  EXPECT_EQ(paint_commands(forest, map, 8, 8, std::nullopt), (std::vector<Command>{SetCropStage{8, 8, 3}}));
  // Where both differ, the stack comes first and the crop stage second.
  EXPECT_EQ(paint_commands(forest, map, 9, 8, std::nullopt),
            (std::vector<Command>{SetCellStack{9, 8, stack_to_hex(forest.stack)}, SetCropStage{9, 8, 3}}));
  // x = 128 is just outside the map; the brush then yields no commands instead of one that would
  // be refused.
  EXPECT_TRUE(paint_commands(forest, map, 128, 8, std::nullopt).empty());

  Brush port;
  port.kind = Brush::Kind::building;
  port.building = BuildingChoice{23, 0, 0, 0, BuildingClass::port, {}};
  // Unwraps the single player command. `at` and `get` throw on an empty list or another kind of
  // command, so a wrong result ends the test instead of reading invalid memory.
  const auto place_of = [](const std::vector<Command>& commands) {
    EXPECT_EQ(commands.size(), 1u);
    return std::get<sim::cmd::BuildingPlace>(std::get<SimCommand>(commands.at(0)).command);
  };
  sim::cmd::BuildingPlace place = place_of(paint_commands(port, map, 30, 30, std::nullopt));
  // Without a given level the port is placed at level 3, although the ground here is at 5. `ys` is
  // the cell's y less twice the view level: 30 - 6 = 24 here, and 30 - 10 = 20 once level 5 is
  // passed in.
  EXPECT_EQ(place.view_level, 3);
  EXPECT_EQ(place.ys, 30 - 6);
  EXPECT_EQ(place.tool, 23);
  place = place_of(paint_commands(port, map, 30, 30, 5));
  EXPECT_EQ(place.view_level, 5);
  EXPECT_EQ(place.ys, 30 - 10);
  Brush shop = port;
  shop.building.cls = BuildingClass::single;
  shop.storeys = 2;
  place = place_of(paint_commands(shop, map, 30, 30, std::nullopt));
  // A building of class `single` takes the ground level when no level is given, unlike the port
  // above.
  EXPECT_EQ(place.view_level, 5);
  EXPECT_EQ(place.storeys, 2);

  Brush tower;
  tower.kind = Brush::Kind::tower;
  // The brush counts storeys while the command takes one less, held to 0..7: 3 gives 2, 12 would
  // give 11 and is cut to 7, and 0 stays at 0. The same number goes into `built` and `target`.
  for (const auto& [storeys, built] : {std::pair{0, 0}, std::pair{12, 7}, std::pair{3, 2}}) {
    tower.storeys = storeys;
    EXPECT_EQ(paint_commands(tower, map, 4, 5, std::nullopt),
              (std::vector<Command>{SetTower{4, 5, 0x98, built, built, 1, 0}}))
        << storeys;
  }
  Brush pile;
  pile.kind = Brush::Kind::pile;
  // A default pile has 4 units and lies at ground level, here 5; a level passed in, such as 7
  // below, takes precedence.
  EXPECT_EQ(paint_commands(pile, map, 30, 30, std::nullopt), (std::vector<Command>{SetMaterialPile{30, 30, 5, 4}}));
  EXPECT_EQ(paint_commands(pile, map, 30, 30, 7), (std::vector<Command>{SetMaterialPile{30, 30, 7, 4}}));
  Brush factory;
  factory.kind = Brush::Kind::factory;
  factory.large = true;
  EXPECT_EQ(paint_commands(factory, map, 1, 1, std::nullopt), (std::vector<Command>{PlaceFactory{1, 1, 1}}));
  Brush add;
  add.kind = Brush::Kind::subsidiary_add;
  add.category = 4;
  // In this record the category comes before the coordinates, so {4, 1, 1} is category 4 at cell
  // (1, 1).
  EXPECT_EQ(paint_commands(add, map, 1, 1, std::nullopt), (std::vector<Command>{AddSubsidiary{4, 1, 1}}));
  add.kind = Brush::Kind::subsidiary_remove;
  EXPECT_EQ(paint_commands(add, map, 1, 1, std::nullopt), (std::vector<Command>{RemoveSubsidiary{4, 1, 1}}));
}

}  // namespace
}  // namespace vlk::editor
