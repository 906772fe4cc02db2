/*
 * Pins what the editor's pick lists and palette groups offer in German and English: names, hints,
 * values, arrows and the commands behind each picture. Two ways of checking a picture recur: its
 * commands are run on a fresh blank map, where any refusal comes back as text, or they are
 * compared with what painted() gives for the same brush. The first set of tests takes the list
 * functions one by one, the second the groups built from a city. The tests build their own lists
 * and documents, so they can run in any order, but the expected numbers rest on the shared
 * game_tables().
 */
#include <vlk/editor_ui/choices.hpp>

#include <memory>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/editor/document.hpp>
#include <vlk/sim/transport/super_projects.hpp>

#include "editor_kit.hpp"

namespace vlk::editor_ui {
namespace {

using editor::Command;
using editor::testkit::game_tables;

// Keeps list order and duplicates, so one comparison with a literal vector checks count, order and
// values together.
std::vector<std::int32_t> values(const std::vector<Choice>& choices) {
  std::vector<std::int32_t> out;
  for (const Choice& c : choices) out.push_back(c.value);
  return out;
}

// Runs every command of the entry on a fresh blank map; the text of the first refusal, or "".
std::string refusal_on_blank_map(const Choice& choice) {
  // The commands of an entry run in order on this one document, so a later command finds what an
  // earlier one built, such as a station after its track. A new document per call keeps entries
  // from disturbing each other.
  auto doc = editor::Document::create_blank(game_tables(), 1, "LISTS");
  for (const Command& command : choice.build) {
    const editor::Result result = doc->execute(command);
    // The command goes into the text so that a failed comparison with "" prints which step was
    // refused and why.
    if (!result.ok()) return editor::to_string(command) + ": " + result.message;
  }
  // An entry without commands ends up here too and counts as not refused. Callers that need a real
  // picture therefore also check that build is not empty.
  return {};
}

// What the brush paints at the thumbnail cell of an empty map.
std::vector<Command> painted(const editor::Brush& brush) {
  // The cell 11, 34 has to agree with the one the lists build at, since the callers compare the
  // two command lists for equality.
  return editor::paint_commands(brush, sim::transport::MapLayers{}, 11, 34, std::nullopt);
}

TEST(PickLists, SmallFunctions) {
  // Not found is -1 and not 0, because 0 is a valid position.
  EXPECT_EQ(find_choice({}, 0), -1);
  // The values are 5, 7, 7. Searching 7 gives 1, the position of the first match rather than the
  // value or the last match; searching 6 gives -1.
  std::vector<Choice> list(3);
  list[0].value = 5;
  list[1].value = 7;
  list[2].value = 7;
  EXPECT_EQ(find_choice(list, 7), 1);
  EXPECT_EQ(find_choice(list, 6), -1);

  std::vector<Choice> pieces = piece_choices(Lang::en);
  // hide_numbers changes the list in place, so a copy has to be taken first to compare with.
  const std::vector<Choice> before = pieces;
  hide_numbers(pieces);
  // Just the hint is cleared. The value in particular must survive, since it identifies the entry.
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    EXPECT_TRUE(pieces[i].hint.empty());
    EXPECT_EQ(pieces[i].name, before[i].name);
    EXPECT_EQ(pieces[i].value, before[i].value);
    EXPECT_EQ(pieces[i].build, before[i].build);
    EXPECT_EQ(pieces[i].tip, before[i].tip);
  }

  // One row per direction number: both labels and the vector. The y component grows downwards, so
  // "lower left" has y = +0.5.
  struct Direction {
    std::int32_t d;
    const char* de;
    const char* en;
    float x, y;
  };
  // The odd numbers 1, 3, 5 and 7 have a label and a vector twice as wide as it is high. Even
  // numbers such as 0 and 2, and the negative -1, give an empty label and a zero vector instead of
  // an error.
  for (const Direction& r : std::vector<Direction>{{1, "links oben", "upper left", -1.0f, -0.5f},
                                                   {3, "links unten", "lower left", -1.0f, 0.5f},
                                                   {5, "rechts unten", "lower right", 1.0f, 0.5f},
                                                   {7, "rechts oben", "upper right", 1.0f, -0.5f},
                                                   {0, "", "", 0.0f, 0.0f},
                                                   {2, "", "", 0.0f, 0.0f},
                                                   {-1, "", "", 0.0f, 0.0f}}) {
    EXPECT_EQ(direction_label(r.d, Lang::de), r.de) << r.d;
    EXPECT_EQ(direction_label(r.d, Lang::en), r.en) << r.d;
    // Comparing floats exactly works here because 1, 0.5 and 0 have exact binary representations.
    EXPECT_EQ(direction_vector(r.d), std::make_pair(r.x, r.y)) << r.d;
  }

