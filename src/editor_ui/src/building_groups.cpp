/*
 * Builds the five groups of brushes that can be picked for placing buildings, towers, factories,
 * piles and subsidiary entries. An entry pairs the brush that will be painted with, in four of the
 * five groups, the commands that draw its picture at the thumbnail cell. building_groups runs the
 * builders in a fixed order and hands each only the input it needs. The numbers in Choice::value
 * are unique only inside one group, since several groups count from 0, so a selection has to be
 * kept as group plus value.
 */
#include <algorithm>
#include <cstddef>

#include <vlk/core/format.hpp>
#include <vlk/editor/tower.hpp>
#include <vlk/editor_ui/choices.hpp>
#include <vlk/sim/city/buildings.hpp>

#include "choices_internal.hpp"

namespace vlk::editor_ui {
namespace {

using detail::pick;
using detail::Text;
using Kind = editor::Brush::Kind;

// The game's construction tools, for buildings named after their tool.
std::string tool_name(std::int32_t tool, Lang lang) {
  // Numbers without a case, such as 19, come out as "tool 19" in both languages, so an unknown
  // tool still gets a readable name.
  switch (tool) {
    case 10: return pick({"Fabrik", "Factory"}, lang);
    case 11: return pick({"Vergnügung", "Amusement"}, lang);
    case 12: return pick({"Hotel", "Hotel"}, lang);
    case 13: return pick({"Kaufhaus", "Stores"}, lang);
    case 14: return pick({"Freizeit", "Leisure"}, lang);
    case 15: return pick({"Stadtpark / Wald / Kirche, Schule", "City park / woods / church, school"}, lang);
    case 16: return pick({"Wahrzeichen", "Monuments"}, lang);
    case 17: return pick({"Wohnungen", "Apartments"}, lang);
    case 18: return pick({"Bürohaus", "Lease building"}, lang);
    case 22: return pick({"Flughafen", "Airport"}, lang);
    case 23: return pick({"Hafen", "Seaport"}, lang);
    default: return fmt::format("tool {}", tool);
  }
}

// Names that occur more than once get " (k)", k counting the entries of that name so far.
void number_duplicates(std::vector<Choice>& choices) {
  // The names are copied before any is changed, so the suffixes added in the loop cannot disturb
  // the later counts. "Hotel", "Factory", "Hotel" becomes "Hotel (1)", "Factory", "Hotel (2)".
  std::vector<std::string> names;
  names.reserve(choices.size());
  for (const Choice& choice : choices) names.push_back(choice.name);
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (std::count(names.begin(), names.end(), names[i]) < 2) continue;
    const auto earlier = std::count(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(i), names[i]);
    choices[i].name += fmt::format(" ({})", earlier + 1);
  }
}

ChoiceGroup town_group(const sim::city::City& city, editor::Strictness strictness, Lang lang) {
  ChoiceGroup group{pick({"Stadtgebäude (Hochhäuser)", "Town buildings (high-rises)"}, lang), {}};
  // The 3 storeys passed here shape only the commands that tower_choices makes, and those are
  // replaced below by the brush's own.
  for (Choice& tower : tower_choices(lang, 3)) {
    // The sprite has to be saved first, because value is overwritten with the position in the
    // group.
    const std::int32_t sprite = tower.value;
    if (sprite == 150 || sprite == 151) continue;
    // Under the game's rules this drops 160, 161 and 167, which leaves sprites 152 to 159 with the
    // values 0 to 7.
    if (strictness == editor::Strictness::game_rules && sprite >= 160) continue;
    tower.value = static_cast<std::int32_t>(group.choices.size());
    tower.brush.kind = Kind::tower;
    tower.brush.sprite = sprite;
    // A tower's own limit counts when it is below 3, otherwise 3 is used: a maximum of 2 stays 2,
    // a maximum of 12 becomes 3.
    tower.brush.storeys = std::min(editor::tower_storeys(city, sprite, strictness).max, 3);
    tower.build = detail::paint_at(tower.brush, std::nullopt);
    group.choices.push_back(std::move(tower));
  }
  return group;
}

ChoiceGroup factory_group(Lang lang) {
  ChoiceGroup group{pick({"Fabriken", "Factories"}, lang), {}};
  const struct {
    Text name;
    const char* hint;
    bool large;
  } rows[] = {{{"Kleine Fabrik", "Small factory"}, "0x38", false}, {{"Große Fabrik", "Large factory"}, "0x3B", true}};
  for (const auto& row : rows) {
    Choice choice;
    // The size before the push is the entry's index: 0 for the small factory, 1 for the large one.
    choice.value = static_cast<std::int32_t>(group.choices.size());
    choice.name = pick(row.name, lang);
    choice.hint = row.hint;
    choice.brush.kind = Kind::factory;
    choice.brush.large = row.large;
    choice.build = detail::paint_at(choice.brush, std::nullopt);
    group.choices.push_back(std::move(choice));
  }
  return group;
}

ChoiceGroup pile_group(Lang lang) {
  ChoiceGroup group{pick({"Materialhaufen", "Material piles"}, lang), {}};
  for (std::int32_t units = 1; units <= 4; ++units) {
    Choice choice;
    // The value is the number of units itself, so this group starts at 1 and not at 0.
    choice.value = units;
    choice.name = lang == Lang::de ? fmt::format("Materialhaufen, {} Einheiten", units)
                                   : fmt::format("Material pile, {} units", units);
    // One unit gives 0xFB, four units give 0xFE.
    choice.hint = fmt::format("0x{:02X}", 0xFA + units);
    choice.brush.kind = Kind::pile;
    choice.brush.units = units;
    choice.build = detail::paint_at(choice.brush, std::nullopt);
    group.choices.push_back(std::move(choice));
  }
  return group;
}

ChoiceGroup subsidiary_group(Lang lang) {
  ChoiceGroup group{pick({"Filialeinträge", "Subsidiary entries"}, lang), {}};
  for (const bool remove : {false, true}) {
    // The upper bound matches the last row of the category table; past it category_name would
    // return bare numbers.
    for (std::int32_t category = 0; category <= 20; ++category) {
      Choice choice;
      // The offset keeps the two halves apart: adding category 5 has the value 5, removing it 105.
      // It must stay above the highest category, or values would repeat within the group.
      choice.value = remove ? 100 + category : category;
      choice.name = fmt::format("{}: {}", remove ? pick({"Entfernen", "Remove"}, lang) : pick({"Hinzufügen", "Add"}, lang),
                                category_name(category, lang));
      choice.hint = fmt::format("{} {}", pick({"Kategorie", "category"}, lang), category);
      choice.brush.kind = remove ? Kind::subsidiary_remove : Kind::subsidiary_add;
      choice.brush.category = category;
      // No build commands are set for these entries; the brush alone tells what they do.
      group.choices.push_back(std::move(choice));
    }
  }
  return group;
}

}  // namespace

