/*
 * Makes the flat pick lists of the editor: ground, forest stages, towers, town, stations, slopes,
 * track pieces and super projects. A builder fills value, names and hints and, where there is
 * something to draw, the commands for a small picture at kThumbCell. Surfaces and brushes are
 * planned on one shared empty map, so their pictures do not depend on the open city. Some builders
 * start from surface_choice or tower_choices and then replace fields, above all value, whose
 * meaning differs from list to list. find_choice leads from such a value back to the position in
 * its list.
 */
#include <vlk/editor_ui/choices.hpp>

#include <array>
#include <cmath>

#include <vlk/core/format.hpp>
#include <vlk/editor/tower.hpp>
#include <vlk/editor_ui/plain.hpp>
#include <vlk/sim/transport/map_layers.hpp>
#include <vlk/sim/transport/route.hpp>
#include <vlk/sim/transport/super_projects.hpp>

#include "choices_internal.hpp"

namespace vlk::editor_ui {
namespace {

using detail::pick;
using detail::Text;

// The position in the table is the category number, so rows must not be reordered or removed; a
// new category belongs at the end.
constexpr std::array<Text, 21> kCategories{{
    {"Fabrik", "Factory"},
    {"Vergnügung", "Amusement"},
    {"Stadion", "Stadium"},
    {"Aquarium", "Aquarium"},
    {"Hotel", "Hotel"},
    {"Pension", "Bed & breakfast"},
    {"Motel", "Motel"},
    {"Kaufhaus", "Stores"},
    {"Restaurant", "Restaurant"},
    {"Golfclub", "Golf club"},
    {"Skistation", "Ski resort"},
    {"Jachthafen", "Marina"},
    {"Turm", "Tower"},
    {"Wahrzeichen", "Monuments"},
    {"Messehalle", "Exhibit hall"},
    {"Wohnungen", "Apartments"},
    {"Häuser", "Houses"},
    {"Villen", "Condos"},
    {"Bürohaus", "Medium building"},
    {"Hochhaus", "High building"},
    {"Wolkenkratzer", "Big building"},
}};

// The tower sprites the lists offer: 0x96..0xA1 and 0xA7 (the multi-cell ones are buildings).
constexpr std::array<std::int32_t, 13> kSprites{150, 151, 152, 153, 154, 155, 156, 157, 158, 159, 160, 161, 167};

// The empty map the ground and brush commands are planned on, made once.
const sim::transport::MapLayers& empty_map() {
  // Built on the first call and kept until the program ends, so the reference returned stays
  // valid.
  static const sim::transport::MapLayers layers;
  return layers;
}

// Wraps a command of the simulation so that it fits into a build list beside the editor's own
// commands.
editor::Command sim_command(sim::cmd::Command command) { return editor::SimCommand{command}; }

// Only converts between the two cell types; the neighbour itself comes from the simulation's
// tables.
editor::MapCell step(const sim::transport::Tables& tables, editor::MapCell cell, int direction) {
  const sim::transport::Cell next = sim::transport::neighbour(tables, cell.x, cell.y, direction);
  return editor::MapCell{next.x, next.y};
}

}  // namespace

namespace detail {

std::vector<editor::Command> paint_at(const editor::Brush& brush, std::optional<int> level) {
  return editor::paint_commands(brush, empty_map(), kThumbCell.x, kThumbCell.y, level);
}

// The value is the number of the surface in its enum. Callers that list by something else, such as
// the forest stage, overwrite it afterwards.
Choice surface_choice(editor::Surface surface, std::int32_t stage, Lang lang) {
  Choice choice;
  choice.value = static_cast<std::int32_t>(surface);
  choice.name = surface_label(surface, lang);
  choice.tip = surface_hint(surface, lang);
  choice.hint = fmt::format("0x{:02X}", editor::surface_sprite(surface));
  // A surface the empty map refuses only leaves the entry without picture.
  choice.build = editor::surface_commands(empty_map(), kThumbCell.x, kThumbCell.y, surface, stage,
                                          editor::SurfaceOptions{false})
                     .commands;
  return choice;
}

}  // namespace detail

// Compares values, not positions, and returns the first match if a value occurs twice. An empty
// list or an unknown value gives -1, which must be checked before indexing.
int find_choice(const std::vector<Choice>& choices, std::int32_t value) noexcept {
  for (std::size_t i = 0; i < choices.size(); ++i)
    if (choices[i].value == value) return static_cast<int>(i);
  return -1;
}

// Clears only the hints. Numbers that are part of a name, as in the track pieces, stay visible.
void hide_numbers(std::vector<Choice>& choices) noexcept {
  for (Choice& choice : choices) choice.hint.clear();
}

// Only the odd directions 1, 3, 5 and 7 have a name; any other number gives an empty string.
std::string direction_label(std::int32_t direction, Lang lang) {
  switch (direction) {
    case 1: return pick({"links oben", "upper left"}, lang);
    case 3: return pick({"links unten", "lower left"}, lang);
    case 5: return pick({"rechts unten", "lower right"}, lang);
    case 7: return pick({"rechts oben", "upper right"}, lang);
    default: return {};
  }
}

// Screen coordinates with y growing downwards, so 3 (lower left) is -1, 0.5. The vectors are half
// as high as wide and are not of length one; an unknown direction gives the zero vector.
std::pair<float, float> direction_vector(std::int32_t direction) noexcept {
  switch (direction) {
    case 1: return {-1.0f, -0.5f};
    case 3: return {-1.0f, 0.5f};
    case 5: return {1.0f, 0.5f};
    case 7: return {1.0f, -0.5f};
    default: return {0.0f, 0.0f};
  }
}

std::string category_name(std::int32_t category, Lang lang) {
  // Out of range numbers are returned as text, for example "21" or "-1", which also keeps the
  // index below valid.
  if (category < 0 || category >= static_cast<std::int32_t>(kCategories.size())) return std::to_string(category);
  return pick(kCategories[static_cast<std::size_t>(category)], lang);
}

std::vector<Choice> ground_choices(Lang lang, std::int32_t forest_stage) {
  std::vector<Choice> out;
  for (const editor::Surface surface : editor::kGroundSurfaces)
    out.push_back(detail::surface_choice(surface, forest_stage, lang));
  return out;
}

std::vector<Choice> forest_stage_choices(Lang lang) {
  std::vector<Choice> out;
  for (std::int32_t stage = 0; stage <= 3; ++stage) {
    // All four entries are the same surface and differ only in stage. Without the new value below
    // they would share one number, and find_choice could reach only the first.
    Choice choice = detail::surface_choice(editor::Surface::forest, stage, lang);
    choice.value = stage;
    choice.name = forest_stage_label(stage, lang);
    choice.hint = fmt::format("{} {}", pick({"Stufe", "stage"}, lang), stage);
    choice.tip = stage < 3 ? pick({"Wächst im Spiel weiter.", "Keeps growing in the game."}, lang)
                           : pick({"Ausgewachsen.", "Fully grown."}, lang);
    out.push_back(std::move(choice));
  }
  return out;
}

// The value of an entry is its sprite number. Callers filter on it, so it must be read before it
// is replaced.
std::vector<Choice> tower_choices(Lang lang, std::int32_t storeys) {
  std::vector<Choice> out;
  for (const std::int32_t sprite : kSprites) {
    Choice choice;
    choice.value = sprite;
    // A negative category marks a sprite that belongs to none; it gets the special name instead of
    // a number.
    const int category = editor::tower_category(sprite);
    choice.name = category < 0 ? pick({"Hochhaus (Sonderform)", "Tower (special)"}, lang) : category_name(category, lang);
    // "(Sonderform)" is wider than a tile's line; the tile wraps the name after the comma instead.
    if (category < 0 && lang == Lang::de) choice.label = "Hochhaus, Sonderform";
    // Ten sprites form two runs of five: 152 to 156 are numbered 1 to 5, and 157 to 161 again 1 to
    // 5. Sprite 160, for example, gives 8 % 5 + 1 = 4.
    if (sprite >= 152 && sprite <= 161) choice.name += fmt::format(" {}", (sprite - 152) % 5 + 1);
    choice.hint = fmt::format("0x{:02X}", sprite);
    // Sprites 150 and 151 have fixed counts and ignore the storeys asked for. The others take one
    // less than the storeys, so 3 storeys give 2.
    const std::int32_t n = sprite == 150 ? 4 : sprite == 151 ? 2 : storeys - 1;
    choice.build.emplace_back(editor::SetTower{kThumbCell.x, kThumbCell.y, sprite, n, n, 1, 0});
    out.push_back(std::move(choice));
  }
  return out;
}

// Houses and apartments get the values 1 and 2, while towers keep their sprite number from 152 up,
// so the two kinds cannot collide in one list.
std::vector<Choice> town_choices(Lang lang, bool expert, std::int32_t storeys) {
  std::vector<Choice> out;
  Choice houses = detail::surface_choice(editor::Surface::houses, 3, lang);
  houses.value = 1;
  out.push_back(std::move(houses));
  Choice apartments = detail::surface_choice(editor::Surface::apartments, 3, lang);
  apartments.value = 2;
  out.push_back(std::move(apartments));
  for (Choice& tower : tower_choices(lang, storeys)) {
    if (tower.value == 150 || tower.value == 151) continue;
    // Without expert mode 160, 161 and 167 are left out, which leaves eight towers behind the two
    // surfaces.
    if (!expert && tower.value >= 160) continue;
    tower.tip = pick({"Hochhaus der Stadt; Stockwerke wie im Spiel.", "A town high-rise; storeys as in the game."}, lang);
    out.push_back(std::move(tower));
  }
  return out;
}

std::vector<Choice> station_choices(const sim::transport::Tables& tables, bool bus, Lang lang) {
  using sim::transport::TrackTool;
  std::vector<Choice> out;
  for (std::int32_t type = 0; type < 8; ++type) {
    // The type holds both size and rotation: 0 to 3 are small, 4 to 7 large. Type 6 is large with
    // o = 2, shown as rotation 3.
    const auto o = static_cast<std::size_t>(type % 4);
    const bool large = type >= 4;
    Text kind = bus ? (large ? Text{"Große Haltestelle", "Large bus stop"} : Text{"Kleine Haltestelle", "Small bus stop"})
                    : (large ? Text{"Großer Bahnhof (Stadt, auch hoch / tief)",
                                    "Large station (city, also elevated / underground)"}
                             : Text{"Kleiner Bahnhof (Land)", "Small station (country)"});
    Choice choice;
    choice.value = type;
    choice.name = fmt::format("{}, {} {}", pick(kind, lang), pick({"Drehung", "rotation"}, lang), o + 1);
    // The tile names the size and the rotation; the tooltip the whole kind.
    choice.label = fmt::format("{}, {} {}", pick(large ? Text{"Groß", "Large"} : Text{"Klein", "Small"}, lang),
                               pick({"Drehung", "rotation"}, lang), o + 1);
    choice.hint = fmt::format("{} {}", pick({"Typ", "type"}, lang), type);
    // The track lies in the cell next to the station, on the side its rotation sets, and not in
    // the station's own cell.
    const editor::MapCell track = step(tables, kThumbCell, editor::kTrackDirection[o]);
    // Directions count round from 0 to 7, so (along + 4) % 8 is the opposite one: 3 and 7 belong
    // together. The bus road uses both to reach one cell to each side of the track cell.
    const int along = editor::kRowDirection[o];
    if (bus) {
      // Three cells of road through the track cell.
      choice.build.push_back(sim_command(editor::track_drag_command(
          tables, TrackTool::road, false, step(tables, track, (along + 4) % 8), step(tables, track, along), kThumbLevel)));
    } else {
      // Five cells of track from the track cell along the row.
      editor::MapCell end = track;
      // Four steps from the start cell make five cells, as the start itself counts.
      for (int i = 0; i < 4; ++i) end = step(tables, end, along);
      choice.build.push_back(
          sim_command(editor::track_drag_command(tables, TrackTool::rail, false, track, end, kThumbLevel)));
    }
    // The station goes in behind its road or track, so running the list in order finds the line
    // already laid.
    choice.build.push_back(sim_command(editor::station_command(bus, type, false, kThumbCell, kThumbLevel)));
    out.push_back(std::move(choice));
  }
  return out;
}

std::vector<Choice> slope_choices(bool road, Lang lang) {
  std::vector<Choice> out;
  for (std::int32_t variant = 1; variant <= 4; ++variant) {
    // Variants 1 to 4 become the directions 1, 3, 5 and 7, exactly those that direction_label
    // names. The command itself takes the variant; the direction serves only arrow and text.
    const std::int32_t d = 2 * variant - 1;
    Choice choice;
    choice.value = variant;
    choice.arrow = d;
    choice.name = lang == Lang::de ? fmt::format("Rampe, steigt nach {}", direction_label(d, lang))
                                   : fmt::format("Slope rising to the {}", direction_label(d, lang));
    // The whole name takes four lines of a tile, which shows two: under the list's heading
    // "Rampe" / "Slope" the tile names the direction alone.
    choice.label = direction_label(d, lang);
    choice.hint = fmt::format("{} {} ({} {})", pick({"Variante", "variant"}, lang), variant,
                              pick({"Richtung", "direction"}, lang), d);
    choice.build.push_back(sim_command(editor::slope_command(road, variant, false, kThumbCell, kThumbLevel, false)));
    out.push_back(std::move(choice));
  }
  return out;
}

std::vector<Choice> piece_choices(Lang lang) {
  std::vector<Choice> out;
  out.reserve(255);
  // Covers the pieces 0x00 to 0xFE; 0xFF is not offered. The reserve above matches this count.
  for (std::int32_t piece = 0; piece < 255; ++piece) {
    Choice choice;
    choice.value = piece;
    choice.name = fmt::format("{} {:02X}", pick({"Gleisstück", "Track piece"}, lang), piece);
    choice.hint = fmt::format("0x{:02X}", piece);
    choice.build.emplace_back(editor::SetTrackPiece{kThumbCell.x, kThumbCell.y, kThumbLevel, piece});
    out.push_back(std::move(choice));
  }
  return out;
}

std::vector<Choice> super_project_choices(const sim::transport::Tables& tables, Lang lang) {
  std::vector<Choice> out;
  // Looked up once, since both projects start from the same cell. The result may be empty; the
  // entries are then still listed, only without commands for a picture.
  const std::optional<sim::transport::Cell> at = sim::transport::pick_through_cell(tables, 1, kThumbCell.x, kThumbCell.y);
  for (std::int32_t project = 0; project <= 1; ++project) {
    Choice choice;
    choice.value = project;
    choice.name = project == 0 ? pick({"Hochgeschwindigkeitsbahn", "High-speed rail"}, lang)
                               : pick({"Schwebebahn", "Maglev"}, lang);
    // The long German word does not fit a tile: the tile says it shorter.
    if (project == 0 && lang == Lang::de) choice.label = "Schnellbahn";
    choice.hint = fmt::format("{} {}", pick({"Projekt", "project"}, lang), project);
    choice.tip = pick({"Eine Strecke quer über die Karte, die mit dem Bauschritt des Spiels entsteht.",
                       "A line across the map, built with the game's build step."},
                      lang);
    if (at) choice.build.emplace_back(editor::SetSuperProject{project, 1, at->x, at->y + 6, 1, 3});
    out.push_back(std::move(choice));
  }
  return out;
}

std::vector<Choice> super_direction_choices(Lang lang) {
  std::vector<Choice> out;
  for (std::int32_t flag = 0; flag <= 1; ++flag) {
    // Flag 0 runs to the lower left, flag 1 to the lower right. The entries have no build commands
    // and show their course by the arrow alone.
    const std::int32_t d = flag == 0 ? 3 : 5;
    Choice choice;
    choice.value = flag;
    choice.arrow = d;
    choice.name = lang == Lang::de ? fmt::format("Linie nach {}", direction_label(d, lang))
                                   : fmt::format("Line to the {}", direction_label(d, lang));
    // "Linie nach rechts unten" takes three lines of a tile, which shows two: under the heading
    // "Richtung" the tile names the direction alone. The English name fits.
    if (lang == Lang::de) choice.label = direction_label(d, lang);
    choice.hint = fmt::format("d = {}", d);
    choice.tip = pick({"Die Linie läuft schräg über die Karte; die Vorschau zeigt den Verlauf.",
                       "The line runs diagonally across the map; the preview shows its course."},
                      lang);
    out.push_back(std::move(choice));
  }
  return out;
}

}  // namespace vlk::editor_ui