  EXPECT_EQ(category_name(0, Lang::de), "Fabrik");
  EXPECT_EQ(category_name(5, Lang::en), "Bed & breakfast");
  EXPECT_EQ(category_name(20, Lang::de), "Wolkenkratzer");
  // A language value other than the two known ones falls back to the English text.
  EXPECT_EQ(category_name(20, static_cast<Lang>(9)), "Big building");
  // The named categories end at 20. A number outside the range comes back as its decimal text, so
  // 21 gives "21" and -1 gives "-1".
  EXPECT_EQ(category_name(21, Lang::de), "21");
  EXPECT_EQ(category_name(-1, Lang::en), "-1");
}

TEST(PickLists, GroundAndForestStages) {
  const std::vector<Choice> ground = ground_choices(Lang::en, 1);
  ASSERT_EQ(ground.size(), 4u);
  EXPECT_EQ(values(ground), (std::vector<std::int32_t>{0, 1, 2, 3}));
  // Hints and names run parallel to the values 0 to 3. The hint is not the value in hex: value 1
  // shows 0xB3 and value 3 shows 0x01.
  const std::vector<std::string> hints{"0x00", "0xB3", "0xB8", "0x01"};
  const std::vector<std::string> names{"Open land", "Farmland", "Forest", "Bought land"};
  for (std::size_t i = 0; i < ground.size(); ++i) {
    EXPECT_EQ(ground[i].hint, hints[i]);
    EXPECT_EQ(ground[i].name, names[i]);
    EXPECT_FALSE(ground[i].tip.empty());
    // Needed beside the refusal check below, which an empty command list would also pass.
    EXPECT_FALSE(ground[i].build.empty()) << ground[i].name;
    EXPECT_EQ(refusal_on_blank_map(ground[i]), "") << ground[i].name;
  }
  // The forest entry shows the stage the caller chose.
  bool stage_set = false;
  // A command is a variant, so get_if skips the other kinds. The expected stage 1 is the argument
  // given to ground_choices above. With no crop command the flag stays false, and with several the
  // last one decides.
  for (const Command& c : ground[2].build)
    if (const auto* crop = std::get_if<editor::SetCropStage>(&c)) stage_set = crop->x == 11 && crop->y == 34 && crop->stage == 1;
  EXPECT_TRUE(stage_set);

  const std::vector<Choice> stages = forest_stage_choices(Lang::de);
  ASSERT_EQ(stages.size(), 4u);
  EXPECT_EQ(values(stages), (std::vector<std::int32_t>{0, 1, 2, 3}));
  // Names count from 1 and hints from 0: value 0 is called "Junger Wald 1", while value 2 has the
  // hint "Stufe 2".
  EXPECT_EQ(stages[0].name, "Junger Wald 1");
  EXPECT_EQ(stages[3].name, "Hoher Wald");
  EXPECT_EQ(stages[2].hint, "Stufe 2");
  EXPECT_EQ(stages[2].tip, "Wächst im Spiel weiter.");
  // The last stage has a tip of its own, as it does not grow any further.
  EXPECT_EQ(stages[3].tip, "Ausgewachsen.");
  EXPECT_EQ(forest_stage_choices(Lang::en)[1].hint, "stage 1");
  // Different stages build different pictures.
  EXPECT_NE(stages[0].build, stages[3].build);
}

TEST(PickLists, TowersAndTownBuildings) {
  const std::vector<Choice> towers = tower_choices(Lang::en, 1);
  // The values run from 150 to 161 and then jump to 167, so the position equals value - 150 for
  // the first twelve entries but not for the last, which sits at 12.
  ASSERT_EQ(towers.size(), 13u);
  EXPECT_EQ(values(towers),
            (std::vector<std::int32_t>{150, 151, 152, 153, 154, 155, 156, 157, 158, 159, 160, 161, 167}));
  for (const Choice& tower : towers) {
    // Must be an ASSERT, because build[0] is read next and would be out of bounds on an empty
    // list. A command of another kind makes std::get throw, which fails the test as well.
    ASSERT_EQ(tower.build.size(), 1u);
    const auto& set = std::get<editor::SetTower>(tower.build[0]);
    // Two entries have fixed storeys: 150 gets 4 and 151 gets 2, put into both storey fields. The
    // rest get 0 there when the list is asked for with 1.
    const std::int32_t storeys = tower.value == 150 ? 4 : tower.value == 151 ? 2 : 0;
    EXPECT_EQ(set, (editor::SetTower{11, 34, tower.value, storeys, storeys, 1, 0})) << tower.value;
  }
  EXPECT_EQ(towers[0].name, "Tower");
  EXPECT_EQ(towers[1].name, "Monuments");
  // The numbering restarts per kind: 152 to 156 are medium buildings 1 to 5, and 157 to 161 are
  // high buildings 1 to 5.
  EXPECT_EQ(towers[2].name, "Medium building 1");
  EXPECT_EQ(towers[6].name, "Medium building 5");
  EXPECT_EQ(towers[7].name, "High building 1");
  EXPECT_EQ(towers[11].name, "High building 5");
  EXPECT_EQ(towers[12].name, "Tower (special)");
  EXPECT_EQ(towers[12].hint, "0xA7");
  const std::vector<Choice> german = tower_choices(Lang::de, 4);
  EXPECT_EQ(german[0].name, "Turm");
  EXPECT_EQ(german[3].name, "Bürohaus 2");
  EXPECT_EQ(german[12].name, "Hochhaus (Sonderform)");
  // The list was asked for with 4 and the command carries a target of 3, one less. This agrees
  // with the zeros expected above for an argument of 1.
  EXPECT_EQ(std::get<editor::SetTower>(german[3].build[0]).target, 3);

  // The storey count may change the pictures but not which entries are listed, so the same
  // expectations hold for 1, 3 and 8.
  for (const std::int32_t storeys : {1, 3, 8}) {
    const std::vector<Choice> simple = town_choices(Lang::en, false, storeys);
    ASSERT_EQ(simple.size(), 10u) << storeys;
    EXPECT_EQ(simple[0].value, 1);
    EXPECT_EQ(simple[0].name, "Small houses");
    EXPECT_EQ(simple[1].value, 2);
    EXPECT_EQ(simple[1].name, "Apartment blocks");
    // Starts after the two low-rise entries. The remaining eight must lie in 152 to 159.
    for (std::size_t i = 2; i < simple.size(); ++i) {
      EXPECT_GE(simple[i].value, 152);
      EXPECT_LT(simple[i].value, 160);
      EXPECT_EQ(simple[i].tip, "A town high-rise; storeys as in the game.");
    }
    const std::vector<Choice> expert = town_choices(Lang::en, true, storeys);
    // Expert mode keeps the ten simple entries in front and appends 160, 161 and 167.
    ASSERT_EQ(expert.size(), 13u);
    EXPECT_EQ(values(expert),
              (std::vector<std::int32_t>{1, 2, 152, 153, 154, 155, 156, 157, 158, 159, 160, 161, 167}));
  }
  const std::vector<Choice> town = town_choices(Lang::de, false, 3);
  EXPECT_EQ(refusal_on_blank_map(town[0]), "");
  EXPECT_EQ(refusal_on_blank_map(town[1]), "");
  // Keeps the refusal check on this entry from passing merely because there was nothing to run.
  EXPECT_FALSE(town[0].build.empty());
}

TEST(PickLists, StationsSlopesAndPieces) {
  const auto& tables = game_tables().transport;
  for (const bool bus : {false, true}) {
    const std::vector<Choice> stations = station_choices(tables, bus, Lang::en);
    ASSERT_EQ(stations.size(), 8u);
    EXPECT_EQ(values(stations), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    for (const Choice& station : stations) {
      // A station picture takes two steps in a fixed order: build[0] drags the track and build[1]
      // puts the station on it.
      ASSERT_EQ(station.build.size(), 2u);
      const auto& drag = std::get<sim::cmd::TrackDrag>(std::get<editor::SimCommand>(station.build[0]).command);
      // The tool number tells road from rail, 1 for bus and 0 for train, and the bus track is
      // shorter, with 2 steps instead of 4.
      EXPECT_EQ(drag.tool, bus ? 1 : 0);
      EXPECT_EQ(drag.steps, bus ? 2 : 4);
      EXPECT_EQ(drag.view_level, 3);
      const auto& tool = std::get<sim::cmd::StationTool>(std::get<editor::SimCommand>(station.build[1]).command);
      // The sim commands for stations and slopes carry 11, 28, whereas cell commands such as
      // SetTower and SetTrackPiece carry 11, 34. The two pairs are not interchangeable in these
      // expectations.
      EXPECT_EQ(tool, (sim::cmd::StationTool{bus ? 1 : 0, station.value, 0, 11, 28, 3, 0}));
      // The pictures are made on a blank map. Orientations 0 and 3 build there; the others only
      // show a placeholder with these tables.
      if (station.value % 4 == 0 || station.value % 4 == 3) {
        // With eight station values this covers 0, 3, 4 and 7.
        EXPECT_EQ(refusal_on_blank_map(station), "") << station.name;
      }
    }
  }
  const std::vector<Choice> rail = station_choices(tables, false, Lang::en);
  // The value holds size and rotation together: 0 to 3 are small and 4 to 7 large, and the
  // rotation in the name is value % 4 + 1. For 6 that is 6 % 4 + 1 = 3, a large station in
  // rotation 3.
  EXPECT_EQ(rail[6].name, "Large station (city, also elevated / underground), rotation 3");
  EXPECT_EQ(rail[6].hint, "type 6");
  EXPECT_EQ(rail[1].name, "Small station (country), rotation 2");
  EXPECT_TRUE(rail[1].tip.empty());
  EXPECT_EQ(station_choices(tables, true, Lang::de)[4].name, "Große Haltestelle, Drehung 1");
  EXPECT_EQ(station_choices(tables, true, Lang::de)[4].hint, "Typ 4");

  for (const bool road : {false, true}) {
    const std::vector<Choice> slopes = slope_choices(road, Lang::en);
    ASSERT_EQ(slopes.size(), 4u);
    for (const Choice& slope : slopes) {
      // Turns a slope variant into the odd direction numbers that direction_label knows: variant 3
      // gives 2 * 3 - 1 = 5, the lower right, which matches the name and hint checked below.
      EXPECT_EQ(slope.arrow, 2 * slope.value - 1);
      ASSERT_EQ(slope.build.size(), 1u);
      EXPECT_EQ(std::get<sim::cmd::TrackSlope>(std::get<editor::SimCommand>(slope.build[0]).command),
                (sim::cmd::TrackSlope{road ? 1 : 0, slope.value, 0, 11, 28, 3, 0}));
    }
  }
  // Copied by value on purpose: the list is a temporary that dies at the end of this statement, so
  // a reference to its element would dangle.
  const Choice english = slope_choices(false, Lang::en)[2];
  EXPECT_EQ(english.name, "Slope rising to the lower right");
  EXPECT_EQ(english.hint, "variant 3 (direction 5)");
  const Choice german = slope_choices(true, Lang::de)[2];
  EXPECT_EQ(german.name, "Rampe, steigt nach rechts unten");
  EXPECT_EQ(german.hint, "Variante 3 (Richtung 5)");

  const std::vector<Choice> pieces = piece_choices(Lang::en);
  // The pieces are numbered 0 to 254, so 0xFF is not offered.
  ASSERT_EQ(pieces.size(), 255u);
  EXPECT_EQ(pieces.back().value, 254);
  EXPECT_EQ(pieces.back().name, "Track piece FE");
  EXPECT_EQ(pieces.back().hint, "0xFE");
  EXPECT_EQ(std::get<editor::SetTrackPiece>(pieces.back().build[0]), (editor::SetTrackPiece{11, 34, 3, 254}));
  // The number in a piece name is two uppercase hex digits with a leading zero, so 10 reads "0A".
  EXPECT_EQ(pieces[10].name, "Track piece 0A");
  EXPECT_EQ(piece_choices(Lang::de)[0].name, "Gleisstück 00");
}

TEST(PickLists, SuperProjectsAndDirections) {
  const auto& tables = game_tables().transport;
  // The expected position is looked up in the tables instead of being written down as numbers. The
  // result is optional and dereferenced below, hence the ASSERT that follows.
  const auto pick = sim::transport::pick_through_cell(tables, 1, 11, 34);
  ASSERT_TRUE(pick.has_value());
  const std::vector<Choice> projects = super_project_choices(tables, Lang::en);
  ASSERT_EQ(projects.size(), 2u);
  EXPECT_EQ(projects[0].name, "High-speed rail");
  EXPECT_EQ(projects[1].name, "Maglev");
  EXPECT_EQ(projects[1].hint, "project 1");
  EXPECT_EQ(super_project_choices(tables, Lang::de)[0].name, "Hochgeschwindigkeitsbahn");
  for (const Choice& project : projects) {
    ASSERT_EQ(project.build.size(), 1u);
    // The command's y lies 6 beyond the picked y, while x is taken over unchanged.
    EXPECT_EQ(std::get<editor::SetSuperProject>(project.build[0]),
              (editor::SetSuperProject{project.value, 1, pick->x, pick->y + 6, 1, 3}));
    EXPECT_EQ(refusal_on_blank_map(project), "") << project.name;
  }

  const std::vector<Choice> directions = super_direction_choices(Lang::en);
  ASSERT_EQ(directions.size(), 2u);
  // The two line directions are 3 and 5, lower left and lower right in the numbering of
  // direction_label. The entries are shown by their arrow; the second is checked to carry no
  // commands.
  EXPECT_EQ(directions[0].arrow, 3);
  EXPECT_EQ(directions[0].name, "Line to the lower left");
  EXPECT_EQ(directions[0].hint, "d = 3");
  EXPECT_EQ(directions[1].arrow, 5);
  EXPECT_EQ(super_direction_choices(Lang::de)[1].name, "Linie nach rechts unten");
  EXPECT_TRUE(directions[1].build.empty());
}

TEST(BuildingGroups, FiveGroupsEvenForAnEmptyCity) {
  sim::transport::Network net;
  const sim::city::City city(net);
  // With no buildings the group still exists and has its title, so the palette keeps its layout.
  const ChoiceGroup none = player_building_group(city, {}, Lang::en);
  EXPECT_EQ(none.title, "Player buildings");
  EXPECT_TRUE(none.choices.empty());
  for (const Lang lang : {Lang::de, Lang::en}) {
    const std::vector<ChoiceGroup> groups = building_groups(city, editor::Strictness::game_rules, lang);
    // The later tests address groups by position: 0 player buildings, 1 town buildings, 2
    // factories, 3 material piles, 4 subsidiary entries. The 42 entries of the last are 21
    // categories, once to add and once to remove.
    ASSERT_EQ(groups.size(), 5u);
    EXPECT_EQ(groups[2].choices.size(), 2u);
    EXPECT_EQ(groups[3].choices.size(), 4u);
    EXPECT_EQ(groups[4].choices.size(), 42u);
  }
  const std::vector<ChoiceGroup> de = building_groups(city, editor::Strictness::game_rules, Lang::de);
  const std::vector<ChoiceGroup> en = building_groups(city, editor::Strictness::game_rules, Lang::en);
  const std::vector<std::string> titles_de{"Spielergebäude", "Stadtgebäude (Hochhäuser)", "Fabriken",
                                           "Materialhaufen", "Filialeinträge"};
  const std::vector<std::string> titles_en{"Player buildings", "Town buildings (high-rises)", "Factories",
                                           "Material piles", "Subsidiary entries"};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(de[i].title, titles_de[i]);
    EXPECT_EQ(en[i].title, titles_en[i]);
  }
}

TEST(BuildingGroups, PlayerBuildingsNamesHintsAndDuplicates) {
  auto doc = editor::Document::create_blank(game_tables(), 1, "GROUPS");
  using sim::city::BuildingClass;
  // Fills just the fields that the cases below vary and leaves the others at their defaults.
  const auto building = [](std::int32_t tool, std::int32_t variant, std::int32_t group, std::int32_t id,
                           BuildingClass cls) {
    editor::BuildingChoice b;
    b.tool = tool;
    b.variant = variant;
    b.group = group;
    b.id = id;
    b.cls = cls;
    return b;
  };
  const std::vector<editor::BuildingChoice> buildings{
      building(18, 2, 1, 0x9A, BuildingClass::tower),   // category 18, " 3" for variant 2
      building(23, 0, 0, 2, BuildingClass::port),       // id 2 has a category, but a port goes by its tool
      building(10, 0, 0, 168, BuildingClass::single),   // category 0: "Factory"
      building(15, 1, 0, 300, BuildingClass::single),   // no category: the tool's name
      building(11, 0, 0, 169, BuildingClass::single),   // category 0 again: duplicate
      building(10, 1, 0, 169, BuildingClass::footprint),  // and a third
      building(30, 0, 0, 301, BuildingClass::single),   // unknown tool
  };
  const ChoiceGroup en = player_building_group(doc->city(), buildings, Lang::en);
  ASSERT_EQ(en.choices.size(), buildings.size());
  std::vector<std::string> names;
  for (const Choice& c : en.choices) names.push_back(c.name);
  // Equal names are numbered in list order even when other entries lie between them: the factories
  // at positions 2, 4 and 5 become (1), (2) and (3). Names that occur once get no number.
  EXPECT_EQ(names, (std::vector<std::string>{"Medium building 3", "Seaport", "Factory (1)",
                                             "City park / woods / church, school", "Factory (2)", "Factory (3)",
                                             "tool 30"}));
  // The hint reads tool / variant, then the group, then the id in hex with at least two digits. A
  // group of 0 is left out, as the port on the next line shows.
  EXPECT_EQ(en.choices[0].hint, "tool 18 / 2 g1, id 0x9A");
  EXPECT_EQ(en.choices[1].hint, "tool 23 / 0, id 0x02");
  // The value is the position in the list passed in, not the tool or the id, neither of which has
  // to be unique.
  EXPECT_EQ(values(en.choices), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6}));
  for (std::size_t i = 0; i < buildings.size(); ++i) {
    EXPECT_EQ(en.choices[i].brush.kind, editor::Brush::Kind::building);
    // The brush takes over the complete building choice, so painting does not depend on the name
    // or the hint.
    EXPECT_EQ(en.choices[i].brush.building, buildings[i]);
    // Storeys mean nothing for a player building, so the brush must keep its default.
    EXPECT_EQ(en.choices[i].brush.storeys, editor::Brush{}.storeys);
    EXPECT_TRUE(en.choices[i].tip.empty());
    EXPECT_EQ(en.choices[i].arrow, -1);
  }
  const ChoiceGroup de = player_building_group(doc->city(), buildings, Lang::de);
  EXPECT_EQ(de.choices[0].name, "Bürohaus 3");
  EXPECT_EQ(de.choices[0].hint, "Werkzeug 18 / 2 g1, id 0x9A");
  EXPECT_EQ(de.choices[1].name, "Hafen");
  EXPECT_EQ(de.choices[6].name, "tool 30");

  // Entries that differ only in their hint still count as duplicates; a unique name stays.
  const ChoiceGroup two = player_building_group(
      doc->city(), {building(12, 0, 0, 240, BuildingClass::single), building(12, 1, 0, 241, BuildingClass::single)},
      Lang::en);
  EXPECT_EQ(two.choices[0].name, "Hotel (1)");
  EXPECT_EQ(two.choices[1].name, "Hotel (2)");
}