// Every building yields exactly one entry in the order given, so an entry's value is also its
// index in the list passed in.
ChoiceGroup player_building_group(const sim::city::City& city, const std::vector<editor::BuildingChoice>& buildings,
                                  Lang lang) {
  ChoiceGroup group{pick({"Spielergebäude", "Player buildings"}, lang), {}};
  for (const editor::BuildingChoice& b : buildings) {
    Choice choice;
    choice.value = static_cast<std::int32_t>(group.choices.size());
    const int category = sim::city::building_category(b.id);
    // Ports and buildings without a category (a negative number) fall back to the name of their
    // tool.
    choice.name = b.cls == sim::city::BuildingClass::port || category < 0 ? tool_name(b.tool, lang)
                                                                          : category_name(category, lang);
    // Variants count from 0 but are shown from 1, so variant 2 ends in " 3". The hint below keeps
    // the raw number.
    if (b.tool == 18) choice.name += fmt::format(" {}", b.variant + 1);
    const std::string group_part = b.tool == 18 ? fmt::format(" g{}", b.group) : std::string();
    choice.hint = fmt::format("{} {} / {}{}, id 0x{:02X}", pick({"Werkzeug", "tool"}, lang), b.tool, b.variant,
                              group_part, b.id);
    choice.brush.kind = Kind::building;
    choice.brush.building = b;
    // The site commands open the list and the brush's commands are appended behind them, so the
    // site comes before the building when the list is run in order.
    choice.build = editor::site_commands(city, b, kThumbCell.x, kThumbCell.y);
    // Only the ski class hands a level to the paint commands; for the other classes it stays
    // empty.
    const std::optional<int> level =
        b.cls == sim::city::BuildingClass::ski ? std::optional<int>(editor::site_level(b)) : std::nullopt;
    for (editor::Command& command : detail::paint_at(choice.brush, level)) choice.build.push_back(std::move(command));
    group.choices.push_back(std::move(choice));
  }
  // This has to wait until the list is complete, because even the first of several equal names
  // gets a number.
  number_duplicates(group.choices);
  return group;
}

// The strictness affects only the town group here; the player buildings are listed from the city
// alone.
std::vector<ChoiceGroup> building_groups(const sim::city::City& city, editor::Strictness strictness, Lang lang) {
  std::vector<ChoiceGroup> groups;
  groups.reserve(5);
  groups.push_back(player_building_group(city, editor::building_choices(city), lang));
  groups.push_back(town_group(city, strictness, lang));
  groups.push_back(factory_group(lang));
  groups.push_back(pile_group(lang));
  groups.push_back(subsidiary_group(lang));
  return groups;
}

}  // namespace vlk::editor_ui
