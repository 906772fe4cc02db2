#pragma once
// The entries of the editor's pick lists (ground, forest stages, town buildings and towers,
// stations and bus stops, slopes, raw track pieces, super projects and their directions, and the
// building groups of the catalogue). Every entry carries the commands that build it at one cell
// of an empty map; the thumbnail cache turns those into its picture.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <vlk/editor/catalogue.hpp>
#include <vlk/editor/commands.hpp>
#include <vlk/editor/transport_tools.hpp>
#include <vlk/editor_ui/texts.hpp>
#include <vlk/sim/city/city.hpp>
#include <vlk/sim/transport/tables.hpp>

namespace vlk::editor_ui {

// The cell every entry's commands act at; track, slope and station commands use level 3.
inline constexpr editor::MapCell kThumbCell{11, 34};
inline constexpr std::int32_t kThumbLevel = 3;

struct Choice {
  std::int32_t value = 0;  // what the tool stores when the entry is picked
  std::string name;
  // What the entry's tile shows under its picture when the name does not fit there (the tooltip
  // shows the whole name); empty: the name.
  std::string label;
  std::string hint;  // technical: a sprite or type number; emptied outside expert mode
  std::vector<editor::Command> build;  // builds the entry at kThumbCell of an empty map
  editor::Brush brush{};  // what the catalogue paints (building groups only)
  bool enabled = true;
  std::string tip;
  std::int32_t arrow = -1;  // screen direction 1, 3, 5 or 7 drawn over the entry; -1 none
};

struct ChoiceGroup {
  std::string title;
  std::vector<Choice> choices;
};

// The index of the first entry with the value; -1 when none has it.
int find_choice(const std::vector<Choice>& choices, std::int32_t value) noexcept;
// Empties every hint (simple mode shows no numbers).
void hide_numbers(std::vector<Choice>& choices) noexcept;

// The screen directions 1 (upper left), 3 (lower left), 5 (lower right), 7 (upper right); an
// empty label and (0, 0) for any other value.
std::string direction_label(std::int32_t direction, Lang lang);
std::pair<float, float> direction_vector(std::int32_t direction) noexcept;
// The name of subsidiary category 0..20; the number itself for any other value.
std::string category_name(std::int32_t category, Lang lang);

std::vector<Choice> ground_choices(Lang lang, std::int32_t forest_stage);
std::vector<Choice> forest_stage_choices(Lang lang);
// The tower sprites 150..161 and 167 with towers of `storeys` (150 and 151 keep their own).
std::vector<Choice> tower_choices(Lang lang, std::int32_t storeys);
// Houses and apartments, then the town's high-rises (expert mode adds 0xA0, 0xA1 and 0xA7).
std::vector<Choice> town_choices(Lang lang, bool expert, std::int32_t storeys);
std::vector<Choice> station_choices(const sim::transport::Tables& tables, bool bus, Lang lang);
std::vector<Choice> slope_choices(bool road, Lang lang);
std::vector<Choice> piece_choices(Lang lang);
std::vector<Choice> super_project_choices(const sim::transport::Tables& tables, Lang lang);
std::vector<Choice> super_direction_choices(Lang lang);

// The five groups of the catalogue's buildings: player buildings, town high-rises, factories,
// material piles and subsidiary entries, in this order, each entry with its brush.
std::vector<ChoiceGroup> building_groups(const sim::city::City& city, editor::Strictness strictness, Lang lang);
// The first of those groups for a given list of player buildings.
ChoiceGroup player_building_group(const sim::city::City& city, const std::vector<editor::BuildingChoice>& buildings,
                                  Lang lang);

}  // namespace vlk::editor_ui