TEST(BuildingGroups, GroupsOfTheSyntheticCity) {
  auto doc = editor::Document::create_blank(game_tables(), 1, "GROUPS");
  const sim::city::City& city = doc->city();
  const std::vector<ChoiceGroup> game = building_groups(city, editor::Strictness::game_rules, Lang::en);
  const std::vector<ChoiceGroup> format = building_groups(city, editor::Strictness::format_only, Lang::en);

  // Player buildings: one per placeable building, each with a picture that builds on a blank map.
  const std::vector<editor::BuildingChoice> buildings = editor::building_choices(city);
  // Both sides come from the same city, so there has to be exactly one entry per placeable
  // building.
  ASSERT_EQ(game[0].choices.size(), buildings.size());
  std::set<std::string> names;
  for (const Choice& c : game[0].choices) {
    // The set swallows repeated names. Its size equals the number of entries only if the numbering
    // has left no two alike, which is checked after the loop.
    names.insert(c.name);
    EXPECT_FALSE(c.build.empty()) << c.name;
    // Ski slopes refuse on the prepared site with these tables; they keep the placeholder.
    if (c.brush.building.cls != sim::city::BuildingClass::ski) {
      EXPECT_EQ(refusal_on_blank_map(c), "") << c.name << " " << c.hint;
    }
  }
  EXPECT_EQ(names.size(), game[0].choices.size()) << "names are told apart";

  const auto sprites = [](const ChoiceGroup& group) {
    std::vector<std::int32_t> out;
    for (const Choice& c : group.choices) out.push_back(c.brush.sprite);
    return out;
  };
  // Under the game's rules the high-rises end at 0x9F. The format-only list adds 0xA0, 0xA1 and
  // 0xA7, the same three (160, 161, 167) that town_choices adds for experts.
  EXPECT_EQ(sprites(game[1]), (std::vector<std::int32_t>{0x98, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F}));
  EXPECT_EQ(sprites(format[1]),
            (std::vector<std::int32_t>{0x98, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F, 0xA0, 0xA1, 0xA7}));
  for (const std::vector<ChoiceGroup>* groups : {&game, &format}) {
    const ChoiceGroup& town = (*groups)[1];
    for (std::size_t i = 0; i < town.choices.size(); ++i) {
      const Choice& c = town.choices[i];
      // Here the value is the position in the group, unlike in tower_choices, where it is the
      // building number. The sprite is carried by the brush.
      EXPECT_EQ(c.value, static_cast<std::int32_t>(i));
      EXPECT_EQ(c.brush.kind, editor::Brush::Kind::tower);
      EXPECT_GE(c.brush.storeys, 1);
      EXPECT_LE(c.brush.storeys, 3);
      EXPECT_FALSE(c.build.empty());
      // Ties the picture to the brush: what the entry shows must be exactly what painting with it
      // would produce.
      EXPECT_EQ(c.build, painted(c.brush)) << c.name;
    }
  }
  // Format-only lets towers grow to 8 storeys: the brush still asks for 3.
  EXPECT_EQ(format[1].choices.back().brush.storeys, 3);
  EXPECT_EQ(game[1].choices[0].name, "Medium building 1");
  EXPECT_EQ(game[1].choices[0].hint, "0x98");

  const ChoiceGroup& factories = game[2];
  EXPECT_EQ(factories.choices[0].name, "Small factory");
  EXPECT_EQ(factories.choices[0].hint, "0x38");
  EXPECT_FALSE(factories.choices[0].brush.large);
  EXPECT_EQ(factories.choices[1].name, "Large factory");
  EXPECT_EQ(factories.choices[1].hint, "0x3B");
  // The two factory entries share one brush kind, and the large flag is what tells them apart.
  EXPECT_TRUE(factories.choices[1].brush.large);
  for (const Choice& c : factories.choices) EXPECT_EQ(c.brush.kind, editor::Brush::Kind::factory);

  const ChoiceGroup& piles = game[3];
  // A pile's value is its number of units, so it starts at 1, and the entry at position 2 paints 3
  // units.
  EXPECT_EQ(values(piles.choices), (std::vector<std::int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(piles.choices[0].name, "Material pile, 1 units");
  EXPECT_EQ(piles.choices[3].hint, "0xFE");
  EXPECT_EQ(piles.choices[2].brush.units, 3);
  EXPECT_EQ(building_groups(city, editor::Strictness::game_rules, Lang::de)[3].choices[1].name,
            "Materialhaufen, 2 Einheiten");
  for (const ChoiceGroup* g : {&factories, &piles})
    for (const Choice& c : g->choices) {
      // Checked before the comparison, because two empty command lists would compare equal.
      EXPECT_FALSE(c.build.empty()) << c.name;
      EXPECT_EQ(c.build, painted(c.brush)) << c.name;
    }

  const ChoiceGroup& subs = game[4];
  for (std::size_t i = 0; i < 42; ++i) {
    const Choice& c = subs.choices[i];
    // Positions 0 to 20 add and 21 to 41 remove the same categories. Position 25 gives category 25
    // % 21 = 4 and value 104. The offset of 100 keeps the values distinct, as categories stop at
    // 20.
    const auto category = static_cast<std::int32_t>(i % 21);
    EXPECT_EQ(c.value, i < 21 ? category : 100 + category);
    EXPECT_EQ(c.brush.kind, i < 21 ? editor::Brush::Kind::subsidiary_add : editor::Brush::Kind::subsidiary_remove);
    EXPECT_EQ(c.brush.category, category);
    // These entries change a list rather than the map cell, so they have no picture to build.
    EXPECT_TRUE(c.build.empty());
  }
  EXPECT_EQ(subs.choices[0].name, "Add: Factory");
  // Position 41 is the last one: 41 % 21 = 20, the highest category.
  EXPECT_EQ(subs.choices[41].name, "Remove: Big building");
  EXPECT_EQ(subs.choices[41].hint, "category 20");
}

}  // namespace
}  // namespace vlk::editor_ui
